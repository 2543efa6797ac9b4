// The Account page in the whole frame, with the real dispatcher and its request threads against
// the stand-in server: the sign-in methods the server offers, the e-mail form and its keyboard
// submit, failures, the browser wait panel, and the signed-in controls and the requests they
// queue.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "app_harness.h"
#include "core/request_queue.h"
#include "records/catalogue.h"
#include "records/session_token.h"
#include "support/scoped_env.h"
#include "support/test_server.h"
#include "ui/kit/colors.h"
#include "ui/pages/account.h"
#include "ui/window.h"
#include "ui/window_link.h"

namespace quill::ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TestServer;

// Handed to dispatch_request with each request these tests send; both durations are shorter than
// the 10 s that wait_until allows.
const RequestTiming kTiming{5s, 20ms};

// Polls the shared state about once a millisecond until the predicate holds, for at most 10 s. The
// predicate is tried before the clock is read, so a state that already fits returns at once, and
// the last try comes after the last sleep.
bool wait_until(const SharedState& shared, const std::function<bool(const AppState&)>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    // The lock is a temporary that ends with this condition. The sleep below therefore runs
    // unlocked and the request threads can write their results; the predicate reads the state it
    // is given and need not lock again.
    if (pred(*shared.lock())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// The press alone, with no release after it: enough to submit a form from a text field.
const gui::Event kEnter = gui::event::Key{gui::Key::Enter, true, false, {}};

// The Account page open on a state that the stand-in server serves (VANT_SERVER is set before
// any thread of the program starts).
struct AccountPage {
  // No frame is drawn here, so a test can still change the config, the server or the form before
  // the page is first shown.
  AccountPage() {
    h.app.page_open = true;
    h.app.page = Page::Account;
  }
  // This body runs before the members are destroyed, so the harness and its home folder are still
  // there while the writes finish.
  ~AccountPage() {
    // Token writes still on their way to the keyring finish before HOME goes back.
    default_token_keeper().settle();
  }

  // What the worker loop does with the queue: each request to the dispatcher, in order.
  void dispatch_queue() {
    // The queue is swapped into a local one, which empties the shared queue and holds its lock
    // only for that statement. Dispatching under the lock would hold up whatever else needs the
    // state, and a request queued in the meantime waits for the next call.
    std::deque<ApiRequest> queue;
    queue.swap(h.shared.lock()->request_queue);
    for (ApiRequest& r : queue)
      dispatch_request(h.shared, window_link(h.ctx), std::move(r), kTiming);
  }
  // Returns a copy made under the lock and leaves the requests queued, so a test can compare first
  // and still dispatch them afterwards.
  std::deque<ApiRequest> queue() { return h.shared.lock()->request_queue; }
  Theme theme() { return active_theme(h.shared.lock()->config); }
  // Mostly used after the first frame, where the signed-out page queues its own LoadProviders;
  // without this the comparisons that follow would find that request as well.
  void clear_queue() { h.shared.lock()->request_queue.clear(); }

  // Signed in on the stand-in server as an account it holds; the refresh of this run is done.
  void sign_in(const std::string& email = "ada@example.org", const std::string& name = "Ada") {
    // Writes the session straight into the config instead of going through the form. The token
    // comes from the server itself, so that requests dispatched later carry one it has issued.
    server.add_account(email, "secret", name);
    const std::string token = server.issue_token(email);
    auto state = h.shared.lock();
    state->config.account.token = token;
    // Has to be the address the page works with: a session of another server leaves the sign-in
    // form showing, with a notice that names that server.
    state->config.account.server = server.base_url();
    state->config.account.display_name = name;
    state->config.account.email = email;
    state->config.account.provider = "email";
    // Keeps the page from queueing RefreshAccount on its first frame, so the queue holds just what
    // the test's own actions put there.
    h.app.account_form.account_refreshed = true;
  }

  // Clicks the middle of a shown text, scrolling the page first when it lies below the fold.
  void click_text(const std::string& text) {
    const gui::TextShape* t = h.find_text(text);
    ASSERT_NE(t, nullptr) << text;
    gui::Rect r = text_rect(*t);
    // A text counts as too low when its bottom edge comes within 8 points of the tab row, where a
    // click could miss it.
    if (r.max.y > 480 - kTabRowHeight - 8) {
      // The pointer goes over the page first, so that the wheel acts on it. The distance brings
      // the text to y 240: with its centre at 600 the wheel moves by 240 - 600 = -360, and the
      // content goes up by 360.
      h.frame({gui::event::PointerMoved{{180, 240}},
               gui::event::MouseWheel{{0, 240 - r.center().y}, {}}});
      // The scrolled frame has drawn the text in a new place, so it is looked up again; the old
      // rectangle would send the click to where the text was.
      t = h.find_text(text);
      ASSERT_NE(t, nullptr) << text;
      r = text_rect(*t);
    }
    h.click(r.center());
  }
  void scroll_down(float points) {
    // A negative wheel distance moves the content up, so a positive argument goes towards the end
    // of the page.
    h.frame({gui::event::PointerMoved{{180, 240}}, gui::event::MouseWheel{{0, -points}, {}}});
  }
  // Gives the keyboard to the field under a caption.
  void focus_field(const std::string& caption) {
    // Relies on the layout: the field lies directly below its caption, so a click 16 points under
    // the caption's bottom edge lands in it. With that edge at y 200 the click goes to (180, 216).
    // Nothing is scrolled here, so the caption must already be in view.
    const gui::TextShape* t = h.find_text(caption);
    ASSERT_NE(t, nullptr) << caption;
    h.click({180, text_rect(*t).max.y + 16});
  }

  // The order of these three members matters. The server must exist before its address can go into
  // VANT_SERVER, and the variable must be set before the harness is built. They are destroyed the
  // other way round, so the server outlives the harness that talks to it.
  TestServer server;
  ScopedEnv vant{"VANT_SERVER", server.base_url()};
  AppHarness h;
};

// ---- Signed out ------------------------------------------------------------------------------

TEST(AccountPageSignedOut, ShowsEveryMethodUntilTheServerSaysWhichItOffers) {
  struct Case {
    bool email, google, facebook;
  };
  // The rows include each method missing at least once, and both ways to lose the "or": e-mail
  // alone, and browser methods alone.
  const std::vector<Case> cases{
      {true, true, true},  {true, false, false}, {false, true, true},
      {true, true, false}, {true, false, true},  {false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "email " << c.email << " google " << c.google << " facebook " << c.facebook);
    AccountPage page;
    page.server.set_providers(c.email, c.google, c.facebook);
    page.h.frame();
    // Not known yet: all three, with the "or" between them.
    for (const char* text :
         {"Continue with Google", "Continue with Facebook", "or", "EMAIL", "PASSWORD", "Sign In"}) {
      EXPECT_TRUE(page.h.shows_text(text)) << text;
    }
    page.h.frame();
    // Two frames have been drawn by now, yet just one request is queued: the page remembers that
    // it has asked while the answer is still out.
    EXPECT_EQ(page.queue(), std::deque<ApiRequest>{request::LoadProviders{}});

    page.dispatch_queue();
    // The answer arrives on a request thread, so the test waits for it before it draws the frame
    // that should follow it.
    ASSERT_TRUE(
        wait_until(page.h.shared, [](const AppState& s) { return s.providers.has_value(); }));
    page.h.frame();
    EXPECT_EQ(page.h.shows_text("Continue with Google"), c.google);
    EXPECT_EQ(page.h.shows_text("Continue with Facebook"), c.facebook);
    EXPECT_EQ(page.h.shows_text("EMAIL"), c.email);
    EXPECT_EQ(page.h.shows_text("Sign In"), c.email);
    // The divider needs something on both sides. With e-mail and Facebook it stays; with Google
    // and Facebook but no e-mail it goes.
    EXPECT_EQ(page.h.shows_text("or"), c.email && (c.google || c.facebook));
    // Asked once per run.
    EXPECT_TRUE(page.queue().empty());
  }
}

TEST(AccountPageSignedOut, EnterSubmitsOnlyFromAFieldThatHadTheKeyboard) {
  AccountPage page;
  page.h.frame();
  page.clear_queue();
  // The texts are put into the form directly, so that it is complete while no field has the
  // keyboard yet.
  page.h.app.account_form.email_input = "ada@example.org";
  page.h.app.account_form.password_input = "secret";

  // Enter with the keyboard nowhere must not submit, even though the form is filled in; the
  // password staying in place shows that no submit took place.
  page.h.frame({kEnter});
  EXPECT_TRUE(page.queue().empty());
  EXPECT_EQ(page.h.app.account_form.password_input, "secret");

  page.focus_field("PASSWORD");
  page.h.frame({kEnter});
  const std::deque<ApiRequest> log_in{request::EmailLogIn{"ada@example.org", "secret"}};
  EXPECT_EQ(page.queue(), log_in);
  // The password leaves the form as soon as the request is queued, before any answer from the
  // server.
  EXPECT_EQ(page.h.app.account_form.password_input, "");
}

TEST(AccountPageSignedOut, CreateAccountSendsTheTextsAsTypedAndEmptiesPasswordAndName) {
  AccountPage page;
  page.h.frame();
  page.clear_queue();
  page.click_text("Create an account instead");
  ASSERT_TRUE(page.h.shows_text("NAME ON THE LEADERBOARD"));
  ASSERT_TRUE(page.h.shows_text("Create Account"));
  page.focus_field("EMAIL");
  page.h.type(" ada@example.org ");
  page.focus_field("PASSWORD");
  page.h.type("secret");
  page.focus_field("NAME ON THE LEADERBOARD");
  page.h.type("Ada ");
  page.click_text("Create Account");
  // The spaces around the address and after the name are still in the request: the page does not
  // trim these texts, unlike the name and bio editors of the signed-in page.
  const std::deque<ApiRequest> sign_up{request::EmailSignUp{" ada@example.org ", "secret", "Ada "}};
  EXPECT_EQ(page.queue(), sign_up);
  const AccountForm& form = page.h.app.account_form;
  // The address stays for another attempt, while the two fields checked below are emptied.
  EXPECT_EQ(form.email_input, " ada@example.org ");
  EXPECT_EQ(form.password_input, "");
  EXPECT_EQ(form.signup_name_input, "");
}

TEST(AccountPageSignedOut, AFailedSignInKeepsTheEmailAndTheFormSwitchClearsTheFailure) {
  AccountPage page;
  page.server.add_account("ada@example.org", "secret", "Ada");
  page.h.frame();
  page.clear_queue();
  page.focus_field("EMAIL");
  page.h.type("ada@example.org");
  page.focus_field("PASSWORD");
  page.h.type("wrong");
  page.h.frame({kEnter});
  page.dispatch_queue();
  ASSERT_TRUE(wait_until(page.h.shared, [](const AppState& s) {
    return s.sign_in_status.kind == RequestStatus::Kind::Failed;
  }));
  // Copied out of the state, so the lock is free again before the next frame; the test looks for
  // whatever text the failure carries.
  const std::string failure = page.h.shared.lock()->sign_in_status.text;
  ASSERT_FALSE(failure.empty());

  page.h.frame();
  const gui::TextShape* shown = page.h.find_text(failure);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(text_colour(*shown), to_color32(page.theme().focus));
  EXPECT_EQ(page.h.app.account_form.email_input, "ada@example.org");
  EXPECT_EQ(page.h.app.account_form.password_input, "");
  EXPECT_TRUE(page.h.shows_text("ada@example.org"));

  page.click_text("Create an account instead");
  EXPECT_FALSE(page.h.shows_text(failure));
  // The switch resets the shared status itself and does not merely hide the text, so the failure
  // does not return when the form is switched back.
  EXPECT_EQ(page.h.shared.lock()->sign_in_status, RequestStatus::idle());
  page.click_text("I already have an account");
  EXPECT_TRUE(page.h.shows_text("Sign In"));
  EXPECT_EQ(page.h.app.account_form.email_input, "ada@example.org");
}

// Return in the sign-up form's last field: the failure shows below the fold of the form, and
// is brought into view, as nothing else points the keyboard user to it.
TEST(AccountPageSignedOut, AFailureThatEnterCausedIsScrolledIntoView) {
  AccountPage page;
  page.h.frame();
  page.click_text("Create an account instead");
  AccountForm& form = page.h.app.account_form;
  // Not an e-mail address, so the attempt is bound to fail with the message looked for below.
  form.email_input = "nobody";
  form.password_input = "secret";
  form.signup_name_input = "Ada";
  page.focus_field("NAME ON THE LEADERBOARD");
  page.clear_queue();
  page.h.frame({kEnter});
  ASSERT_EQ(page.queue().size(), 1u);
  page.dispatch_queue();
  ASSERT_TRUE(wait_until(page.h.shared, [](const AppState& s) {
    return s.sign_in_status.kind == RequestStatus::Kind::Failed;
  }));
  // The position is checked after a second frame, which leaves the page one frame to lay the
  // failure out and another to show it scrolled.
  page.h.frame();
  page.h.frame();
  const gui::TextShape* shown = page.h.find_text("Enter a valid e-mail address.");
  ASSERT_NE(shown, nullptr);
  // The whole text must lie in the visible band: its bottom at least 4 points above the tab row
  // and its top no higher than y 40.
  EXPECT_LE(text_rect(*shown).max.y, 480 - kTabRowHeight - 4);
  EXPECT_GE(text_rect(*shown).min.y, 40);
}

TEST(AccountPageSignedOut, WhileTheBrowserSignInWaitsOnlyItsPanelShowsAndCancelEndsIt) {
  AccountPage page;
  page.h.frame();
  page.clear_queue();
  page.click_text("Continue with Google");
  EXPECT_EQ(page.queue(), std::deque<ApiRequest>{request::OAuthSignIn{OAuthProvider::Google}});
  page.dispatch_queue();
  // Done does not mean signed in here: the request has finished by fetching the address of the
  // browser page, which the status carries as its text. The page shows its wait panel from this
  // state.
  ASSERT_TRUE(wait_until(page.h.shared, [](const AppState& s) {
    return s.sign_in_status.kind == RequestStatus::Kind::Done;
  }));
  const std::string address = page.h.shared.lock()->sign_in_status.text;
  // Kept from before the cancel, which has to raise it by exactly one.
  const std::uint64_t generation = page.h.shared.lock()->session_generation;

  page.h.frame();
  for (const char* text : {"Finish signing in in your browser",
                           "The page is open. Come back here when it says you're signed in.",
                           "Open the Page Again", "Waiting\xE2\x80\xA6", "Cancel"}) {
    EXPECT_TRUE(page.h.shows_text(text)) << text;
  }
  for (const char* text : {"Sync your history and join the leaderboard.", "Continue with Google",
                           "EMAIL", "Sign In"}) {
    EXPECT_FALSE(page.h.shows_text(text)) << text;
  }

  page.click_text("Open the Page Again");
  // Refers to the output of the latest frame, so it is checked before the next click draws another
  // one.
  const auto& urls = page.h.output.platform_output.open_urls;
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].url, address);
  EXPECT_TRUE(urls[0].new_tab);

  page.click_text("Cancel");
  EXPECT_TRUE(page.h.shows_text("EMAIL"));
  EXPECT_TRUE(page.h.shows_text("Continue with Google"));
  EXPECT_FALSE(page.h.shows_text("Waiting\xE2\x80\xA6"));
  // One lock serves the three checks and lasts to the end of the test, so no frame may be drawn
  // after this line.
  auto state = page.h.shared.lock();
  EXPECT_EQ(state->sign_in_status, RequestStatus::idle());
  EXPECT_EQ(state->session_generation, generation + 1);
  EXPECT_TRUE(state->request_queue.empty());
}

