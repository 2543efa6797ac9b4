#include "ui/pages/theme_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_harness.h"
#include "records/catalogue.h"
#include "records/config_json.h"
#include "records/json_value.h"
#include "ui/kit/colors.h"

namespace quill::ui {
namespace {

using testing::AppHarness;

Theme builtin(const std::string& name) {
  for (const Theme& t : builtin_themes()) {
    if (t.name == name) return t;
  }
  ADD_FAILURE() << "no built-in theme " << name;
  return {};
}

constexpr std::array<Color Theme::*, 9> kRoleMembers{
    &Theme::focus, &Theme::short_break, &Theme::long_break, &Theme::background, &Theme::surface,
    &Theme::muted, &Theme::text,        &Theme::text_dim,   &Theme::accent,
};

// The nine colours, for comparisons that leave name and style out.
std::array<Color, 9> colors_of(const Theme& t) {
  std::array<Color, 9> out;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = t.*kRoleMembers[i];
  return out;
}

std::string hex(Color c) {
  return color_to_hex(c);
}

// ---- The colour arithmetic ----

TEST(HsvColor, SectorsWrapClampAndEncode) {
  struct Case {
    float hue, saturation, brightness;
    const char* expected;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, "#ff0000"},         // pure red
      {1.0f / 3.0f, 1.0f, 1.0f, "#00ff00"},  // pure green
      {2.0f / 3.0f, 1.0f, 1.0f, "#0000ff"},  // pure blue
      {0.3f, 0.0f, 1.0f, "#ffffff"},         // white, whatever the hue
      {0.7f, 1.0f, 0.0f, "#000000"},         // black
      {0.0f, 0.0f, 0.2158605f, "#808080"},   // mid grey: linear 0.2158605 is sRGB 128
      {0.5f, 0.5f, 0.5f, "#89bcbc"},         // linear 0.25 and 0.5
      {0.75f, 1.0f, 1.0f, "#bc00ff"},        //
      {-0.25f, 1.0f, 1.0f, "#bc00ff"},       // negative hues wrap upwards
      {1.25f, 1.0f, 1.0f, "#bcff00"},        // and hues above 1 downwards
      {0.25f, 1.0f, 1.0f, "#bcff00"},        //
      {0.0f, 2.0f, 1.0f, "#ff0000"},         // saturation clamped to 1
      {0.0f, -1.0f, 1.0f, "#ffffff"},        // and to 0
      {0.0f, 0.0f, 1.5f, "#ffffff"},         // brightness above 1 saturates the channels
      {0.0f, 0.75f, 2.0f, "#ffbcbc"},        // but is not clamped: p = 2 * 0.25 = 0.5
      {0.0f, 0.75f, 1.0f, "#ff8989"},        // (clamped it would give this)
      {0.0f, 0.0f, 0.003f, "#0a0a0a"},       // the linear segment: round(3294.6 * 0.003)
  };
  for (const Case& c : cases) {
    const Color color = hsv_color(c.hue, c.saturation, c.brightness);
    EXPECT_EQ(hex(color), c.expected) << c.hue << " " << c.saturation << " " << c.brightness;
    EXPECT_EQ(color.a, 255);
  }
}

TEST(LoadColorIntoPicker, ValuesInLinearLightAndTheColourText) {
  struct Case {
    Color color;
    float hue, saturation, brightness;
  } cases[] = {
      {{255, 0, 0}, 0.0f, 1.0f, 1.0f},
      {{0, 255, 0}, 1.0f / 3.0f, 1.0f, 1.0f},
      {{0, 0, 255}, 2.0f / 3.0f, 1.0f, 1.0f},
      {{255, 255, 255}, 0.0f, 0.0f, 1.0f},
      {{0, 0, 0}, 0.0f, 0.0f, 0.0f},
      {{128, 128, 128}, 0.0f, 0.0f, 0.2158605f},
      // Red is the largest and blue above green: the hue wraps to just under 1.
      {{255, 0, 128}, 1.0f - 0.2158605f / 6.0f, 1.0f, 1.0f},
      // 10 is still on the linear segment: 10 / 3294.6.
      {{10, 0, 0}, 0.0f, 1.0f, 10.0f / 3294.6f},
  };
  for (const Case& c : cases) {
    ThemeDraft draft;
    draft.hue = draft.saturation = draft.brightness = 0.5f;
    load_color_into_picker(draft, c.color);
    EXPECT_NEAR(draft.hue, c.hue, 1e-6f) << hex(c.color);
    EXPECT_NEAR(draft.saturation, c.saturation, 1e-6f) << hex(c.color);
    EXPECT_NEAR(draft.brightness, c.brightness, 1e-6f) << hex(c.color);
    EXPECT_EQ(draft.hex_text, hex(c.color));
  }
}

TEST(LoadColorIntoPicker, EveryBuiltInColourSurvivesTheRoundTrip) {
  const std::vector<Theme> themes = builtin_themes();
  ASSERT_EQ(themes.size(), kBuiltinThemeCount);
  for (const Theme& theme : themes) {
    for (const Color Theme::*member : kRoleMembers) {
      const Color color = theme.*member;
      ThemeDraft draft;
      load_color_into_picker(draft, color);
      EXPECT_EQ(hex(hsv_color(draft.hue, draft.saturation, draft.brightness)), hex(color))
          << theme.name;
    }
  }
}

TEST(NewThemeDraft, TakesTheFirstFreeNumberedName) {
  Config config;
  Theme mine = builtin("Milk Foam");
  mine.name = "My Theme";
  config.custom_themes.push_back(mine);
  mine.name = "My Theme 2";
  config.custom_themes.push_back(mine);
  std::optional<ThemeDraft> slot;
  new_theme_draft(slot, config);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->theme.name, "My Theme 3");
  for (const Theme& preset : *slot->presets) EXPECT_EQ(preset.name, "My Theme 3");
}

