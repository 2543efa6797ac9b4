/*
 * Runs the feed reader, a single update check and the checker thread against a scripted local
 * server. A fixture test scripts the feed first, then runs the check with options that point at
 * that server, and last looks at what the check left behind: the shared state, the notifications
 * posted, the repaints asked for and, where the state persists, the settings file. Expected
 * releases are built from the same server address, so they match only if the zip address is
 * derived from the feed's folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "core/notification_recorder.h"
#include "core/notify.h"
#include "core/shared_state.h"
#include "gui/context.h"
#include "records/session_token.h"
#include "support/repaint_counter.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/test_server.h"
#include "ui/kit/update_banner.h"
#include "ui/window_link.h"
#include "update/update_check.h"
#include "update/version.h"

namespace quill::update {
// Readable failures: which state, and the offer's version and zip.
inline void print_offer(const char* state, const Release& r, std::ostream* os) {
  *os << state << ' ' << r.version << ' ' << r.download_url.value_or("(no zip)");
}
// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the types they print. It also uses them for the alternative that an UpdateState
// variant holds.
inline void PrintTo(const NoUpdate&, std::ostream* os) {
  *os << "NoUpdate";
}
inline void PrintTo(const Available& s, std::ostream* os) {
  print_offer("Available", s.release, os);
}
inline void PrintTo(const Installing& s, std::ostream* os) {
  print_offer("Installing", s.release, os);
}
// The message stored beside the release is left out, so two Failed values that differ only in it
// print alike.
inline void PrintTo(const Failed& s, std::ostream* os) {
  print_offer("Failed", s.release, os);
}
}  // namespace quill::update

namespace quill {
namespace {

using namespace std::chrono_literals;
using test::NotificationRecorder;
using test::RepaintCounter;
using test::ScriptedReply;

// Its title differs from the one announcement() gives, so the two cannot be confused when a
// recorder's list is compared.
const NotificationText kMarker{"marker", ""};

// Takes the version as the release holds it, without a leading v, because the posted text is
// compared whole.
NotificationText announcement(const std::string& version) {
  return {"Quillbloom update available",
          "Version " + version + " is ready. Open the app and press Update."};
}

// Members are built from top to bottom and destroyed in reverse, so the temporary home outlives
// the server, the environment override and the repaint counter.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // A destructor's body runs before the members go, so the keeper settles while the temporary home
  // and the server still exist.
  ~UpdateCheckTest() override { default_token_keeper().settle(); }

  // The closing slash matters: file names are appended directly, here and in release().
  std::string downloads() const { return server.base_url() + "/downloads/"; }
  UpdateCheckOptions options() const {
    UpdateCheckOptions o;
    o.downloads = downloads();
    return o;
  }
  // The feed bodies carry no address of their own, so a fetched release is expected to have the
  // built-in product page and a zip address under the feed's folder.
  Release release(const std::string& version) const {
    return Release{version, product_page_address(), downloads() + kReleaseZipName};
  }
  void serve_feed(const std::string& body, int times = 1) {
    server.script("GET", "/downloads/latest.json", ScriptedReply::of(200, body), times);
  }
  // The version is pasted in without JSON escaping, so it must hold no quote or backslash. For
  // example, 0.7 becomes {"version":"0.7"}.
  void serve_version(const std::string& version) {
    serve_feed(R"({"version":")" + version + R"("})");
  }
  // Notifications are switched on so that a check can post, and persistence is off unless a test
  // asks for it.
  static SharedState make_state(Config config = {}, bool persist = false) {
    AppState state = new_app_state(std::move(config), History{}, std::nullopt);
    state.persist = persist;
    state.notifications_allowed = true;
    return SharedState(std::move(state));
  }
  // What the checks posted: a marker posted after them must be the only thing that follows.
  static std::vector<NotificationText> posted_before_marker(NotificationRecorder& recorder,
                                                            const SharedState& shared,
                                                            std::size_t expected) {
    // With one expected post, this waits for one, posts the marker and waits for two. A surplus
    // announcement that arrives late then takes the last place, or stays in the list that is
    // returned, so it shows up either way without a fixed delay.
    std::vector<NotificationText> posted = recorder.wait_for(expected);
    post_notification(*shared.lock(), kMarker.title, kMarker.body);
    posted = recorder.wait_for(posted.size() + 1);
    EXPECT_EQ(posted.back(), kMarker);
    posted.pop_back();
    return posted;
  }

  test::TempHome home;
  test::TestServer server;
  // The check must never go to the server that VANT_SERVER names.
  test::ScopedEnv vant{"VANT_SERVER", "http://127.0.0.1:9"};
  // Declared before the repaint counter, which is built on it and must be destroyed first.
  gui::Context ctx;
  RepaintCounter repaints{ctx};
};

// Rows fall into three groups: a version to be offered, an error text of the feed's own, or
// neither when the body is not valid JSON. White space and every leading lower-case v are dropped,
// so "vv0.8" gives 0.8 while " v " leaves nothing. Versions equal to the running one are still
// returned, because fetching does not compare.
TEST_F(UpdateCheckTest, FeedRequestAndItsReadings) {
  const struct {
    std::string body;
    std::optional<std::string> version;  // the offer, or none for an error
    std::optional<std::string> error;    // the error when it is one of the feed's own
  } cases[] = {
      {R"({"version":"v0.6.1"})", "0.6.1", {}},
      {R"({"version":" 0.7 "})", "0.7", {}},
      {R"({"version":"vv0.8","notes":"ignored","version_2":1})", "0.8", {}},
      {R"({"version":"0.6"})", "0.6", {}},
      {R"({"version":"0.6.0"})", "0.6.0", {}},
      {R"({"version":"0.6.0.1"})", "0.6.0.1", {}},
      {R"({"version":"V0.7"})", {}, "not a version"},
      {R"({"version":"0.7-beta"})", {}, "not a version"},
      {R"({"version":""})", {}, "not a version"},
      {R"({"version":" v "})", {}, "not a version"},
      {R"({"version":7})", {}, "no version"},
      {R"({"version":null})", {}, "no version"},
      {R"({"version":["0.7"]})", {}, "no version"},
      {R"({"Version":"0.7"})", {}, "no version"},
      {R"({})", {}, "no version"},
      {R"(["0.7"])", {}, "no version"},
      {R"("0.7")", {}, "no version"},
      {"<html>0.7</html>", {}, {}},
      {"", {}, {}},
      {R"({"version":"0.7")", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    serve_feed(c.body);
    const Result<Release> got = fetch_latest_release(downloads());
    if (c.version) {
      // A failed ASSERT leaves the test at once, so the result is not dereferenced when it holds
      // an error.
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, release(*c.version));
    } else {
      ASSERT_FALSE(got.ok());
      if (c.error) {
        EXPECT_EQ(got.error(), *c.error);
      } else {
        EXPECT_NE(got.error(), "no version");  // not JSON: the client's own error
      }
    }
  }
  const auto sent = server.requests_to("GET", "/downloads/latest.json");
  // One request for each row also shows that an unreadable answer is not asked for again.
  ASSERT_EQ(sent.size(), std::size(cases));
  EXPECT_EQ(sent[0].header("User-Agent"), "Quillbloom/0.6.0 (linux; x86_64)");
  EXPECT_EQ(sent[0].header_names(), std::vector<std::string>{"User-Agent"});  // no session
  // The total equals the feed requests, so reading the feed fetched nothing else, such as the zip.
  EXPECT_EQ(server.requests().size(), sent.size());
}

TEST_F(UpdateCheckTest, TransportFailuresAreErrors) {
  // The body is a valid offer, so only the status can make this fetch fail.
  server.script("GET", "/downloads/latest.json", ScriptedReply::of(404, R"({"version":"0.7"})"));
  EXPECT_FALSE(fetch_latest_release(downloads()).ok());
  server.script("GET", "/downloads/latest.json", ScriptedReply::dropped());
  EXPECT_FALSE(fetch_latest_release(downloads()).ok());
  // The given time-out is the one that counts.
  server.script("GET", "/downloads/latest.json",
                ScriptedReply::of(200, R"({"version":"0.7"})").after(1500ms));
  // The reply is good but comes after 1.5 s, so a fetch that ignored its 100 ms argument in favour
  // of a limit such as the options' 20 s would succeed.
  EXPECT_FALSE(fetch_latest_release(downloads(), 100ms).ok());
  EXPECT_FALSE(fetch_latest_release("http://127.0.0.1:9/downloads/", 2s).ok());
}

// VANT_SERVER is set here to show that the built-in download address does not follow it. The
// interval of 43200 s is twelve hours.
TEST(UpdateCheckDefaults, BuiltInAddressesAndUserAgent) {
  test::ScopedEnv vant{"VANT_SERVER", "http://127.0.0.1:9"};
  EXPECT_EQ(downloads_address(), "https://api.quillbloom.app/downloads/");
  EXPECT_EQ(UpdateCheckOptions{}.downloads, downloads_address());
  EXPECT_EQ(UpdateCheckOptions{}.timeout, 20s);
  EXPECT_EQ(UpdateCheckOptions{}.interval, 43200s);
  EXPECT_EQ(update_user_agent(), "Quillbloom/0.6.0 (linux; x86_64)");
}

// One check against every state an offer can meet.
TEST_F(UpdateCheckTest, StateTable) {
  using update::Available;
  using update::Failed;
  using update::Installing;
  using update::NoUpdate;
  const Release r07 = release("0.7");
  // Same version but no zip address, to show that a fresh reading replaces the stored offer
  // without a second announcement.
  Release r07_elsewhere = r07;
  r07_elsewhere.download_url.reset();
  // Here notified is the remembered version before the check, and feed is the raw version text
  // served. A running install is left alone even by 0.8, and a failure stays until a different
  // version is offered.
  const struct {
    const char* name;
    UpdateState before;
    std::string notified;
    std::string feed;
    UpdateState after;
    bool announced;
  } cases[] = {
      {"first offer", NoUpdate{}, "", "0.7", Available{r07}, true},
      {"already announced", NoUpdate{}, "0.7", "v0.7", Available{r07}, false},
      {"same offer again", Available{r07}, "0.7", "0.7", Available{r07}, false},
      {"newer offer", Available{r07}, "0.7", "0.8", Available{release("0.8")}, true},
      {"other fields differ", Available{r07_elsewhere}, "0.7", "0.7", Available{r07}, false},
      {"install running", Installing{r07}, "", "0.8", Installing{r07}, false},
      {"failed, same offer", Failed{r07, "boom"}, "0.7", "0.7", Failed{r07, "boom"}, false},
      {"failed, new offer", Failed{r07, "boom"}, "0.7", "0.8", Available{release("0.8")}, true},
      {"not newer", NoUpdate{}, "", "0.6.0", NoUpdate{}, false},
      {"older", Available{r07}, "0.7", "0.5", Available{r07}, false},
      {"not a version", Available{r07}, "0.7", "V0.8", Available{r07}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NotificationRecorder recorder;
    Config config;
    config.update_notified = c.notified;
    SharedState shared = make_state(config);
    shared.lock()->update_state = c.before;
    // The counter is shared by all rows, so only the difference belongs to this one.
    const int repaints_before = repaints.count();
    serve_version(c.feed);

    check_for_update_once(shared, ui::window_repaint(ctx), options());

    // The repaint depends on the feed being newer than the running 0.6.0, not on a change of
    // state: "install running" keeps its state and still repaints once. The literal has to follow
    // the program's version.
    const bool newer = is_newer_version(c.feed, "0.6.0");
    EXPECT_EQ(repaints.count() - repaints_before, newer ? 1 : 0);
    {
      // The inner block gives the lock back before posted_before_marker() takes it again.
      auto state = shared.lock();
      EXPECT_EQ(state->update_state, c.after);
      // Announced rows serve their version without a v, so the feed text equals what is
      // remembered. In "already announced", v0.7 counts as the remembered 0.7.
      EXPECT_EQ(state->config.update_notified, c.announced ? c.feed : c.notified);
    }
    const auto posted = posted_before_marker(recorder, shared, c.announced ? 1 : 0);
    if (c.announced) {
      // Each announced row must end in Available, or std::get throws.
      EXPECT_EQ(posted, std::vector{announcement(std::get<Available>(c.after).release.version)});
    } else {
      EXPECT_TRUE(posted.empty());
    }
  }
  // Nothing is written while the state does not persist.
  EXPECT_FALSE(home.exists("config.json"));
}

TEST_F(UpdateCheckTest, SilentWithoutNotificationsButStillRemembered) {
  NotificationRecorder recorder;
  SharedState shared = make_state();
  shared.lock()->notifications_allowed = false;
  serve_version("0.7");
  check_for_update_once(shared, ui::window_repaint(ctx), options());
  EXPECT_EQ(shared.lock()->config.update_notified, "0.7");
  // Allowed again so that the marker itself can be posted; the skipped announcement must not
  // follow late.
  shared.lock()->notifications_allowed = true;
  EXPECT_TRUE(posted_before_marker(recorder, shared, 0).empty());
}

// The same offer twice announces once; after a restart, which reads the settings file again,
// the banner comes back without a second announcement, and a newer version is announced anew.
TEST_F(UpdateCheckTest, AnnouncedOnceAcrossRestarts) {
  NotificationRecorder recorder;
  // Each call stands for one start of the program: it reads the settings file into a new state,
  // then checks. Persistence is on so that the remembered version reaches the next call.
  const auto run = [&](const std::string& feed_version, int checks) {
    SharedState shared = make_state(load_config(), /*persist=*/true);
    for (int i = 0; i < checks; ++i) {
      serve_version(feed_version);
      check_for_update_once(shared, ui::window_repaint(ctx), options());
    }
    return shared;
  };

  SharedState first = run("0.7", 2);
  EXPECT_EQ(first.lock()->update_state, UpdateState{update::Available{release("0.7")}});
  EXPECT_EQ(posted_before_marker(recorder, first, 1), std::vector{announcement("0.7")});
  EXPECT_NE(home.read("config.json").find(R"("update_notified": "0.7")"), std::string::npos);

  NotificationRecorder after_restart;
  SharedState second = run("0.7", 1);
  EXPECT_EQ(ui::update_banner_text(second.lock()->update_state),
            (ui::UpdateBanner{"Version 0.7 is available", "Update"}));
  EXPECT_TRUE(posted_before_marker(after_restart, second, 0).empty());

  NotificationRecorder newer;
  SharedState third = run("0.7.1", 1);
  EXPECT_EQ(posted_before_marker(newer, third, 1), std::vector{announcement("0.7.1")});
  EXPECT_EQ(load_config().update_notified, "0.7.1");
}