TEST(AccountPageSignedOut, NamesTheOtherServerOfASessionWithoutItsScheme) {
  AccountPage page;
  {
    auto state = page.h.shared.lock();
    state->config.account.token = "token";
    // Both trailing slashes and the scheme must be gone from the notice, which names the server as
    // old.example.org.
    state->config.account.server = "https://old.example.org//";
    state->config.account.display_name = "Ada";
  }
  page.h.frame();
  const std::string here = page.server.base_url().substr(std::string("http://").size());
  EXPECT_TRUE(
      page.h.shows_text("Ada is signed in on old.example.org, not on the server this "
                        "copy uses (" +
                        here + ")."));
  EXPECT_TRUE(page.h.shows_text("EMAIL"));
}

TEST(StripUrlScheme, TrimsSlashesThenHttpsThenHttp) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"https://api.example.org", "api.example.org"},
      {"  http://127.0.0.1:8080/// \n", "127.0.0.1:8080"},
      {"https://https://x.org/", "x.org"},
      {"https://http://x.org", "x.org"},
      // After the plain scheme is gone no secure one is looked for again.
      {"http://https://x.org", "https://x.org"},
      {"x.org/path/", "x.org/path"},
      {"HTTPS://x.org", "HTTPS://x.org"},
      {" / ", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_url_scheme(in), out) << in;
}