// ---- The editor in frames ----

// Draws the editor on its own in a tall off-screen window (so the whole editor is in view),
// inside the content column the window gives its pages, in the draft's theme as the app does.
// `window_frame` runs one frame of the whole app for what the window shows and saves.
class EditorHarness : public test::ShownFrame {
 public:
  explicit EditorHarness(Config config = {}) : h(std::move(config)) {
    h.app.page_open = true;
    h.app.page = Page::Themes;
  }

  void open_new() {
    new_theme_draft(h.app.theme_draft, h.shared.lock()->config);
    frame();
  }
  void open_edit(const Theme& custom) {
    const std::vector<Theme> customs = h.shared.lock()->config.custom_themes;
    std::size_t position = 0;
    while (position < customs.size() && customs[position].name != custom.name) ++position;
    h.app.theme_draft = edit_theme_draft(custom, position);
    frame();
  }

  void frame(std::vector<gui::Event> events = {}) {
    const bool had_input = !events.empty();
    run_one(std::move(events));
    if (had_input && output.repaint_after && output.repaint_after->count() <= 0) run_one({});
  }
  void press(gui::Pos2 at) {
    frame({test::pointer_moved(at)});
    frame({test::pointer_pressed(at)});
  }
  void move(gui::Pos2 at) { frame({test::pointer_moved(at)}); }
  void release(gui::Pos2 at) { frame({test::pointer_released(at)}); }
  void click(gui::Pos2 at) {
    press(at);
    release(at);
  }
  void click_text(const std::string& text) { click(text_rect(text).value().center()); }
  // Focuses the field at the point, selects all of it and types `typed` over it.
  void retype_at(gui::Pos2 at, const std::string& typed) {
    click(at);
    frame({gui::event::Key{gui::Key::A, true, false, test::ctrl()}});
    frame({gui::event::Text{typed}});
  }
  // The name field, found by the text it shows.
  void retype_name(const std::string& shown, const std::string& typed) {
    retype_at(text_rect(shown).value().center(), typed);
  }
  // The hex field: 90 points wide, right after its label.
  void retype_hex(const std::string& typed) {
    const gui::Rect label = text_rect("Hex").value();
    retype_at({label.max.x + 8 + 45, label.center().y}, typed);
  }

