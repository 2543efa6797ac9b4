#include "ui/pages/theme_gallery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_harness.h"
#include "records/catalogue.h"
#include "records/config_json.h"
#include "records/json_value.h"
#include "ui/kit/colors.h"
#include "ui/window.h"

namespace quill::ui {
namespace {

using testing::AppHarness;

// The page body lies between the title bar and the tab row.
constexpr float kContentTop = kTitleBarHeight;
constexpr float kContentBottom = 480 - kTabRowHeight;
constexpr float kFamilyCardHeight = 66;
constexpr float kThemeCardHeight = 40;
const std::string kDot = "  \u00B7  ";

Theme custom(const std::string& name, ThemeStyle style) {
  Theme t = default_theme_for_style(style);
  t.name = name;
  t.focus = {1, 2, 3};  // never equal to a built-in
  return t;
}

std::vector<std::string> names(const std::vector<std::pair<std::size_t, Theme>>& members) {
  std::vector<std::string> out;
  for (const auto& [index, theme] : members) out.push_back(theme.name);
  return out;
}

std::vector<std::string> names(const std::vector<Theme>& themes) {
  std::vector<std::string> out;
  for (const auto& theme : themes) out.push_back(theme.name);
  return out;
}

AppHarness& open_themes(AppHarness& h) {
  h.app.page_open = true;
  h.app.page = Page::Themes;
  h.frame();
  return h;
}

std::vector<gui::Rect> text_rects(const AppHarness& h, const std::string& text) {
  std::vector<gui::Rect> out;
  for (const auto& s : h.shapes) {
    if (const auto* t = s.as<gui::TextShape>(); t && t->galley->text() == text) {
      out.push_back(t->galley->rect.translate(t->pos));
    }
  }
  return out;
}

// Scrolls the page when the text's `nth` occurrence lies outside the view; returns where it is.
gui::Rect reveal(AppHarness& h, const std::string& text, std::size_t nth = 0) {
  gui::Rect r = text_rects(h, text).at(nth);
  if (r.max.y > kContentBottom - 8 || r.min.y < kContentTop + 8) {
    h.frame({gui::event::PointerMoved{{180, 240}},
             gui::event::MouseWheel{{0, 240 - r.center().y}, {}}});
    r = text_rects(h, text).at(nth);
  }
  EXPECT_GT(r.min.y, kContentTop);
  EXPECT_LT(r.max.y, kContentBottom);
  return r;
}

// The card (a rectangle of the given height) that holds the point.
std::optional<gui::RectShape> card_at(const AppHarness& h, gui::Pos2 p, float height) {
  for (const auto& s : h.shapes) {
    const auto* r = s.as<gui::RectShape>();
    if (r && r->rect.height() == height && r->rect.contains(p)) return *r;
  }
  return std::nullopt;
}

gui::RectShape family_card(AppHarness& h, const std::string& label) {
  return card_at(h, reveal(h, label).center(), kFamilyCardHeight).value();
}

gui::RectShape theme_card(AppHarness& h, const std::string& name, std::size_t nth = 0) {
  return card_at(h, reveal(h, name, nth).center(), kThemeCardHeight).value();
}

// Where a theme card's Delete and Edit buttons sit.
gui::Pos2 trash_of(const gui::RectShape& card) {
  return {card.rect.max.x - 82, card.rect.center().y};
}
gui::Pos2 pencil_of(const gui::RectShape& card) {
  return {card.rect.max.x - 110, card.rect.center().y};
}

void hover_until_tooltip(AppHarness& h, gui::Pos2 at) {
  h.frame({gui::event::PointerMoved{at}});
  for (int i = 0; i < 10; ++i) h.frame();  // past the tooltip's delay
}

Config read_back(const AppHarness& h) {
  auto value = json::parse(h.home.read("config.json"));
  Config config;
  EXPECT_TRUE(value.ok());
  if (value.ok()) {
    EXPECT_EQ(read_config(*value, config), std::nullopt);
  }
  return config;
}

gui::Stroke accent_outline(const Theme& current) {
  return gui::Stroke(2.0f, to_color32(current.accent));
}
gui::Stroke plain_outline(const Theme& current) {
  return gui::Stroke(1.0f, mix_color(current.surface, current.muted, 0.5f));
}
Theme builtin(const std::string& name) {
  for (const Theme& t : builtin_themes()) {
    if (t.name == name) return t;
  }
  ADD_FAILURE() << name;
  return {};
}

// ---- The pure parts

TEST(ThemesInCategory, TheBuiltInCatalogueSplitsIntoTheFiveFamiliesInCatalogueOrder) {
  const std::vector<Theme> catalogue = builtin_themes();
  struct Case {
    ThemeCategory family;
    std::vector<std::string> members;
  } cases[] = {
      {ThemeCategory::Light,
       {"Milk Foam", "Old Parchment", "Sunlit Sand", "Clean Sheet", "Morning Fog"}},
      {ThemeCategory::Dark, {"Ink Well", "Plum Twilight", "Abyss Blue"}},
      {ThemeCategory::PencilArt,
       {"Sunny Sketch", "Sky Sketch", "Lilac Sketch", "Blossom Sketch", "Kraft Sketch",
        "Plum Sketch", "Teal Sketch"}},
      {ThemeCategory::Sketch,
       {"Sketch Light", "Sketch Blue Dark", "Sketch Gold", "Sketch Red", "Sketch Violet Dark",
        "Sketch Riso"}},
      {ThemeCategory::Editorial,
       {"Editorial", "Editorial Warm", "Editorial White", "Editorial Sage", "Editorial Lavender"}},
  };
  std::size_t total = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(theme_category_label(c.family)));
    const auto members = themes_in_category(catalogue, c.family);
    EXPECT_EQ(names(members), c.members);
    for (const auto& [index, theme] : members) {
      ASSERT_LT(index, catalogue.size());
      EXPECT_EQ(catalogue[index].name, theme.name);
    }
    total += members.size();
  }
  EXPECT_EQ(total, kBuiltinThemeCount);
}