// ---- Signed in -------------------------------------------------------------------------------

// Enter on a button that opens a form hands the keyboard to the form's first field: its ring
// shows there and what is typed next goes into it, after what it holds.
TEST(AccountPageByKeyboard, AFormOpenedByEnterTakesTheKeyboardAtItsFirstField) {
  struct Case {
    bool signed_in;
    const char* button;
    gui::Key key;
    // A row sets one of these two member pointers and leaves the other null: the first for a plain
    // text field, the second for an editor whose text exists only while it is open.
    std::string AccountForm::*single;
    std::optional<std::string> AccountForm::*edit;
    // The field's whole content afterwards. The name editor opens holding "Ada", so the typed "Lo
    // x" follows it; the other fields start empty.
    std::string want;
  } cases[] = {
      {false, "Create an account instead", gui::Key::Enter, &AccountForm::email_input, nullptr,
       "Lo x"},
      {true, "Edit", gui::Key::Enter, nullptr, &AccountForm::name_edit, "AdaLo x"},
      {true, "Add", gui::Key::Enter, nullptr, &AccountForm::bio_edit, "Lo x"},
      // Space presses a button too; its typed space stays the button's.
      {true, "Add", gui::Key::Space, nullptr, &AccountForm::bio_edit, "Lo x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    AccountPage page;
    if (c.signed_in) page.sign_in();
    page.h.frame();
    ASSERT_TRUE(page.h.tab_to_text(c.button, 200));
    std::vector<gui::Event> press{gui::event::Key{c.key, true, false, {}}};
    // A keyboard sends a text event along with the space key. If it leaked into the new form, the
    // bio would begin with a space and differ from the expected "Lo x".
    if (c.key == gui::Key::Space) press.emplace_back(gui::event::Text{" "});
    press.emplace_back(gui::event::Key{c.key, false, false, {}});
    page.h.lone_frame(press);
    // Typed at once, before the form was drawn, a space among it: all of it is the field's, in
    // order.
    page.h.frame({gui::event::Text{"Lo"}, gui::event::Key{gui::Key::Space, true, false, {}},
                  gui::event::Text{" "}, gui::event::Key{gui::Key::Space, false, false, {}},
                  gui::event::Text{"x"}});
    ASSERT_TRUE(page.h.ctx.text_field_focused());
    const auto rings = page.h.focus_rings();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_GT(rings[0].width(), 250);  // the field's, not the button's
    const AccountForm& form = page.h.app.account_form;
    if (c.single) {
      EXPECT_EQ(form.*c.single, c.want);
    } else {
      // A closed editor has no text at all; the substitute makes that case fail with a readable
      // value.
      EXPECT_EQ((form.*c.edit).value_or("(none)"), c.want);
    }
  }
}

// A button that Enter pressed is disabled while its request runs: the keyboard stays on it, its
// ring shows, and Tab goes on from there rather than from the title bar.
TEST(AccountPageByKeyboard, AButtonBusyAfterEnterKeepsTheKeyboard) {
  struct Case {
    bool signed_in;
    const char* button;
    const char* busy_text;
    // The status that the button's request reports to. The test sets it through this pointer, so
    // one loop body serves both the sync and the sign-in buttons.
    RequestStatus AppState::*status;
  } cases[] = {
      {true, "Sync Now", "Syncing\xE2\x80\xA6", &AppState::sync_status},
      {false, "Sign In", "Contacting the server\xE2\x80\xA6", &AppState::sign_in_status},
      {false, "Continue with Google", "Contacting the server\xE2\x80\xA6",
       &AppState::sign_in_status},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    AccountPage page;
    if (c.signed_in) page.sign_in();
    page.h.frame();
    ASSERT_TRUE(page.h.tab_to_text(c.button, 300));
    const auto before = page.h.focus_rings();
    ASSERT_EQ(before.size(), 1u);
    // The queued request is never dispatched. The status is set by hand instead, so the button
    // stays busy for as long as the checks need and no answer can end it early.
    page.h.key(gui::Key::Enter);
    // What the dispatcher does as it takes the request.
    (*page.h.shared.lock()).*c.status = RequestStatus::busy();
    page.h.frame();
    page.h.frame();
    ASSERT_TRUE(page.h.shows_text(c.busy_text));
    EXPECT_TRUE(page.h.ctx.focused().has_value()) << "the keyboard was dropped while busy";
    // The same single ring in the same place: the keyboard did not move to another control when
    // the button was disabled.
    EXPECT_EQ(page.h.focus_rings(), before);
    page.h.key(gui::Key::Tab);
    const auto after = page.h.focus_rings();
    ASSERT_EQ(after.size(), 1u);
    // Equal is allowed, because the next control may stand in the same row as the button; only a
    // ring further up means that Tab began anew.
    EXPECT_GE(after[0].min.y, before[0].min.y) << "Tab started again at the top";
  }
}

TEST(AccountPageSignedIn, RefreshesTheAccountOnTheFirstFrameOfTheRunOnly) {
  AccountPage page;
  page.sign_in();
  // Undoes what sign_in set, so that this page behaves as on the first frame of a run.
  page.h.app.account_form.account_refreshed = false;
  page.h.frame();
  EXPECT_EQ(page.queue(), std::deque<ApiRequest>{request::RefreshAccount{}});
  EXPECT_TRUE(page.h.shows_text("Signed in as Ada"));
  EXPECT_TRUE(page.h.shows_text("ada@example.org"));
  page.clear_queue();
  page.h.frame();
  // Leaving the page and coming back must not refresh again: the flag lives in the app's form
  // state, which outlasts the visit.
  page.h.app.page = Page::Timer;
  page.h.frame();
  page.h.app.page = Page::Account;
  page.h.frame();
  EXPECT_TRUE(page.queue().empty());
}

TEST(AccountPageSignedIn, SyncGoalTextsQueuesASyncOnlyWhenSwitchedOn) {
  for (bool was_on : {false, true}) {
    SCOPED_TRACE(was_on ? "switched off" : "switched on");
    AccountPage page;
    page.sign_in();
    // Set before the first frame, so the single click flips the switch in the direction under
    // test.
    page.h.shared.lock()->config.account.sync_goals = was_on;
    page.h.frame();
    page.click_text("Sync Goal Texts");
    auto state = page.h.shared.lock();
    EXPECT_EQ(state->config.account.sync_goals, !was_on);
    EXPECT_EQ(state->request_queue,
              was_on ? std::deque<ApiRequest>{} : std::deque<ApiRequest>{request::Sync{}});
  }
}

TEST(AccountPageSignedIn, ALeaderboardNameOfSpacesIsStoredAndSentEmpty) {
  for (bool by_enter : {false, true}) {
    SCOPED_TRACE(by_enter ? "Enter" : "Save");
    AccountPage page;
    page.sign_in();
    page.h.frame();
    page.click_text("Edit");
    ASSERT_TRUE(page.h.shows_text("LEADERBOARD NAME"));
    ASSERT_EQ(page.h.app.account_form.name_edit, "Ada");
    // Both ways of saving trim the text, so three spaces become an empty name and the editor
    // closes.
    page.h.app.account_form.name_edit = "   ";
    if (by_enter) {
      page.focus_field("LEADERBOARD NAME");
      page.h.frame({kEnter});
    } else {
      page.click_text("Save");
    }
    // The config changes at once, before anything is sent. SaveProfile carries no name of its own,
    // so this stored value is what the request has to send.
    EXPECT_EQ(page.h.shared.lock()->config.account.display_name, "");
    EXPECT_FALSE(page.h.app.account_form.name_edit);
    EXPECT_EQ(page.queue(), std::deque<ApiRequest>{request::SaveProfile{}});

    page.dispatch_queue();
    // The request goes out on its own thread, so the server is asked to wait for it before its
    // record is read.
    ASSERT_TRUE(page.server.wait_for_requests("PATCH", "/v1/me", 1));
    const auto sent = page.server.requests_to("PATCH", "/v1/me").at(0);
    // The field must be present and empty; at() throws if the key was left out of the body.
    EXPECT_EQ(nlohmann::json::parse(sent.body).at("display_name"), "");
  }
}

TEST(AccountPageSignedIn, TwoActionsInOneFrameQueueOnlyTheLaterOne) {
  AccountPage page;
  page.sign_in();
  page.h.frame();
  page.click_text("Edit");
  page.h.app.account_form.name_edit = " Ada L ";
  page.focus_field("LEADERBOARD NAME");
  // Enter in the name field saves it (a profile save); the click on the switch further down
  // in the same frame asks for a sync.
  const gui::TextShape* t = page.h.find_text("Sync Goal Texts");
  ASSERT_NE(t, nullptr);
  gui::Rect r = text_rect(*t);
  // Scrolled by hand because click_text would click at once, while here the click has to share a
  // frame with Enter. The name field keeps the keyboard through the scrolling.
  page.h.frame(
      {gui::event::PointerMoved{{180, 240}}, gui::event::MouseWheel{{0, 240 - r.center().y}, {}}});
  r = text_rect(*page.h.find_text("Sync Goal Texts"));
  // The pointer gets there a frame early, so the next frame holds only the key and the click.
  page.h.frame({gui::event::PointerMoved{r.center()}});
  page.h.frame({kEnter,
                gui::event::PointerButton{r.center(), gui::PointerButton::Primary, true, {}},
                gui::event::PointerButton{r.center(), gui::PointerButton::Primary, false, {}}});
  auto state = page.h.shared.lock();
  EXPECT_EQ(state->config.account.display_name, "Ada L");
  EXPECT_TRUE(state->config.account.sync_goals);
  // Both changes are in the config, but only the switch's request is queued: the later action of a
  // frame replaces the earlier one's request.
  EXPECT_EQ(state->request_queue, std::deque<ApiRequest>{request::Sync{}});
}

TEST(AccountPageSignedIn, ControlsQueueTheirRequests) {
  struct Case {
    // Clicked in this order, and only the last one queues the request; deleting takes two clicks
    // because the first merely opens the question.
    std::vector<const char*> clicks;
    ApiRequest expected;
  };
  const std::vector<Case> cases{
      {{"Sync Now"}, request::Sync{}},
      {{"Show Me on the Leaderboard"}, request::SaveProfile{}},
      {{"Sign Out"}, request::SignOut{}},
      {{"Delete Account", "Delete Everything"}, request::DeleteAccount{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicks.back());
    AccountPage page;
    page.sign_in();
    page.h.frame();
    for (const char* text : c.clicks) page.click_text(text);
    EXPECT_EQ(page.queue(), std::deque<ApiRequest>{c.expected});
    // Confirming closes the question as well, so it is not left open after the request.
    EXPECT_FALSE(page.h.app.account_form.confirm_delete);
  }
}

TEST(AccountPageSignedIn, DeleteAsksFirstAndKeepMyAccountQueuesNothing) {
  AccountPage page;
  page.sign_in();
  page.h.frame();
  page.click_text("Delete Account");
  EXPECT_TRUE(page.h.shows_text("This erases your account and its history on the server."));
  // The question takes the place of the button that opened it, and Keep My Account brings the
  // button back.
  EXPECT_FALSE(page.h.shows_text("Delete Account"));
  page.click_text("Keep My Account");
  EXPECT_TRUE(page.h.shows_text("Delete Account"));
  EXPECT_FALSE(page.h.shows_text("Delete Everything"));
  EXPECT_TRUE(page.queue().empty());
}

TEST(AccountPageSignedIn, BioEditorCountsCharactersAndSavesTheTrimmedText) {
  AccountPage page;
  page.sign_in();
  page.h.frame();
  EXPECT_TRUE(page.h.shows_text("Tell other players about yourself."));
  page.click_text("Add");
  // True only for an open editor with an empty text; a closed one holds no value and would not
  // equal "".
  ASSERT_EQ(page.h.app.account_form.bio_edit, "");
  page.scroll_down(200);
  EXPECT_TRUE(page.h.shows_text("0/280"));
  // Two spaces, "Tea", a space, three letters and a last space make 10 characters but 12 bytes, as
  // each accented letter takes two. The counter includes the outer spaces, although the save drops
  // them and sends 7 characters.
  page.h.app.account_form.bio_edit = "  Tea \xC3\xA9t\xC3\xA9 ";
  page.h.frame();
  // Characters, not bytes.
  EXPECT_TRUE(page.h.shows_text("10/280"));
  page.click_text("Save");
  EXPECT_EQ(page.queue(), std::deque<ApiRequest>{request::SaveBio{"Tea \xC3\xA9t\xC3\xA9"}});
  EXPECT_FALSE(page.h.app.account_form.bio_edit);
}

TEST(AccountPageSignedIn, NameBioAndTheServersTextsShowAsTheirWritersTypedThem) {
  // An x between digits and "->": the light face would put a multiplication sign and an arrow
  // in; a Chinese bio, which none of the built-in faces has.
  const std::string name = "bomb16384x3051", bio = "\xE6\x9D\x8E\xE9\x9B\xB7 -> 3x5";
  // Holds both patterns as well, since a message from the server must not be restyled either.
  const std::string failure = "Sync 2x2 -> refused.";
  AccountPage page;
  page.sign_in("ada@example.org", name);
  {
    auto state = page.h.shared.lock();
    state->config.account.bio = bio;
    state->sync_status = RequestStatus::failed(failure);
  }
  page.h.frame();
  // The name is looked for twice because the page shows it inside the sentence and also on its
  // own.
  for (const std::string& text : {"Signed in as " + name, name, bio, failure}) {
    EXPECT_TRUE(testing::drawn_as_written(page.h.find_text(text))) << text;
  }
}

TEST(AccountPageSignedIn, SyncAndServerFailuresShowInTheirColours) {
  AccountPage page;
  page.sign_in();
  {
    auto state = page.h.shared.lock();
    // These states are written directly, with no request behind them, so each colour depends only
    // on the kind of status: short_break for success, focus for failure.
    state->sync_status = RequestStatus::done("Synced");
    state->avatar_error = "The picture could not be read.";
    state->bio_error = "Too long.";
    state->config.account.last_sync = "2026-12-16 09:30";
  }
  page.h.frame();
  const Theme shown = page.theme();
  ASSERT_NE(page.h.find_text("Synced"), nullptr);
  EXPECT_EQ(text_colour(*page.h.find_text("Synced")), to_color32(shown.short_break));
  EXPECT_EQ(text_colour(*page.h.find_text("The picture could not be read.")),
            to_color32(shown.focus));
  EXPECT_TRUE(page.h.shows_text("Last synced 2026-12-16 09:30"));

  page.h.shared.lock()->sync_status = RequestStatus::busy();
  page.h.frame();
  EXPECT_TRUE(page.h.shows_text("Syncing\xE2\x80\xA6"));
  // The busy label stands on the disabled button, so clicking it must not queue a second sync.
  page.click_text("Syncing\xE2\x80\xA6");
  EXPECT_TRUE(page.queue().empty());

  page.h.shared.lock()->sync_status = RequestStatus::failed("No connection.");
  page.h.frame();
  ASSERT_NE(page.h.find_text("No connection."), nullptr);
  EXPECT_EQ(text_colour(*page.h.find_text("No connection.")), to_color32(shown.focus));
}

}  // namespace
}  // namespace quill::ui