  std::optional<gui::Rect> text_rect(const std::string& text) const {
    const gui::TextShape* t = find_text(text);
    if (t == nullptr) return std::nullopt;
    return t->galley->rect.translate(t->pos);
  }

  // The fill of the filled rectangle that contains the text (a button's).
  std::optional<gui::Color32> fill_behind(const std::string& text) const {
    const gui::Pos2 c = text_rect(text).value().center();
    std::optional<gui::Color32> fill;
    for (const auto& s : shapes) {
      if (const auto* r = s.as<gui::RectShape>(); r && r->rect.contains(c)) fill = r->fill;
    }
    return fill;
  }

  // The gradient rectangles of the slider track on the row labelled `label`, left to right.
  std::vector<gui::RectShape> track_cells(const std::string& label) const {
    const float y = text_rect(label).value().center().y;
    std::vector<gui::RectShape> cells;
    for (const auto& s : shapes) {
      const auto* r = s.as<gui::RectShape>();
      if (r && r->fill.a != 0 && r->rect.height() == 10.0f && r->rect.contains({r->rect.min.x, y}))
        cells.push_back(*r);
    }
    return cells;
  }

  ThemeDraft& draft() { return *h.app.theme_draft; }
  Config config() { return h.shared.lock()->config; }

  AppHarness h;

  // The page column of the window (x 22..338) with the page's top margin.
  static constexpr float kLeft = 22, kRight = 338;

 private:
  void run_one(std::vector<gui::Event> events) {
    gui::RawInput input;
    input.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 1200});
    time_ += 0.1;
    input.time = time_;
    input.events = std::move(events);
    show(h.ctx.run(std::move(input), [&](gui::Context& c) {
      auto state = h.shared.lock();
      const Theme theme =
          h.app.theme_draft ? h.app.theme_draft->theme : active_theme(state->config);
      c.set_visuals(theme_visuals(theme));
      apply_style_constants(c);
      gui::Ui ui = gui::Ui::root(c);
      ui.allocate_ui_at_rect(
          gui::Rect::from_min_max({kLeft, 12}, {kRight, 1200}), [&](gui::Ui& page) {
            theme_editor(page, h.app.theme_draft, h.app.gallery_family, *state, theme);
          });
    }));
  }

  double time_ = 1000;
};

TEST(ThemeEditor, AnUntouchedNewThemeFollowsTheStylePresets) {
  EditorHarness e;  // "Sky Sketch" is active by default
  e.open_new();
  ASSERT_TRUE(e.h.app.theme_draft);
  EXPECT_EQ(e.draft().theme.name, "My Theme");
  EXPECT_EQ(e.draft().theme.style, ThemeStyle::Standard);
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(builtin("Milk Foam")));
  EXPECT_TRUE(e.shows_text("Flat colours. Listed under Light because of its background."));
  // The selected style's button is filled with the accent.
  EXPECT_EQ(e.fill_behind("Light / Dark"), to_color32(builtin("Milk Foam").accent));

  e.click_text("Pencil Art");
  EXPECT_EQ(e.draft().theme.name, "My Theme");
  EXPECT_EQ(e.draft().theme.style, ThemeStyle::PencilArt);
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(builtin("Sky Sketch")));
  EXPECT_TRUE(e.shows_text("Hand-drawn look: ink outlines, hatching and a sketched timer."));
  EXPECT_EQ(e.fill_behind("Pencil Art"), to_color32(builtin("Sky Sketch").accent));

  e.click_text("Editorial");
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(default_theme_for_style(ThemeStyle::Editorial)));
  EXPECT_TRUE(e.shows_text("Editorial look: serif figures and clean ink outlines."));

  e.click_text("Light / Dark");
  EXPECT_EQ(e.draft().theme.style, ThemeStyle::Standard);
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(builtin("Milk Foam")));
}

TEST(ThemeEditor, ANameTypedFirstLeavesTheThemeFollowingThePresets) {
  // Only the look is compared with the preset: the name is the user's from the start.
  EditorHarness e;
  e.open_new();
  e.retype_name("My Theme", "Dusk");
  e.click_text("Pencil Art");
  EXPECT_EQ(e.draft().theme.name, "Dusk");
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(builtin("Sky Sketch")));
}