TEST(ThemesInCategory, CustomThemesJoinTheirFamilyAfterTheBuiltInsWithTheirCatalogueIndex) {
  Config config;
  Theme boundary = custom("Halfway", ThemeStyle::Standard);
  boundary.background = {0, 204, 68};  // luminance exactly 0.5: Light
  Theme darker = boundary;
  darker.name = "Just Below";
  darker.background = {0, 204, 67};
  config.custom_themes = {custom("Mine", ThemeStyle::Sketch), boundary, darker};
  const std::vector<Theme> catalogue = all_themes(config);

  const auto light = themes_in_category(catalogue, ThemeCategory::Light);
  ASSERT_EQ(light.size(), 6u);
  EXPECT_EQ(light.back().first, kBuiltinThemeCount + 1);
  EXPECT_EQ(light.back().second.name, "Halfway");
  const auto dark = themes_in_category(catalogue, ThemeCategory::Dark);
  ASSERT_EQ(dark.size(), 4u);
  EXPECT_EQ(dark.back().first, kBuiltinThemeCount + 2);
  const auto sketch = themes_in_category(catalogue, ThemeCategory::Sketch);
  EXPECT_EQ(sketch.back().first, kBuiltinThemeCount);
  EXPECT_TRUE(theme_equal(sketch.back().second, config.custom_themes[0]));

  // A family with no members gives an empty list.
  EXPECT_TRUE(
      themes_in_category({custom("Only", ThemeStyle::Editorial)}, ThemeCategory::Dark).empty());
  EXPECT_TRUE(themes_in_category({}, ThemeCategory::Light).empty());
}