// The thread checks at once, waits the interval, and checks again.
TEST_F(UpdateCheckTest, CheckerThreadChecksAtOnceThenEveryInterval) {
  // The thread never ends, but after its second check it waits for good, so the server it asked
  // can go with the test.
  test::TestServer feed_server;
  const std::string feed = feed_server.base_url() + "/downloads/";
  // Two replies, one for each check the thread makes before it is held.
  feed_server.script("GET", "/downloads/latest.json",
                     ScriptedReply::of(200, R"({"version":"0.7"})"), 2);
  // The first wait returns at once; the second holds the thread for good.
  struct Waits {
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::chrono::seconds> asked;
  };
  // Allocated and not freed, because the held thread goes on using the mutex and condition
  // variable after the test returns. Being static, it needs no capture in the lambda, which
  // therefore refers to no local of the test.
  static auto* waits = new Waits;
  SharedState shared = make_state();
  UpdateCheckOptions o;
  o.downloads = feed;
  o.sleep = [](std::chrono::seconds s) {
    std::unique_lock lock(waits->m);
    waits->asked.push_back(s);
    waits->changed.notify_all();
    // The predicate is constantly false, so no wake-up can end this wait. Waiting releases the
    // mutex, which lets the test lock it below.
    if (waits->asked.size() >= 2) waits->changed.wait(lock, [] { return false; });
  };
  spawn_update_checker(shared, ui::window_repaint(ctx), o);
  ASSERT_TRUE(repaints.wait_for(1));
  const Release offer{"0.7", product_page_address(), feed + kReleaseZipName};
  // The second check may already be running, but the same offer leaves the state equal.
  EXPECT_EQ(shared.lock()->update_state, UpdateState{update::Available{offer}});
  EXPECT_TRUE(feed_server.wait_for_requests("GET", "/downloads/latest.json", 2));
  std::unique_lock lock(waits->m);
  // The second call to sleep comes after the second check, so from here the thread no longer needs
  // the server.
  ASSERT_TRUE(waits->changed.wait_for(lock, 10s, [] { return waits->asked.size() >= 2; }));
  EXPECT_EQ(waits->asked, (std::vector<std::chrono::seconds>{43200s, 43200s}));
}

}  // namespace
}  // namespace quill