TEST(ThemeEditor, AChangedColourSurvivesAStyleSwitch) {
  EditorHarness e;
  e.open_new();
  e.click_text("Focus");
  e.retype_hex("#123456");
  Theme expected = builtin("Milk Foam");
  expected.focus = {0x12, 0x34, 0x56};
  ASSERT_EQ(colors_of(e.draft().theme), colors_of(expected));

  e.click_text("Pencil Art");
  EXPECT_EQ(e.draft().theme.style, ThemeStyle::PencilArt);
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(expected));
  e.click_text("Light / Dark");
  EXPECT_EQ(e.draft().theme.style, ThemeStyle::Standard);
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(expected));
}

TEST(ThemeEditor, AnEditedThemeOnlyChangesStyle) {
  Theme mine = builtin("Ink Well");
  mine.name = "Night Desk";
  Config config;
  config.custom_themes.push_back(mine);
  EditorHarness e(config);
  e.open_edit(mine);
  e.click_text("Sketch");
  EXPECT_EQ(e.draft().theme.style, ThemeStyle::Sketch);
  EXPECT_EQ(colors_of(e.draft().theme), colors_of(mine));
  EXPECT_TRUE(e.shows_text("Greyscale, with the timer drawn as a hand-sketched chart."));
}

TEST(ThemeEditor, ColourRowsOpenAndCloseThePickerAndReloadIt) {
  EditorHarness e;
  e.open_new();
  const Theme milk = builtin("Milk Foam");
  EXPECT_TRUE(e.shows_text(hex(milk.background)));
  EXPECT_FALSE(e.shows_text("Hue"));

  e.click_text("Background");
  EXPECT_EQ(e.draft().picked_role, 3);
  EXPECT_TRUE(e.shows_text("Hue"));
  EXPECT_TRUE(e.shows_text("Saturation"));
  EXPECT_TRUE(e.shows_text("Brightness"));
  EXPECT_TRUE(e.shows_text("Hex"));
  EXPECT_EQ(e.draft().hex_text, hex(milk.background));

  // Another row moves the picker there.
  e.click_text("Accent");
  EXPECT_EQ(e.draft().picked_role, 8);
  EXPECT_EQ(e.draft().hex_text, hex(milk.accent));

  // Typed text stays as typed until the open row is clicked again: that closes the picker and
  // still reloads it.
  e.retype_hex("abcdef");
  EXPECT_EQ(e.draft().hex_text, "abcdef");
  e.click_text("Accent");
  EXPECT_FALSE(e.draft().picked_role);
  EXPECT_FALSE(e.shows_text("Hue"));
  EXPECT_EQ(e.draft().hex_text, "#abcdef");
}

TEST(ThemeEditor, TheHexFieldSetsTheColourAndKeepsTheTextAsTyped) {
  EditorHarness e;
  e.open_new();
  const Theme milk = builtin("Milk Foam");
  e.click_text("Background");
  e.retype_hex("1A2B3C");

  const Color typed{0x1a, 0x2b, 0x3c};
  EXPECT_EQ(e.draft().theme.background, typed);
  EXPECT_EQ(e.draft().hex_text, "1A2B3C");
  EXPECT_TRUE(e.shows_text("1A2B3C"));
  EXPECT_TRUE(e.shows_text("#1a2b3c"));  // the row's own colour text
  ThemeDraft loaded;
  load_color_into_picker(loaded, typed);
  EXPECT_EQ(e.draft().hue, loaded.hue);
  EXPECT_EQ(e.draft().saturation, loaded.saturation);
  EXPECT_EQ(e.draft().brightness, loaded.brightness);

  // A text that does not parse changes nothing but itself.
  e.retype_hex("#12zz");
  EXPECT_EQ(e.draft().hex_text, "#12zz");
  EXPECT_EQ(e.draft().theme.background, typed);
  EXPECT_EQ(e.draft().hue, loaded.hue);
  EXPECT_EQ(e.draft().brightness, loaded.brightness);

  // At most seven characters.
  e.retype_hex("#1234567");
  EXPECT_EQ(e.draft().hex_text, "#123456");
  EXPECT_EQ(e.draft().theme.background, (Color{0x12, 0x34, 0x56}));
}