TEST(RemoveThemeNamed, RemovesEveryExactMatchAndKeepsTheOrderOfTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string name;
    std::vector<std::string> after;
  } cases[] = {
      {"one in the middle", {"A", "Mine", "B"}, "Mine", {"A", "B"}},
      {"every copy", {"Mine", "A", "Mine", "B", "Mine"}, "Mine", {"A", "B"}},
      {"case counts", {"mine", "Mine", "MINE"}, "Mine", {"mine", "MINE"}},
      {"spaces count", {"Mine ", " Mine", "Mine"}, "Mine", {"Mine ", " Mine"}},
      {"no match", {"A", "B"}, "C", {"A", "B"}},
      {"empty list", {}, "A", {}},
      {"all", {"A", "A"}, "A", {}},
      {"bytes, not normalised text",
       {"Ros\xC3\xA9", "Rose\xCC\x81"},
       "Ros\xC3\xA9",
       {"Rose\xCC\x81"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Theme> themes;
    for (const auto& n : c.before) themes.push_back(custom(n, ThemeStyle::Standard));
    remove_theme_named(themes, c.name);
    EXPECT_EQ(names(themes), c.after);
  }
}

// ---- Whole frames

TEST(ThemeGallery, FamilyCardsComeInDisplayOrderWithTheirCountLinesAndOutlines) {
  AppHarness h;
  open_themes(h);
  const Theme current = builtin("Sky Sketch");
  EXPECT_TRUE(h.shows_text("+  New Theme"));

  const char* order[] = {"Pencil Art", "Editorial", "Sketch", "Light", "Dark"};
  float last_y = 0;
  for (const char* label : order) {
    SCOPED_TRACE(label);
    const auto rects = text_rects(h, label);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_GT(rects[0].min.y, last_y);
    last_y = rects[0].min.y;
  }
  EXPECT_TRUE(h.shows_text("7 themes" + kDot + "Sky Sketch selected"));
  for (const char* line : {"5 themes", "6 themes", "3 themes"}) EXPECT_TRUE(h.shows_text(line));
  EXPECT_EQ(text_rects(h, "5 themes").size(), 2u);  // Editorial and Light
  EXPECT_FALSE(h.shows_text("7 themes"));

  // The family of the active theme shows that theme, outlined in the accent; the others their
  // first member, outlined in its style's ink or faintly.
  struct Card {
    const char* label;
    const char* shown;
    gui::Stroke outline;
  } cards[] = {
      {"Pencil Art", "Sky Sketch", accent_outline(current)},
      {"Editorial", "Editorial", gui::Stroke(1.5f, EDITORIAL_INK)},
      {"Sketch", "Sketch Light", plain_outline(current)},
      {"Light", "Milk Foam", plain_outline(current)},
      {"Dark", "Ink Well", plain_outline(current)},
  };
  for (const auto& c : cards) {
    SCOPED_TRACE(c.label);
    const gui::RectShape card = family_card(h, c.label);
    EXPECT_EQ(card.fill, to_color32(builtin(c.shown).background));
    EXPECT_EQ(card.stroke, c.outline);
  }
  // No theme cards while every family is closed.
  EXPECT_FALSE(h.shows_text("Sunny Sketch"));
  EXPECT_FALSE(h.shows_text("Milk Foam"));
}

TEST(ThemeGallery, AFamilyCardOpensAndClosesItsFamilyAndTheOpenFamilyOutlivesThePage) {
  AppHarness h;
  open_themes(h);
  h.click(reveal(h, "Dark").center());
  EXPECT_EQ(h.app.gallery_family, ThemeCategory::Dark);
  for (const char* name : {"Ink Well", "Plum Twilight", "Abyss Blue"}) {
    EXPECT_TRUE(h.shows_text(name)) << name;
  }
  EXPECT_FALSE(h.shows_text("Milk Foam"));
  // The theme cards follow their family's card.
  EXPECT_GT(text_rects(h, "Ink Well").at(0).min.y, text_rects(h, "Dark").at(0).max.y);

  // Another family's card switches the open family.
  h.click(reveal(h, "Light").center());
  EXPECT_EQ(h.app.gallery_family, ThemeCategory::Light);
  EXPECT_TRUE(h.shows_text("Milk Foam"));
  EXPECT_FALSE(h.shows_text("Ink Well"));

  // Away to another page and back: still open.
  h.click(testing::tab_centre(0));
  h.click(testing::tab_centre(2));
  EXPECT_TRUE(h.shows_text("Milk Foam"));

  // The open family's card closes it.
  h.click(reveal(h, "Light").center());
  EXPECT_EQ(h.app.gallery_family, std::nullopt);
  EXPECT_FALSE(h.shows_text("Milk Foam"));
  EXPECT_FALSE(h.home.exists("config.json"));  // opening and closing is not a setting
}

// The window delivers a click as a move, a press and a release in frames of their own.
TEST(ThemeGallery, ACardTakesAClickWhosePressAndReleaseArriveInSeparateFrames) {
  AppHarness h;
  open_themes(h);
  const gui::Pos2 at = reveal(h, "Pencil Art").center();
  h.frame({gui::event::PointerMoved{at}});
  h.frame({gui::event::PointerButton{at, gui::PointerButton::Primary, true, {}}});
  h.frame({gui::event::PointerButton{at, gui::PointerButton::Primary, false, {}}});
  EXPECT_EQ(h.app.gallery_family, ThemeCategory::PencilArt);
  EXPECT_TRUE(h.shows_text("Sky Sketch"));
}

TEST(ThemeGallery, AThemeCardMakesItsThemeActiveAndConfigIsSavedOnce) {
  AppHarness h;
  open_themes(h);
  h.click(reveal(h, "Pencil Art").center());
  EXPECT_EQ(theme_card(h, "Sky Sketch").stroke, accent_outline(builtin("Sky Sketch")));
  EXPECT_EQ(theme_card(h, "Lilac Sketch").stroke, gui::Stroke(1.5f, PENCIL_INK));

  h.click(theme_card(h, "Lilac Sketch").rect.center());
  EXPECT_EQ(h.shared.lock()->config.theme, "Lilac Sketch");
  // The window is drawn in it at once, and the cards follow.
  ASSERT_TRUE(h.app.applied_theme);
  EXPECT_EQ(h.app.applied_theme->name, "Lilac Sketch");
  const Theme lilac = builtin("Lilac Sketch");
  EXPECT_EQ(theme_card(h, "Lilac Sketch").stroke, accent_outline(lilac));
  EXPECT_EQ(theme_card(h, "Sky Sketch").stroke, gui::Stroke(1.5f, PENCIL_INK));
  EXPECT_TRUE(h.shows_text("7 themes" + kDot + "Lilac Sketch selected"));

  ASSERT_TRUE(h.home.exists("config.json"));
  EXPECT_EQ(read_back(h).theme, "Lilac Sketch");
  std::filesystem::remove(h.home.file("config.json"));
  h.frame();
  h.frame();
  EXPECT_FALSE(h.home.exists("config.json"));
}

TEST(ThemeGallery, OnlyCustomThemesCarryEditAndDelete) {
  Config config;
  config.custom_themes = {custom("Mine", ThemeStyle::Editorial)};
  AppHarness h(config);
  open_themes(h);
  h.click(reveal(h, "Editorial").center());

  hover_until_tooltip(h, trash_of(theme_card(h, "Mine")));
  EXPECT_TRUE(h.shows_text("Delete theme"));
  hover_until_tooltip(h, pencil_of(theme_card(h, "Mine")));
  EXPECT_TRUE(h.shows_text("Edit theme"));

  for (const char* name : {"Editorial", "Editorial Sage"}) {
    SCOPED_TRACE(name);
    // The family card bears the label "Editorial" too; the theme card is the second text.
    const std::size_t nth = std::string(name) == "Editorial" ? 1 : 0;
    const gui::RectShape card = theme_card(h, name, nth);
    hover_until_tooltip(h, trash_of(card));
    EXPECT_FALSE(h.shows_text("Delete theme"));
    hover_until_tooltip(h, pencil_of(card));
    EXPECT_FALSE(h.shows_text("Edit theme"));
    // Where a custom card has its Edit button, a built-in card is just the card.
    h.click(pencil_of(theme_card(h, name, nth)));
    EXPECT_FALSE(h.app.theme_draft.has_value());
    EXPECT_EQ(h.shared.lock()->config.theme, name);
  }
}

// Enter on "+ New Theme" opens the editor with the keyboard in the name field (its ring there,
// not on the label above it), and typing goes on after the suggested name.
TEST(ThemeGallery, NewThemeByEnterPutsTheKeyboardInTheNameField) {
  AppHarness h;
  open_themes(h);
  ASSERT_TRUE(h.tab_to_text("+  New Theme"));
  h.key(gui::Key::Enter);
  ASSERT_TRUE(h.app.theme_draft.has_value());
  ASSERT_TRUE(h.ctx.text_field_focused());
  const auto rings = h.focus_rings();
  ASSERT_EQ(rings.size(), 1u);
  const gui::Rect label = h.text_box("Name");
  EXPECT_GT(rings[0].min.y, label.max.y - 4);
  EXPECT_GT(rings[0].width(), 250);
  h.type("!");
  EXPECT_EQ(h.app.theme_draft->theme.name, "My Theme!");
}

// The editor opened by Enter is drawn in the next frame; keys that arrive with that frame,
// Space among them, are the name field's, in order.
TEST(ThemeGallery, KeysTypedRightAfterEnterOnNewThemeReachTheNameField) {
  AppHarness h;
  open_themes(h);
  ASSERT_TRUE(h.tab_to_text("+  New Theme"));
  h.lone_frame(test::key_tap(gui::Key::Enter));
  ASSERT_TRUE(h.app.theme_draft.has_value());
  h.frame({gui::event::Text{"Lo"}, gui::event::Key{gui::Key::Space, true, false, {}},
           gui::event::Text{" "}, gui::event::Key{gui::Key::Space, false, false, {}},
           gui::event::Text{"x"}});
  EXPECT_EQ(h.app.theme_draft->theme.name, "My ThemeLo x");
}

// Tab goes along a custom card as it is drawn: the card, the pencil, then the trash.
TEST(ThemeGallery, TabTakesACustomCardsButtonsLeftToRight) {
  Config config;
  config.custom_themes = {custom("Mine", ThemeStyle::Editorial)};
  AppHarness h(config);
  open_themes(h);
  h.click(reveal(h, "Editorial").center());
  const gui::Pos2 pencil = pencil_of(theme_card(h, "Mine"));
  const gui::Pos2 trash = trash_of(theme_card(h, "Mine"));
  // The ring of a small button (the card's own ring holds both).
  auto small_ring_at = [&]() -> std::optional<gui::Pos2> {
    const auto rings = h.focus_rings();
    if (rings.size() != 1 || rings[0].width() > 60) return std::nullopt;
    return rings[0].center();
  };
  std::vector<gui::Pos2> stops;
  for (int i = 0; i < 40 && stops.size() < 2; ++i) {
    h.key(gui::Key::Tab);
    // Only the custom card has buttons there (Tab scrolls the page, so y moves).
    if (auto at = small_ring_at();
        at && (std::abs(at->x - pencil.x) < 1 || std::abs(at->x - trash.x) < 1)) {
      stops.push_back(*at);
    }
  }
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_NEAR(stops[0].x, pencil.x, 1);
  EXPECT_NEAR(stops[1].x, trash.x, 1);
}

TEST(ThemeGallery, DeleteRemovesEveryCustomThemeOfThatNameAndTheActiveOneFallsBackToSkySketch) {
  Config config;
  config.custom_themes = {custom("Mine", ThemeStyle::Editorial),
                          custom("Other", ThemeStyle::Editorial),
                          custom("Mine", ThemeStyle::Sketch)};
  config.theme = "Mine";
  AppHarness h(config);
  open_themes(h);
  h.click(reveal(h, "Editorial").center());

  h.click(trash_of(theme_card(h, "Mine")));
  {
    auto s = h.shared.lock();
    EXPECT_EQ(names(s->config.custom_themes), std::vector<std::string>{"Other"});
    EXPECT_EQ(s->config.theme, "Sky Sketch");
  }
  EXPECT_FALSE(h.shows_text("Mine"));
  EXPECT_TRUE(h.shows_text("Other"));
  EXPECT_TRUE(h.shows_text("7 themes" + kDot + "Sky Sketch selected"));
  const Config saved = read_back(h);
  EXPECT_EQ(names(saved.custom_themes), std::vector<std::string>{"Other"});
  EXPECT_EQ(saved.theme, "Sky Sketch");

  // Deleting a theme that is not the active one leaves the active one alone.
  h.click(reveal(h, "Pencil Art").center());
  h.click(theme_card(h, "Kraft Sketch").rect.center());
  h.click(reveal(h, "Editorial").center());
  h.click(trash_of(theme_card(h, "Other")));
  EXPECT_TRUE(h.shared.lock()->config.custom_themes.empty());
  EXPECT_EQ(h.shared.lock()->config.theme, "Kraft Sketch");
  EXPECT_TRUE(read_back(h).custom_themes.empty());
}

TEST(ThemeGallery, ACustomThemeBearingABuiltInNameIsListedClickableAndOutlinedWithIt) {
  Config config;
  Theme twin = custom("Milk Foam", ThemeStyle::Standard);
  twin.background = {0xfa, 0xfa, 0xf0};
  config.custom_themes = {twin};
  config.theme = "Clean Sheet";
  AppHarness h(config);
  open_themes(h);
  h.click(reveal(h, "Light").center());
  ASSERT_EQ(text_rects(h, "Milk Foam").size(), 2u);
  const gui::RectShape card = theme_card(h, "Milk Foam", 1);
  EXPECT_EQ(card.fill, to_color32(twin.background));

  h.click(card.rect.center());
  EXPECT_EQ(h.shared.lock()->config.theme, "Milk Foam");
  EXPECT_FALSE(h.app.theme_draft.has_value());
  const Theme current = builtin("Milk Foam");  // the name picks the built-in
  EXPECT_EQ(h.app.applied_theme->background, current.background);
  EXPECT_EQ(theme_card(h, "Milk Foam", 0).stroke, accent_outline(current));
  EXPECT_EQ(theme_card(h, "Milk Foam", 1).stroke, accent_outline(current));
}

// The first text that starts with `prefix`, where it stands.
std::optional<std::pair<std::string, gui::Rect>> text_starting(const AppHarness& h,
                                                               const std::string& prefix) {
  for (const auto& s : h.shapes) {
    if (const auto* t = s.as<gui::TextShape>(); t && t->galley->text().starts_with(prefix)) {
      return std::pair{t->galley->text(), t->galley->rect.translate(t->pos)};
    }
  }
  return std::nullopt;
}

// A long name is cut with an ellipsis before the swatches and the Edit and Delete buttons, on
// its own card and in its family's count line.
TEST(ThemeGallery, ALongThemeNameIsCutBeforeTheButtonsAndSwatches) {
  const std::string ellipsis = "\u2026";
  const std::string name = "The Quiet Hours Before Dawn In Late November";
  Config config;
  config.custom_themes = {custom(name, ThemeStyle::Editorial)};
  config.theme = name;
  AppHarness h(config);
  open_themes(h);
  h.click(reveal(h, "Editorial").center());

  const struct {
    std::string prefix;
    float card_height;
    float room_ends_from_right;  // the left edge of the first thing right of the text
  } cases[] = {
      {"6 themes" + kDot + "The Quiet", kFamilyCardHeight, 78 + 5},
      {"The Quiet", kThemeCardHeight, 110 + 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const auto found = text_starting(h, c.prefix);
    ASSERT_TRUE(found);
    const auto& [text, rect] = *found;
    EXPECT_TRUE(text.ends_with(ellipsis)) << text;
    EXPECT_GT(text.size(), c.prefix.size() + ellipsis.size());
    const std::optional<gui::RectShape> card = card_at(h, rect.center(), c.card_height);
    ASSERT_TRUE(card);
    EXPECT_LT(rect.max.x, card->rect.max.x - c.room_ends_from_right);
  }
}

// However long the active theme's name, its family's count line, cut or not, keeps 8 points
// clear of the leftmost swatch (5 wide around its centre 78 from the card's right edge).
TEST(ThemeGallery, AFamilyCountLineKeepsItsGapBeforeTheSwatches) {
  const std::string names[] = {
      "Dusk",
      "Evening Reading Room",
      "Evening Reading Room By The Sea",
      "Evening Reading Room By The Sea At Low Tide",
      "Evening Reading Room By The Sea At Low Tide, With Rain On The Glass",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Config config;
    config.custom_themes = {custom(name, ThemeStyle::Editorial)};
    config.theme = name;
    AppHarness h(config);
    open_themes(h);
    const auto found = text_starting(h, "6 themes" + kDot);
    ASSERT_TRUE(found);
    const gui::Rect line = found->second;
    const std::optional<gui::RectShape> card = card_at(h, line.center(), kFamilyCardHeight);
    ASSERT_TRUE(card);
    EXPECT_LE(line.max.x, card->rect.max.x - 78 - 5 - 8) << found->first;
  }
}

TEST(ThemeGallery, EditOpensADraftOfTheCustomThemeUnderItsStoredName) {
  Config config;
  const Theme mine = custom("Mine", ThemeStyle::Editorial);
  config.custom_themes = {mine};
  AppHarness h(config);
  open_themes(h);
  h.click(reveal(h, "Editorial").center());
  h.click(pencil_of(theme_card(h, "Mine")));

  ASSERT_TRUE(h.app.theme_draft.has_value());
  EXPECT_EQ(h.app.theme_draft->stored_name, "Mine");
  EXPECT_TRUE(theme_equal(h.app.theme_draft->theme, mine));
  EXPECT_FALSE(h.app.theme_draft->presets.has_value());
  EXPECT_TRUE(h.shows_text("Edit Theme"));
  EXPECT_FALSE(h.shows_text("+  New Theme"));              // the editor takes the gallery's place
  EXPECT_EQ(h.shared.lock()->config.theme, "Sky Sketch");  // not a click on the card
}

TEST(ThemeGallery, EditTakesTheCardsOwnThemeWhenTwoCustomThemesShareAName) {
  Config config;
  Theme first = custom("Mine", ThemeStyle::Editorial);
  Theme second = first;
  first.background = {0xf0, 0xe0, 0xd0};
  second.background = {0xd0, 0xe0, 0xf0};
  config.custom_themes = {first, second};
  for (std::size_t nth : {0u, 1u}) {
    SCOPED_TRACE(nth);
    AppHarness h(config);
    open_themes(h);
    h.click(reveal(h, "Editorial").center());
    h.click(pencil_of(theme_card(h, "Mine", nth)));
    ASSERT_TRUE(h.app.theme_draft.has_value());
    EXPECT_EQ(h.app.theme_draft->theme.background, config.custom_themes[nth].background);
    // Saved unchanged, it replaces itself: neither theme takes the other's colours.
    // Scrolled to the button first; the click goes to the settled page.
    reveal(h, "Save Theme");
    h.frame();
    h.click(reveal(h, "Save Theme").center());
    EXPECT_FALSE(h.app.theme_draft.has_value());
    const std::vector<Theme> saved = h.shared.lock()->config.custom_themes;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].background, first.background);
    EXPECT_EQ(saved[1].background, second.background);
  }
}

