/*
 * Runs the real settings pages frame by frame and checks what the user sees, what lands in the
 * shared config, what reaches the config file and which sounds are sent. The tests have no access
 * to the widgets, so the helpers find everything in the shapes of the last frame: a label gives a
 * box, the box leads to the knob under it, and that position feeds the next pointer event.
 * Positions therefore hold only until a frame moves the layout, and must be read again after a
 * scroll or a drag. The volume tests also swap in a sound channel of their own and empty it
 * between steps to learn when a preview goes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_harness.h"
#include "core/sound_channel.h"
#include "records/catalogue.h"
#include "ui/kit/colors.h"
#include "ui/kit/widgets.h"
#include "ui/pages/settings.h"
#include "ui/window.h"

namespace quill::ui {
namespace {

using testing::AppHarness;

// The page's content spans x 22..338; a slider's track is inset by its knob radius.
constexpr float kSliderX0 = 22 + kSliderInset;
constexpr float kSliderX1 = 338 - kSliderInset;

// Maps 0..1 to where the knob's centre stands on the track. For a range that doesn't start at zero
// the fraction is (value - min) / (max - min), so 8 rounds out of 1..12 is 7/11.
float slider_x(float fraction) {
  return kSliderX0 + (kSliderX1 - kSliderX0) * fraction;
}

// The frame is needed before anything is looked up, since the helpers read only shapes already
// drawn.
AppHarness& open_page(AppHarness& h, Page page) {
  h.app.page_open = true;
  h.app.page = page;
  h.frame();
  return h;
}

// The laid-out box of a shown text.
std::optional<gui::Rect> text_rect(const AppHarness& h, const std::string& text) {
  const gui::TextShape* t = h.find_text(text);
  if (t == nullptr) return std::nullopt;
  // The galley's rectangle is relative to the text's own position; moving it by that position
  // gives window coordinates, which pointer events use.
  return t->galley->rect.translate(t->pos);
}

// The knob of the slider just below a label: the largest filled disc under it.
gui::Pos2 knob_below(const AppHarness& h, const std::string& label) {
  // Throws if the label isn't drawn, so a missing label ends the test here instead of giving a
  // made-up position.
  const gui::Rect above = text_rect(h, label).value();
  std::optional<gui::Pos2> best;
  for (const auto& s : h.shapes) {
    const auto* c = s.as<gui::CircleShape>();
    // Discs under 9 in radius are passed over, as is anything whose centre isn't below the label's
    // bottom edge.
    if (!c || c->radius < 9.0f || c->center.y <= above.max.y) continue;
    // Of the discs left, the topmost wins, which is the one nearest the label; sliders further
    // down the page also match the test above.
    if (!best || c->center.y < best->y) best = c->center;
  }
  return best.value();
}

// Presses Tab until the ring stands around the slider below a label.
bool tab_to_slider(AppHarness& h, const std::string& label) {
  // The limit keeps a slider that can't take the focus from looping for ever; the caller then gets
  // false.
  for (int i = 0; i < 40; ++i) {
    h.key(gui::Key::Tab);
    const auto rings = h.focus_rings();
    // The knob is looked up again after each Tab because the key's frame redraws the page and may
    // move it. Exactly one ring is required, so a frame showing two can't pass as focus.
    if (rings.size() == 1 && rings[0].contains(knob_below(h, label))) return true;
  }
  return false;
}

// Empties the channel, so each call returns only the commands sent since the previous one, and a
// second call straight after gives an empty list.
std::vector<SoundCommand> drain(SoundReceiver& receiver) {
  std::vector<SoundCommand> out;
  while (auto c = receiver.try_receive()) out.push_back(*c);
  return out;
}

// A harness on the Options page whose sounds land in `receiver`.
struct SoundHarness {
  SoundHarness() {
    auto [sender, rx] = make_sound_channel();
    receiver.emplace(std::move(rx));
    // The sender is in place before the page opens, so a sound made by the opening itself would
    // also be caught.
    h.shared.lock()->sound_sender = std::move(sender);
    open_page(h, Page::Options);
  }
  void press(gui::Pos2 at) {
    // The pointer arrives in a frame of its own before the button goes down, as with a real mouse.
    // The button stays down until release(), so moves in between are a drag.
    h.frame({gui::event::PointerMoved{at}});
    h.frame({gui::event::PointerButton{at, gui::PointerButton::Primary, true, {}}});
  }
  void move(gui::Pos2 at) { h.frame({gui::event::PointerMoved{at}}); }
  void release(gui::Pos2 at) {
    h.frame({gui::event::PointerButton{at, gui::PointerButton::Primary, false, {}}});
  }
  AppHarness h;
  // Optional because the receiver only comes into being in the constructor's body, together with
  // its sender.
  std::optional<SoundReceiver> receiver;
};

TEST(OptionsVolume, ADragPreviewsOnlyWhenReleasedAndUnmutes) {
  SoundHarness s;
  s.h.shared.lock()->config.muted = true;
  // A fresh config has a volume of 0.7, so the knob starts at 70 % of the track.
  gui::Pos2 knob = knob_below(s.h, "Volume");
  EXPECT_NEAR(knob.x, slider_x(0.7f), 0.01f);

  // Down to 0: unmuted, but a silent volume plays nothing.
  s.press(knob);
  s.move({knob.x - 60, knob.y});
  // x = 0 is left of the track's start, so this also checks that the value stops at 0 and doesn't
  // go negative.
  s.move({0, knob.y});
  EXPECT_TRUE(s.h.shared.lock()->config.muted);  // nothing changes until the release
  s.release({0, knob.y});
  {
    // The braces end the life of what lock() returned before the harness is used again.
    auto st = s.h.shared.lock();
    EXPECT_EQ(st->config.volume, 0.0f);
    EXPECT_FALSE(st->config.muted);
  }
  EXPECT_TRUE(drain(*s.receiver).empty());
  EXPECT_TRUE(s.h.shows_text("0%"));

  // Up through the middle (audible values, still silent) and released at 1 %.
  knob = knob_below(s.h, "Volume");
  s.press(knob);
  s.move({slider_x(0.5f), knob.y});
  // The stored volume follows the drag while the button is down; the unmuting and the sound are
  // what wait for the release.
  EXPECT_EQ(s.h.shared.lock()->config.volume, 0.5f);
  s.move({slider_x(0.3f), knob.y});
  EXPECT_TRUE(drain(*s.receiver).empty());
  s.move({slider_x(0.01f), knob.y});
  s.release({slider_x(0.01f), knob.y});
  // Exactly one command, carrying the volume at the release and none of the values passed on the
  // way. The exact comparison works because the value is snapped to a whole percent.
  EXPECT_EQ(drain(*s.receiver), (std::vector<SoundCommand>{{SoundKind::FocusComplete, 0.01f}}));
  EXPECT_EQ(s.h.shared.lock()->config.volume, 0.01f);
  EXPECT_TRUE(s.h.shows_text("1%"));
}

TEST(OptionsVolume, AClickOnTheKnobUnmutesAndPreviewsTheSameVolume) {
  SoundHarness s;
  s.h.shared.lock()->config.muted = true;
  // The knob is clicked at its centre, so the volume stays 0.7. Unmuting and the preview must
  // follow from the release itself, not from a change in value.
  s.h.click(knob_below(s.h, "Volume"));
  {
    auto st = s.h.shared.lock();
    EXPECT_EQ(st->config.volume, 0.7f);
    EXPECT_FALSE(st->config.muted);
  }
  EXPECT_EQ(drain(*s.receiver), (std::vector<SoundCommand>{{SoundKind::FocusComplete, 0.7f}}));
}

// The volume by keys: each step shows and unmutes at once, but the chime previews the volume
// only once the keys have rested, by the frames' clock (the window is asked to wake for it).
TEST(OptionsVolume, KeysPreviewOnceWhenTheyStop) {
  SoundHarness s;
  s.h.shared.lock()->config.muted = true;
  ASSERT_TRUE(tab_to_slider(s.h, "Volume"));
  // An arrow moves the volume by 1 % and Page Up by 10 %: 70 + 1 + 1 + 10 = 82.
  for (gui::Key k : {gui::Key::ArrowRight, gui::Key::ArrowRight, gui::Key::PageUp}) {
    s.h.key(k);
    EXPECT_TRUE(drain(*s.receiver).empty());
  }
  EXPECT_TRUE(s.h.shows_text("82%"));
  EXPECT_FALSE(s.h.shared.lock()->config.muted);
  // The preview is still pending here, so the window must have asked for a later frame. The wait
  // is at most 0.5, which the eight idle frames below outlast.
  ASSERT_TRUE(s.h.output.repaint_after.has_value());
  EXPECT_GT(s.h.output.repaint_after->count(), 0.0);
  EXPECT_LE(s.h.output.repaint_after->count(), 0.5);
  // Frames a tenth of a second apart with no keys.
  for (int i = 0; i < 8; ++i) s.h.frame();
  // Three keys give a single command with the final volume; a preview for each key would show up
  // here as extra entries.
  EXPECT_EQ(drain(*s.receiver), (std::vector<SoundCommand>{{SoundKind::FocusComplete, 0.82f}}));
  EXPECT_EQ(s.h.shared.lock()->config.volume, 0.82f);
}

// A key on the volume, then another page before the keys rested: no chime while away, and none
// when Options opens again much later.
TEST(OptionsVolume, LeavingBeforeTheKeysRestDropsThePreview) {
  SoundHarness s;
  ASSERT_TRUE(tab_to_slider(s.h, "Volume"));
  s.h.key(gui::Key::ArrowRight);
  s.h.app.page = Page::Timer;
  // Thirty frames are about three seconds, far longer than the keys need to rest, so a preview
  // that was merely postponed would have sounded by now.
  for (int i = 0; i < 30; ++i) s.h.frame();
  EXPECT_TRUE(drain(*s.receiver).empty());
  s.h.app.page = Page::Options;
  for (int i = 0; i < 8; ++i) s.h.frame();
  EXPECT_TRUE(drain(*s.receiver).empty()) << "a chime on opening Options, seconds after the key";
  EXPECT_TRUE(s.h.shows_text("71%"));
}

TEST(OptionsVolume, AStoredFractionOfAPercentSnapsWhenShown) {
  Config config;
  config.volume = 0.333f;
  AppHarness h(config);
  h.frame();  // the timer screen leaves it alone
  EXPECT_EQ(h.shared.lock()->config.volume, 0.333f);
  open_page(h, Page::Options);
  EXPECT_TRUE(h.shows_text("33%"));
  EXPECT_EQ(h.shared.lock()->config.volume, 0.33f);
  // The comma belongs to the check: without it, an unsnapped 0.333 in the file would match as
  // well.
  EXPECT_NE(h.home.read("config.json").find("\"volume\": 0.33,"), std::string::npos);
}

TEST(OptionsVolume, PercentRoundsHalvesAwayFromZeroAndNeverGoesNegative) {
  // The result is unsigned, and converting a negative number or NaN to it is undefined in C++, so
  // those inputs must become 0 first. Halves go up: 0.125 is 12.5 % and gives 13. There is no
  // upper cap, as 1.5 gives 150.
  struct Case {
    float volume;
    std::uint32_t percent;
  } cases[] = {{0.0f, 0},
               {0.004f, 0},
               {0.005f, 1},
               {0.333f, 33},
               {0.7f, 70},
               {0.125f, 13},
               {1.0f, 100},
               {-0.2f, 0},
               {-0.004f, 0},
               {1.5f, 150},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(volume_percent(c.volume), c.percent) << c.volume;
}

TEST(OptionsSwitches, AClickOnARowFlipsItsFieldAndNoOther) {
  struct Case {
    const char* label;
    bool Config::*field;
  } cases[] = {
      {"Always on Top", &Config::always_on_top},
      {"Auto-start Focus Timer", &Config::auto_start_focus},
      {"Auto-start Break Timer", &Config::auto_start_break},
      {"Tick Sounds \u2013 Focus", &Config::tick_sound_focus},
      {"Tick Sounds \u2013 Break", &Config::tick_sound_break},
      {"Focus Round End", &Config::notify_focus_end},
      {"Break Round End", &Config::notify_break_end},
      {"Minimize to Tray", &Config::minimize_to_tray},
      {"Minimize to Tray on Close", &Config::close_to_tray},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AppHarness h;
    open_page(h, Page::Options);
    gui::Rect label = text_rect(h, c.label).value();
    // The tab row covers the bottom of the 480-point window, so a click on a label behind it would
    // not reach the switch.
    if (label.max.y > 480 - kTabRowHeight) {  // below the fold: scroll the page to its end
      // The pointer is put over the page before the wheel turns, and the label is measured again
      // afterwards because the scroll has moved it.
      h.frame({gui::event::PointerMoved{{180, 200}}, gui::event::MouseWheel{{0, -1000}, {}}});
      label = text_rect(h, c.label).value();
    }
    const Config before = h.shared.lock()->config;
    h.click(label.center());
    // Comparing whole configs, with just this one field flipped, makes the test fail if the click
    // touches any other setting.
    Config expected = before;
    expected.*c.field = !(before.*c.field);
    EXPECT_EQ(h.shared.lock()->config, expected);
  }
}

// The page's right edge is where a switched-on switch has its knob and a slider at its maximum
// its knob: both take the pointer up to the edge, beside the scroll bar's room.
TEST(PageRightEdge, SwitchesAndSlidersTakeThePointerUpToTheEdge) {
  for (float x : {338.0f - 9, 338.0f - 1}) {
    SCOPED_TRACE(x);
    Config config;
    config.always_on_top = true;
    AppHarness h(config);
    open_page(h, Page::Options);
    h.click({x, text_rect(h, "Always on Top").value().center().y});
    EXPECT_FALSE(h.shared.lock()->config.always_on_top);
  }
  // The first start is the knob's centre at its maximum, the second lies 2 points inside the
  // page's edge, beyond the track's end but still on the knob.
  for (float x : {338.0f - kSliderInset, 338.0f - 2}) {
    SCOPED_TRACE(x);
    Config config;
    config.rounds = 12;
    AppHarness h(config);
    open_page(h, Page::Timer);
    const gui::Pos2 knob = knob_below(h, "Rounds");
    ASSERT_NEAR(knob.x, kSliderX1, 0.01f);
    // Rounds run from 1 to 12, eleven steps, so 7/11 of the track is 1 + 7 = 8.
    const gui::Pos2 from{x, knob.y}, to{slider_x(7.0f / 11.0f), knob.y};
    h.frame({gui::event::PointerMoved{from}});
    h.frame({gui::event::PointerButton{from, gui::PointerButton::Primary, true, {}}});
    h.frame({gui::event::PointerMoved{to}});
    h.frame({gui::event::PointerButton{to, gui::PointerButton::Primary, false, {}}});
    EXPECT_EQ(h.shared.lock()->config.rounds, 8u);
    EXPECT_TRUE(h.shows_text("8"));
  }
}

TEST(TimerPage, PillsShowMinutesAsTimesAndRoundsAsANumber) {
  Config config;
  config.focus_min = 90;
  config.short_break_min = 30;
  config.long_break_min = 7;
  config.rounds = 12;
  AppHarness h(config);
  open_page(h, Page::Timer);
  for (const char* text : {"Focus", "Short Break", "Long Break", "Rounds", "90:00", "30:00", "7:00",
                           "12", "Reset Defaults"}) {
    EXPECT_TRUE(h.shows_text(text)) << text;
  }
  // None of the three durations is 12, so this text could only come from the rounds being
  // formatted as minutes.
  EXPECT_FALSE(h.shows_text("12:00"));
}

TEST(TimerPage, EachSliderEndsAtItsMaximum) {
  struct Case {
    const char* label;
    std::uint32_t Config::*field;
    std::uint32_t maximum;
    const char* shown;
  } cases[] = {{"Focus", &Config::focus_min, 90, "90:00"},
               {"Short Break", &Config::short_break_min, 30, "30:00"},
               {"Long Break", &Config::long_break_min, 60, "60:00"},
               {"Rounds", &Config::rounds, 12, "12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AppHarness h;
    open_page(h, Page::Timer);
    // The knob dragged past the track's end, to the window's edge.
    const gui::Pos2 knob = knob_below(h, c.label), edge{359, knob.y};
    h.frame({gui::event::PointerMoved{knob}});
    h.frame({gui::event::PointerButton{knob, gui::PointerButton::Primary, true, {}}});
    h.frame({gui::event::PointerMoved{edge}});
    h.frame({gui::event::PointerButton{edge, gui::PointerButton::Primary, false, {}}});
    EXPECT_EQ(h.shared.lock()->config.*c.field, c.maximum);
    EXPECT_TRUE(h.shows_text(c.shown));
  }
}

// By keyboard alone: Tab to a slider, then each key's value shows in the pill the user sees
// and is saved as a click's is.
TEST(TimerPage, SlidersMoveByKeysAndTheValueIsSaved) {
  // Each case starts from a fresh config, where Focus is 25. Arrows move it by 1 and page keys by
  // 5, so Page Up then Arrow Up gives 25 + 5 + 1 = 31. Home and End jump to the ends of the range,
  // whatever the value was.
  struct Case {
    const char* label;
    std::uint32_t Config::*field;
    std::vector<gui::Key> keys;
    std::uint32_t want;
    const char* shown;
    const char* saved;
  } cases[] = {
      {"Focus", &Config::focus_min, {gui::Key::ArrowRight}, 26, "26:00", "\"focus_min\": 26"},
      {"Focus",
       &Config::focus_min,
       {gui::Key::PageUp, gui::Key::ArrowUp},
       31,
       "31:00",
       "\"focus_min\": 31"},
      {"Focus", &Config::focus_min, {gui::Key::End}, 90, "90:00", "\"focus_min\": 90"},
      {"Short Break",
       &Config::short_break_min,
       {gui::Key::ArrowLeft, gui::Key::ArrowDown},
       3,
       "3:00",
       "\"short_break_min\": 3"},
      {"Long Break",
       &Config::long_break_min,
       {gui::Key::PageDown},
       10,
       "10:00",
       "\"long_break_min\": 10"},
      {"Rounds", &Config::rounds, {gui::Key::Home}, 1, "1", "\"rounds\": 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    AppHarness h;
    open_page(h, Page::Timer);
    ASSERT_TRUE(tab_to_slider(h, c.label));
    for (gui::Key k : c.keys) h.key(k);
    EXPECT_EQ(h.shared.lock()->config.*c.field, c.want);
    EXPECT_TRUE(h.shows_text(c.shown));
    EXPECT_NE(h.home.read("config.json").find(c.saved), std::string::npos);
  }
}

TEST(TimerPage, PillOutlineFollowsTheStyle) {
  // An empty ink means that the theme draws no outline around its pills.
  struct Case {
    const char* theme;
    std::optional<gui::Color32> ink;
  } cases[] = {{"Milk Foam", std::nullopt},
               {"Sunny Sketch", PENCIL_INK},
               {"Sketch Light", std::nullopt},
               {"Editorial", EDITORIAL_INK}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    Config config;
    config.theme = c.theme;
    const gui::Color32 background = to_color32(active_theme(config).background);
    AppHarness h(config);
    open_page(h, Page::Timer);
    const gui::Pos2 centre = text_rect(h, "25:00").value().center();
    bool filled = false;
    std::optional<gui::Stroke> outline;
    for (const auto& s : h.shapes) {
      const auto* r = s.as<gui::RectShape>();
      // The pill is recognised as a rectangle around the value's text that is at most 100 wide;
      // panels and cards behind it contain the same point but are wider.
      if (!r || !r->rect.contains(centre) || r->rect.width() > 100) continue;
      if (r->fill == background) filled = true;
      if (r->stroke.width > 0 && r->stroke.color != gui::Color32::kTransparent) {
        outline = r->stroke;
      }
    }
    EXPECT_TRUE(filled);
    // Must be an assertion that stops the test: the block below reads c.ink, which holds a value
    // only if both sides agree.
    ASSERT_EQ(outline.has_value(), c.ink.has_value());
    if (outline) {
      EXPECT_EQ(outline->color, *c.ink);
      EXPECT_FLOAT_EQ(outline->width, 1.3f);
    }
  }
}

TEST(TimerPage, ResetDefaultsRestoresOnlyTheDurations) {
  Config config;
  config.focus_min = 50;
  config.short_break_min = 10;
  config.long_break_min = 30;
  config.rounds = 8;
  config.always_on_top = true;
  config.auto_start_break = false;
  config.close_to_tray = true;
  config.volume = 0.45f;
  config.muted = true;
  config.theme = "Editorial";
  AppHarness h(config);
  open_page(h, Page::Timer);
  h.click(text_rect(h, "Reset Defaults").value().center());
  // The expected config keeps its own volume, theme and switches, so a reset that reached beyond
  // the durations would differ from it. The volume of 0.45, for one, would go back to 0.7.
  Config expected = config;
  reset_durations(expected);
  // Checks reset_durations itself against a fixed number; otherwise a function that did nothing
  // would agree with a button that did nothing.
  EXPECT_EQ(expected.focus_min, 25u);
  EXPECT_EQ(h.shared.lock()->config, expected);
  EXPECT_TRUE(h.shows_text("25:00"));
  EXPECT_TRUE(h.shows_text("4"));
}

// The large figures of the timer screen, left to right.
std::string shown_time(const AppHarness& h) {
  // The figures are separate text shapes, so they are gathered with their x positions, sorted by x
  // and joined, which makes the result independent of the drawing order. With no figures on screen
  // the result is empty.
  std::vector<std::pair<float, std::string>> glyphs;
  for (const auto& s : h.shapes) {
    const auto* t = s.as<gui::TextShape>();
    // The size of 54 picks out the large figures. The check for empty sections comes first because
    // the next condition reads section 0.
    if (!t || t->galley->job.sections.empty() ||
        t->galley->job.sections[0].format.font_id.size != 54.0f) {
      continue;
    }
    glyphs.emplace_back(t->pos.x, t->galley->text());
  }
  std::sort(glyphs.begin(), glyphs.end());
  std::string text;
  for (const auto& g : glyphs) text += g.second;
  return text;
}

TEST(TimerPage, ANewFocusLengthReachesTheTimerOfAnUntouchedRound) {
  AppHarness h;
  h.frame();
  ASSERT_EQ(shown_time(h), "25:00");
  h.click(testing::kSecondSlot);    // the timer screen leads to the pages through the board
  h.click(testing::tab_centre(0));  // and its Timer tab
  ASSERT_TRUE(h.app.page_open);
  ASSERT_EQ(h.app.page, Page::Timer);
  const gui::Pos2 knob = knob_below(h, "Focus");
  // Focus runs from 1 to 90, so 29/89 of the track is 1 + 29 = 30. The click lands on the track
  // away from the knob, which must jump there without a drag.
  h.click({slider_x(29.0f / 89.0f), knob.y});
  EXPECT_EQ(h.shared.lock()->config.focus_min, 30u);
  EXPECT_TRUE(h.shows_text("30:00"));
  h.click(testing::kLeftSlot);  // Back
  ASSERT_FALSE(h.app.page_open);
  // The round has not been started, so the timer takes over the new length as soon as the page
  // closes.
  EXPECT_EQ(shown_time(h), "30:00");
  EXPECT_NE(h.home.read("config.json").find("\"focus_min\": 30,"), std::string::npos);
}

}  // namespace
}  // namespace quill::ui