TEST(ThemeEditor, DraggingSaturationToZeroGivesAGreyOfTheBrightness) {
  EditorHarness e;
  e.open_new();
  e.click_text("Focus");
  e.retype_hex("#c04020");
  const float brightness = e.draft().brightness;
  const float hue = e.draft().hue;

  // Press on the knob, then drag past the track's left end.
  const float track_left = EditorHarness::kLeft + 78, track_right = EditorHarness::kRight - 8;
  const float y = e.text_rect("Saturation").value().center().y;
  const gui::Pos2 knob{track_left + e.draft().saturation * (track_right - track_left), y};
  e.press(knob);
  e.move({knob.x - 40, y});
  e.move({0, y});
  e.release({0, y});

  EXPECT_EQ(e.draft().saturation, 0.0f);
  EXPECT_EQ(e.draft().brightness, brightness);
  EXPECT_EQ(e.draft().hue, hue);
  const Color grey = hsv_color(0, 0, brightness);
  EXPECT_EQ(grey.r, 0xc0);  // the largest channel's level
  EXPECT_EQ(e.draft().theme.focus, grey);
  EXPECT_EQ(e.draft().hex_text, hex(grey));

  // A drag beyond the right end clamps to 1.
  e.press({track_left + 10, y});
  e.move({359, y});
  e.release({359, y});
  EXPECT_EQ(e.draft().saturation, 1.0f);
  EXPECT_EQ(e.draft().theme.focus, hsv_color(hue, 1, brightness));
}

// The picker's sliders by keys: Tab from the hex field back onto Brightness, then a hundredth a
// step, a tenth a page, the ends on Home and End; each step sets the colour and its text at
// once, in the frame of the key.
TEST(ThemeEditor, PickerSlidersMoveByKeys) {
  EditorHarness e;
  e.open_new();
  e.click_text("Focus");
  e.retype_hex("#c04020");
  const float saturation = e.draft().saturation, hue = e.draft().hue;
  const float start = e.draft().brightness;
  e.frame(test::key_tap(gui::Key::Tab, test::shift()));
  struct Step {
    gui::Key key;
    float want;
  } steps[] = {{gui::Key::ArrowLeft, start - 0.01f}, {gui::Key::PageDown, start - 0.11f},
               {gui::Key::ArrowUp, start - 0.10f},   {gui::Key::End, 1.0f},
               {gui::Key::ArrowRight, 1.0f},         {gui::Key::Home, 0.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.key));
    e.frame(test::key_tap(s.key));
    EXPECT_NEAR(e.draft().brightness, s.want, 1e-5f);
    EXPECT_EQ(e.draft().saturation, saturation);
    EXPECT_EQ(e.draft().hue, hue);
    const Color c = hsv_color(hue, saturation, e.draft().brightness);
    EXPECT_EQ(e.draft().theme.focus, c);
    EXPECT_TRUE(e.shows_text(hex(c)));
  }
}

TEST(ThemeEditor, TracksAre48CellsOfTheirGradients) {
  EditorHarness e;
  e.open_new();
  e.click_text("Focus");
  // A dark colour: brightness below 0.35.
  e.retype_hex("#401810");
  const ThemeDraft d = e.draft();
  ASSERT_LT(d.brightness, 0.35f);

  struct Track {
    const char* label;
    std::function<Color(float)> gradient;
  } tracks[] = {
      {"Hue", [](float t) { return hsv_color(t, 1, 1); }},
      // Never darker than brightness 0.35.
      {"Saturation", [&](float t) { return hsv_color(d.hue, t, 0.35f); }},
      {"Brightness", [&](float t) { return hsv_color(d.hue, d.saturation, t); }},
  };
  const float left = EditorHarness::kLeft + 78, width = EditorHarness::kRight - 8 - left;
  for (const Track& track : tracks) {
    const std::vector<gui::RectShape> cells = e.track_cells(track.label);
    ASSERT_EQ(cells.size(), 48u) << track.label;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const float t = (static_cast<float>(i) + 0.5f) / 48;
      EXPECT_EQ(cells[i].fill, to_color32(track.gradient(t))) << track.label << " " << i;
      EXPECT_NEAR(cells[i].rect.min.x, left + static_cast<float>(i) * width / 48, 1e-3f);
      EXPECT_NEAR(cells[i].rect.max.x, left + static_cast<float>(i + 1) * width / 48 + 0.5f, 1e-3f);
    }
  }
}