TEST(ThemeGallery, NewThemeOpensANewDraftAndLeavingThePageDropsIt) {
  struct Case {
    const char* way_out;
    gui::Pos2 at;
    bool page_open_after;
  } cases[] = {
      {"another tab", testing::tab_centre(0), true},
      {"the Themes tab itself", testing::tab_centre(2), true},
      {"Back", testing::kLeftSlot, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way_out);
    AppHarness h;
    open_themes(h);
    h.click(reveal(h, "+  New Theme").center());
    ASSERT_TRUE(h.app.theme_draft.has_value());
    EXPECT_EQ(h.app.theme_draft->stored_name, std::nullopt);
    EXPECT_EQ(h.app.theme_draft->theme.name, "My Theme");
    EXPECT_TRUE(h.shows_text("New Theme"));
    EXPECT_FALSE(h.shows_text("+  New Theme"));

    h.click(c.at);
    EXPECT_FALSE(h.app.theme_draft.has_value());
    EXPECT_EQ(h.app.page_open, c.page_open_after);
    EXPECT_TRUE(h.shared.lock()->config.custom_themes.empty());
    h.app.page_open = true;
    h.app.page = Page::Themes;
    h.frame();
    EXPECT_TRUE(h.shows_text("+  New Theme"));
    EXPECT_TRUE(h.shows_text("Themes"));
  }
}

}  // namespace
}  // namespace quill::ui