TEST(ThemeEditor, SaveRefusesAnEmptyOrTakenName) {
  EditorHarness e;
  e.open_new();
  e.retype_name("My Theme", "  Ink Well  ");
  e.click_text("Save Theme");
  ASSERT_TRUE(e.h.app.theme_draft);
  EXPECT_EQ(e.draft().error, "A theme named \xE2\x80\x9CInk Well\xE2\x80\x9D already exists.");
  EXPECT_TRUE(e.shows_text("A theme named \xE2\x80\x9CInk Well\xE2\x80\x9D already exists."));
  EXPECT_EQ(e.draft().theme.name, "  Ink Well  ");  // the field keeps what was typed

  e.retype_name("  Ink Well  ", "   ");
  e.click_text("Save Theme");
  ASSERT_TRUE(e.h.app.theme_draft);
  EXPECT_EQ(e.draft().error, "Give the theme a name.");
  EXPECT_TRUE(e.shows_text("Give the theme a name."));
  EXPECT_TRUE(e.config().custom_themes.empty());
  EXPECT_EQ(e.config().theme, "Sky Sketch");
}

TEST(ThemeEditor, SavingANewThemeStoresItActiveAndWritesTheConfig) {
  EditorHarness e;
  e.open_new();
  e.retype_name("My Theme", " Quiet Study ");
  e.click_text("Save Theme");
  EXPECT_FALSE(e.h.app.theme_draft);
  EXPECT_EQ(e.h.app.gallery_family, ThemeCategory::Light);  // Milk Foam's colours

  e.h.frame();  // the app's frame saves what changed
  auto parsed = json::parse(e.h.home.read("config.json"));
  ASSERT_TRUE(parsed);
  Config saved;
  ASSERT_FALSE(read_config(*parsed, saved));
  EXPECT_EQ(saved.theme, "Quiet Study");
  ASSERT_EQ(saved.custom_themes.size(), 1u);
  EXPECT_EQ(saved.custom_themes[0].name, "Quiet Study");
  EXPECT_EQ(saved.custom_themes[0].style, ThemeStyle::Standard);
  EXPECT_EQ(colors_of(saved.custom_themes[0]), colors_of(builtin("Milk Foam")));
}

TEST(ThemeEditor, CancelDropsTheDraftAndOpensTheActiveFamily) {
  EditorHarness e;
  e.open_new();
  e.click_text("Pencil Art");
  e.click_text("Cancel");
  EXPECT_FALSE(e.h.app.theme_draft);
  EXPECT_EQ(e.h.app.gallery_family, ThemeCategory::PencilArt);  // Sky Sketch stays active
  EXPECT_TRUE(e.config().custom_themes.empty());
  EXPECT_EQ(e.config().theme, "Sky Sketch");
}

struct ThreeCustoms {
  ThreeCustoms() {
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
      Theme t = builtin("Ink Well");
      t.name = name;
      config.custom_themes.push_back(t);
    }
  }
  std::vector<std::string> names(const Config& c) const {
    std::vector<std::string> out;
    for (const Theme& t : c.custom_themes) out.push_back(t.name);
    return out;
  }
  Config config;
};

TEST(ThemeEditor, SavingAnEditedThemeKeepsItsPlace) {
  ThreeCustoms customs;
  EditorHarness e(customs.config);
  e.open_edit(customs.config.custom_themes[1]);
  e.click_text("Surface");
  e.retype_hex("#ffeedd");
  e.click_text("Save Theme");
  EXPECT_FALSE(e.h.app.theme_draft);
  const Config c = e.config();
  EXPECT_EQ(customs.names(c), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(c.custom_themes[1].surface, (Color{0xff, 0xee, 0xdd}));
  EXPECT_EQ(c.custom_themes[0].surface, builtin("Ink Well").surface);
  EXPECT_EQ(c.theme, "Beta");
  EXPECT_EQ(e.h.app.gallery_family, ThemeCategory::Dark);

  // A new name for it: still in its place.
  e.open_edit(c.custom_themes[1]);
  e.retype_name("Beta", "Bravo");
  e.click_text("Save Theme");
  EXPECT_EQ(customs.names(e.config()), (std::vector<std::string>{"Alpha", "Bravo", "Gamma"}));
  EXPECT_EQ(e.config().theme, "Bravo");
}

TEST(ThemeEditor, RenamingOntoAnotherCustomThemeFails) {
  ThreeCustoms customs;
  EditorHarness e(customs.config);
  e.open_edit(customs.config.custom_themes[1]);
  e.retype_name("Beta", "Gamma");
  e.click_text("Save Theme");
  ASSERT_TRUE(e.h.app.theme_draft);
  EXPECT_EQ(e.draft().error, "A theme named \xE2\x80\x9CGamma\xE2\x80\x9D already exists.");
  EXPECT_EQ(customs.names(e.config()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(e.config().theme, "Sky Sketch");
}

// The fill of the rectangle over the whole window: the window's background.
std::optional<gui::Color32> window_fill(const AppHarness& h) {
  for (const auto& s : h.shapes) {
    if (const auto* r = s.as<gui::RectShape>();
        r && r->rect == gui::Rect::from_min_size({0, 0}, {360, 480})) {
      return r->fill;
    }
  }
  return std::nullopt;
}

TEST(ThemeEditor, TheWindowIsDrawnInTheDraftsColours) {
  EditorHarness e;
  e.h.frame();
  EXPECT_EQ(window_fill(e.h), to_color32(builtin("Sky Sketch").background));
  e.open_new();
  e.h.frame();
  EXPECT_EQ(window_fill(e.h), to_color32(builtin("Milk Foam").background));

  e.click_text("Background");
  e.retype_hex("#102030");
  e.h.frame();
  EXPECT_EQ(window_fill(e.h), gui::Color32::from_rgb(0x10, 0x20, 0x30));
  // The editor itself is drawn with it too: the field's fill is the background.
  EXPECT_EQ(e.fill_behind("My Theme"), gui::Color32::from_rgb(0x10, 0x20, 0x30));

  e.click_text("Cancel");
  e.h.frame();
  EXPECT_EQ(window_fill(e.h), to_color32(builtin("Sky Sketch").background));
}

TEST(CapturePages, EditorAndColorsOpenANewDraft) {
  for (const char* page : {"editor", "colors"}) {
    AppHarness h;
    open_capture_page(
        h.app, *h.shared.lock(), page, [](const char*) { return std::nullopt; },
        testing::test_today());
    EXPECT_TRUE(h.app.page_open);
    EXPECT_EQ(h.app.page, Page::Themes);
    ASSERT_TRUE(h.app.theme_draft) << page;
    const ThemeDraft& d = *h.app.theme_draft;
    EXPECT_EQ(d.theme.name, "My Theme");
    EXPECT_EQ(colors_of(d.theme), colors_of(builtin("Milk Foam")));
    if (std::string(page) == "editor") {
      EXPECT_FALSE(d.picked_role);
      EXPECT_EQ(d.hex_text, "");
    } else {
      EXPECT_EQ(d.picked_role, 0);
      EXPECT_EQ(d.hex_text, hex(d.theme.focus));
      ThemeDraft loaded;
      load_color_into_picker(loaded, d.theme.focus);
      EXPECT_EQ(d.hue, loaded.hue);
      EXPECT_EQ(d.saturation, loaded.saturation);
      EXPECT_EQ(d.brightness, loaded.brightness);
    }
  }
}

}  // namespace
}  // namespace quill::ui
