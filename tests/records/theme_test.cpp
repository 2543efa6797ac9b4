/*
 * Checks how themes pass between JSON text and memory, from single hex colours and style names up
 * to whole lists of custom themes, and then how the catalogue joins those to the built-in themes
 * and picks the active one. JSON text goes through one parsing helper into a reader that fills an
 * out parameter and returns nothing on success or an error message. The sample JSON and the sample
 * theme in memory hold the same values, so one can be read and compared with the other. The
 * catalogue tests rely on positions in the built-in table, so moving a row there means changing
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/catalogue.h"
#include "records/config.h"
#include "records/json_pretty.h"
#include "records/json_value.h"
#include "records/theme.h"
#include "records/theme_json.h"

namespace quill {
namespace {

// The one colour that the accepted spellings below must give. It is also the background expected
// of the built-in theme at index 9.
constexpr Color kSky{0x8f, 0xd1, 0xff, 255};

// Bad JSON is recorded as a failure but does not stop the test: the caller gets a default value
// and goes on. An ASSERT cannot be used here, because it needs a function that returns void.
json::Value parse(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : json::Value{};
}

// The members of a sound theme object but its accent.
const std::string kWithoutAccent =
    R"({"name": "Mine", "style": "editorial", "focus": "#010203", "short_break": "#040506",
        "long_break": "#070809", "background": "#0a0b0c", "surface": "#0d0e0f",
        "muted": "#101112", "text": "#131415", "text_dim": "#161718")";

// A sound theme object; `extra` is spliced in before the closing brace.
std::string theme_object(const std::string& extra = "") {
  // kWithoutAccent leaves its object open, so the brace added here is what closes it. A non-empty
  // `extra` has to bring its own leading comma.
  return kWithoutAccent + R"(, "accent": "#191a1b")" + extra + "}";
}

// The same theme as theme_object() in decimal: "#010203" is {1, 2, 3} and "#191a1b" is {25, 26,
// 27}. The numbers run from 1 to 27 without a repeat, so two swapped fields or channels show up in
// a comparison. Alpha is left to its default, which has to match the opaque alpha that the readers
// set.
Theme sample_theme(std::string name = "Mine") {
  Theme t;
  t.name = std::move(name);
  t.style = ThemeStyle::Editorial;
  t.focus = {1, 2, 3};
  t.short_break = {4, 5, 6};
  t.long_break = {7, 8, 9};
  t.background = {10, 11, 12};
  t.surface = {13, 14, 15};
  t.muted = {16, 17, 18};
  t.text = {19, 20, 21};
  t.text_dim = {22, 23, 24};
  t.accent = {25, 26, 27};
  return t;
}

TEST(ColourText, AcceptedFormsReadAsTheSameOpaqueColour) {
  // Any letter case, no "#" or several of them, and white space at both ends, Unicode spaces
  // included, are accepted. The last literal is split because a \x escape takes in every hex digit
  // after it: unsplit, the 8 of the colour would become part of \x8A.
  const char* forms[] = {
      "#8fd1ff",
      "8fd1ff",
      "##8fd1ff",
      "#8FD1FF",
      "###8Fd1fF",
      " \t#8fd1ff\r\n",
      "\xC2\xA0#8fd1ff\xE3\x80\x80",  // no-break space, ideographic space
      ("\xE2\x80\x80\xE2\x80\x8A"
       "8fd1ff\xC2\x85"),  // en quad, hair space / next line
  };
  for (const char* text : forms) {
    auto c = parse_hex_color(text);
    // Has to be an ASSERT: the next lines dereference the result.
    ASSERT_TRUE(c.has_value()) << text;
    EXPECT_EQ(*c, kSky) << text;
    EXPECT_EQ(color_to_hex(*c), "#8fd1ff");
  }
}

TEST(ColourText, RefusedForms) {
  // What is left after trimming and after the leading "#" signs must be exactly six hex digits.
  // "#0x8fd1" and "#8fd1fg" have the right length and fail on a character, while "#8fd1f" and
  // "#8fd1fff" fail on length. Trimming happens outside the "#" only, so "# 8fd1ff" is refused.
  const char* forms[] = {
      "",
      "#",
      "#8fd1f",
      "#8fd1fff",
      "#8fd1fg",
      "# 8fd1ff",
      "#8fd 1ff",
      "8fd1ff#",
      "#-8fd1ff",
      "#0x8fd1",
      "#8fd1f\xC3\xA9",  // a non-ASCII character in place of a digit
      ("\xE2\x80\x8B"
       "8fd1ff"),  // zero-width space is not white space
  };
  for (const char* text : forms) EXPECT_FALSE(parse_hex_color(text).has_value()) << text;
}

TEST(ColourText, WrittenZeroPaddedInLowerCase) {
  // 0 and 10 need the padding: they become "00" and "0a", which keeps the text at six digits.
  EXPECT_EQ(color_to_hex({0, 10, 255}), "#000aff");
  EXPECT_EQ(color_to_hex({0xAB, 0xCD, 0xEF, 0}), "#abcdef");  // alpha never written
}

TEST(ColourJson, ReadsStringsOnlyAndQuotesTheTextAsItStood) {
  Color c;
  EXPECT_EQ(read_color(parse(R"("  #ABCDEF ")"), c), std::nullopt);
  EXPECT_EQ(c, (Color{0xab, 0xcd, 0xef, 255}));

  // The message quotes the text before trimming, hence the two spaces after the colon: one belongs
  // to the message and one to the value.
  EXPECT_EQ(read_color(parse(R"(" #12345 ")"), c), "invalid colour:  #12345 ");
  EXPECT_EQ(read_color(parse(R"("# 123456")"), c), "invalid colour: # 123456");
  // "123456" is here a JSON number, not a string, so it fails on its type although its digits
  // would make a colour.
  for (const char* text : {"123456", "null", "[255, 0, 0]", R"({"r": 1})"}) {
    auto err = read_color(parse(text), c);
    ASSERT_TRUE(err.has_value()) << text;
    EXPECT_NE(err->find("invalid type"), std::string::npos) << *err;
  }
}

TEST(ThemeStyleJson, NamesAndOneKeyObjects) {
  struct Case {
    const char* json;
    std::optional<ThemeStyle> want;
  };
  // A style is a bare name or an object with that name as its single key and null as its value.
  // Names match exactly, so neither case, nor spaces, nor an underscore for the hyphen is
  // forgiven.
  const Case cases[] = {
      {R"("standard")", ThemeStyle::Standard},
      {R"("pencil-art")", ThemeStyle::PencilArt},
      {R"("sketch")", ThemeStyle::Sketch},
      {R"("editorial")", ThemeStyle::Editorial},
      {R"({"sketch": null})", ThemeStyle::Sketch},
      {R"({"pencil-art": null})", ThemeStyle::PencilArt},
      {R"("Sketch")", std::nullopt},
      {R"(" sketch")", std::nullopt},
      {R"("pencil_art")", std::nullopt},
      {R"({"Sketch": null})", std::nullopt},
      {R"({"sketch": 1})", std::nullopt},
      {R"({"sketch": {}})", std::nullopt},
      {R"({"sketch": null, "standard": null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(["sketch"])", std::nullopt},
      {R"(2)", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Case& c : cases) {
    ThemeStyle style = ThemeStyle::Standard;
    auto err = read_theme_style(parse(c.json), style);
    // Compares success with success: no error is expected exactly when the case names a style.
    EXPECT_EQ(!err, c.want.has_value()) << c.json;
    if (c.want) {
      EXPECT_EQ(style, *c.want) << c.json;
    }
  }
  // Writing a style's name and looking it up again must give the same style, so a new style needs
  // its name in both directions.
  for (ThemeStyle s : kAllThemeStyles) EXPECT_EQ(theme_style_from_name(theme_style_name(s)), s);
}

TEST(ThemeJson, ObjectAndArrayForms) {
  struct Case {
    const char* label;
    std::string json;
    bool ok;
  };
  // Ten elements with the bracket still open. The array form is positional: name, style, then nine
  // colours, eleven in all.
  const std::string array10 =
      R"(["Mine", "editorial", "010203", "040506", "070809", "0a0b0c", "0d0e0f", "101112",
          "131415", "161718")";
  // The one-key-object case cuts theme_object() from `, "focus"` to its end and puts a new head
  // before it, with style ahead of name to show that key order does not matter. The array without
  // a style has ten elements: only the object form may leave the style out.
  const Case cases[] = {
      {"object", theme_object(), true},
      {"unknown keys skipped", theme_object(R"(, "glow": {"deep": [1, null, {"x": true}]})"), true},
      {"array of eleven", array10 + R"(, "191a1b"])", true},
      {"style as one-key object",
       R"({"style": {"editorial": null}, "name": "Mine")" +
           theme_object().substr(theme_object().find(R"(, "focus")")),
       true},
      {"array of ten", array10 + "]", false},
      {"array of twelve", array10 + R"(, "191a1b", "ffffff"])", false},
      {"array without style",
       R"(["Mine", "010203", "040506", "070809", "0a0b0c", "0d0e0f", "101112", "131415",
           "161718", "191a1b"])",
       false},
      {"string", R"("Mine")", false},
      {"number", "7", false},
      {"null", "null", false},
      {"true", "true", false},
  };
  for (const Case& c : cases) {
    Theme t;
    auto err = deserialize_theme(parse(c.json), t);
    ASSERT_EQ(!err, c.ok) << c.label << ": " << err.value_or("");
    // Every accepted form spells the same theme, so one expected value serves them all.
    if (!err) {
      EXPECT_TRUE(themes_equal({t}, {sample_theme()})) << c.label;
    }
  }
}

TEST(ThemeJson, StyleAbsentIsStandardButNullIsAnError) {
  std::string no_style = R"({"name": "", "focus": "010203", "short_break": "040506",
      "long_break": "070809", "background": "0a0b0c", "surface": "0d0e0f", "muted": "101112",
      "text": "131415", "text_dim": "161718", "accent": "191a1b"})";
  Theme t;
  // Set to something other than Standard first, so that the check below proves the reader writes
  // the default and does not just leave the old value.
  t.style = ThemeStyle::Sketch;
  ASSERT_EQ(deserialize_theme(parse(no_style), t), std::nullopt);
  EXPECT_EQ(t.style, ThemeStyle::Standard);
  EXPECT_EQ(t.name, "");  // an empty name is accepted when read

  std::string null_style = no_style;
  // Position 1 is just after the opening brace, so the new member comes first and ends with its
  // own comma.
  null_style.insert(1, R"("style": null, )");
  EXPECT_TRUE(deserialize_theme(parse(null_style), t).has_value());

  std::string object_style = no_style;
  object_style.insert(1, R"("style": {"sketch": null}, )");
  ASSERT_EQ(deserialize_theme(parse(object_style), t), std::nullopt);
  EXPECT_EQ(t.style, ThemeStyle::Sketch);
}

TEST(ThemeJson, ErrorsNameTheFirstMissingKeyAndRepeatedKeys) {
  struct Case {
    std::string json;
    std::string error;
  };
  // The missing key reported is the first in the order of the theme's fields, not in the order of
  // the JSON: with only accent and text_dim present it is `name`. Style is never reported, since
  // it may be absent: name and accent alone give `focus`. An empty error stands for success.
  const Case cases[] = {
      {R"({"name": "x", "style": "sketch", "focus": "010203", "short_break": "040506",
          "long_break": "070809", "background": "0a0b0c", "surface": "0d0e0f",
          "muted": "101112", "text": "131415", "text_dim": "161718"})",
       "missing field `accent`"},
      {R"({"accent": "010203", "text_dim": "010203"})", "missing field `name`"},
      {R"({"name": "x", "accent": "010203"})", "missing field `focus`"},
      {R"({"style": "sketch", "name": "x", "focus": "010203", "muted": "010203"})",
       "missing field `short_break`"},
      {theme_object(R"(, "focus": "010203")"), "duplicate field `focus`"},
      {theme_object(R"(, "name": "Other")"), "duplicate field `name`"},
      {theme_object(R"(, "Accent": "zz")"), ""},  // keys are case-sensitive: skipped
  };
  for (const Case& c : cases) {
    Theme t;
    EXPECT_EQ(deserialize_theme(parse(c.json), t).value_or(""), c.error) << c.json;
  }
}

TEST(CustomThemesJson, ReadsAnArrayOfThemesInOrder) {
  std::vector<Theme> out;
  ASSERT_EQ(read_custom_themes(parse("[]"), out), std::nullopt);
  EXPECT_TRUE(out.empty());

  // The second theme uses the array form, so one list may mix both forms. Its colours are spelt in
  // different ways, and the fifth element is long_break.
  std::string two = "[" + theme_object() + R"(, ["B", "sketch", "8FD1FF", "8fd1ff", "#8fd1ff",
      "##8fd1ff", " 8fd1ff", "8fd1ff", "8fd1ff", "8fd1ff", "8fd1ff"]])";
  ASSERT_EQ(read_custom_themes(parse(two), out), std::nullopt);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "Mine");
  EXPECT_EQ(out[1].name, "B");
  EXPECT_EQ(out[1].style, ThemeStyle::Sketch);
  EXPECT_EQ(out[1].long_break, kSky);

  for (const char* bad : {"null", "{}", R"("Mine")"}) {
    EXPECT_TRUE(read_custom_themes(parse(bad), out).has_value()) << bad;
  }
  // One theme without "accent" fails the whole list.
  EXPECT_EQ(read_custom_themes(parse("[" + theme_object() + ", " + kWithoutAccent + "}]"), out),
            "missing field `accent`");
}

TEST(CustomThemesJson, WritesEveryKeyInOrderAndReadsBack) {
  // An empty list is written on one line, without a line break between the brackets.
  json::PrettyWriter empty;
  serialize_custom_themes(empty, {});
  EXPECT_EQ(empty.text(), "[]");

  // Upper-case colours without "#" and a one-key-object style come back in the written form;
  // the unknown key is dropped.
  std::string stored = R"([{"zz": 1, "accent": "191A1B", "text_dim": "161718", "text": "131415",
      "muted": "101112", "surface": "0D0E0F", "background": "##0a0b0c", "long_break": "070809",
      "short_break": "040506", "focus": " 010203 ", "style": {"sketch": null},
      "name": "Mine \"quoted\""}])";
  std::vector<Theme> themes;
  ASSERT_EQ(read_custom_themes(parse(stored), themes), std::nullopt);
  json::PrettyWriter w;
  serialize_custom_themes(w, themes);
  // The stored keys ran from accent back to name, so this fixed order comes from the writer and
  // not from the input.
  EXPECT_EQ(w.text(),
            "[\n"
            "  {\n"
            "    \"name\": \"Mine \\\"quoted\\\"\",\n"
            "    \"style\": \"sketch\",\n"
            "    \"focus\": \"#010203\",\n"
            "    \"short_break\": \"#040506\",\n"
            "    \"long_break\": \"#070809\",\n"
            "    \"background\": \"#0a0b0c\",\n"
            "    \"surface\": \"#0d0e0f\",\n"
            "    \"muted\": \"#101112\",\n"
            "    \"text\": \"#131415\",\n"
            "    \"text_dim\": \"#161718\",\n"
            "    \"accent\": \"#191a1b\"\n"
            "  }\n"
            "]");

  std::vector<Theme> again;
  ASSERT_EQ(read_custom_themes(parse(w.text()), again), std::nullopt);
  EXPECT_TRUE(themes_equal(themes, again));
}

TEST(ThemesEqual, EveryFieldAndChannelCounts) {
  const std::vector<Theme> base = {sample_theme("A"), sample_theme("B")};
  EXPECT_TRUE(themes_equal(base, base));
  EXPECT_TRUE(themes_equal({}, {}));

  // Five copies of the list, each changed in a single way, the last one only in its order. The
  // change to accent.b flips its lowest bit, from 27 to 26, the smallest difference a channel can
  // have.
  std::vector<std::vector<Theme>> changed(5, base);
  changed[0][1].name = "b";
  changed[1][0].style = ThemeStyle::Sketch;
  changed[2][1].accent.b ^= 1;
  changed[3][0].focus.a = 254;  // alpha too, though nothing the program makes has one
  changed[4] = {base[1], base[0]};
  for (const auto& other : changed) EXPECT_FALSE(themes_equal(base, other));
}

TEST(ThemeIsDark, LuminanceOfTheBackgroundBelowOneHalf) {
  auto with_background = [](Color c) {
    Theme t;
    t.background = c;
    return t;
  };
  EXPECT_TRUE(theme_is_dark(with_background({0, 0, 0})));
  EXPECT_FALSE(theme_is_dark(with_background({255, 255, 255})));
  EXPECT_TRUE(theme_is_dark(with_background({127, 127, 127})));
  EXPECT_FALSE(theme_is_dark(with_background({128, 128, 128})));
  // 0.587 * 204 + 0.114 * 68 is exactly 127.5: one half is not below one half.
  EXPECT_FALSE(theme_is_dark(with_background({0, 204, 68})));
  // One step less blue gives 119.748 + 7.638 = 127.386, just under 127.5, so the background counts
  // as dark. Red is 0 in both cases and plays no part.
  EXPECT_TRUE(theme_is_dark(with_background({0, 204, 67})));

  // The standard built-ins split into five light and three dark themes.
  std::vector<std::string> dark;
  for (const Theme& t : builtin_themes()) {
    if (t.style == ThemeStyle::Standard && theme_is_dark(t)) dark.push_back(t.name);
  }
  // The comparison covers order too: the names must come in the order of the built-in table.
  EXPECT_EQ(dark, (std::vector<std::string>{"Ink Well", "Plum Twilight", "Abyss Blue"}));
}

TEST(Catalogue, BuiltinTable) {
  const std::vector<Theme> themes = builtin_themes();
  // Stops the test on a wrong count, before the fixed indexes below are used.
  ASSERT_EQ(themes.size(), kBuiltinThemeCount);

  // Indexed by the numeric value of the style, so the styles must be numbered from 0 to 3. A fifth
  // style needs a larger array.
  int per_style[4] = {};
  for (std::size_t i = 0; i < themes.size(); ++i) {
    ++per_style[static_cast<int>(themes[i].style)];
    // Names must be unique because the active theme is looked up by name. Comparing each theme
    // with the earlier ones covers every pair once.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(themes[i].name, themes[j].name);
    for (Color c : {themes[i].focus, themes[i].accent, themes[i].background}) EXPECT_EQ(c.a, 255);
  }
  // The four counts add up to 26, the size of the whole table.
  EXPECT_EQ(per_style[0], 8);
  EXPECT_EQ(per_style[1], 7);
  EXPECT_EQ(per_style[2], 6);
  EXPECT_EQ(per_style[3], 5);

  // Row 10, every colour.
  Theme sky;
  sky.name = "Sky Sketch";
  sky.style = ThemeStyle::PencilArt;
  sky.focus = {0xc8, 0x59, 0x4d};
  sky.short_break = {0x4f, 0x9d, 0x2d};
  sky.long_break = {0xf6, 0xc5, 0x44};
  sky.background = kSky;
  sky.surface = {0x7c, 0xc4, 0xf5};
  sky.muted = {0x3f, 0x8f, 0xc4};
  sky.text = {0x10, 0x0e, 0x14};
  sky.text_dim = {0x1f, 0x4d, 0x6e};
  sky.accent = {0xc8, 0x59, 0x4d};
  // Row 10 counts from one, so it is index 9. This is also the theme that active_theme() falls
  // back to.
  EXPECT_TRUE(themes_equal({themes[9]}, {sky}));

  EXPECT_EQ(themes.front().name, "Milk Foam");
  EXPECT_EQ(color_to_hex(themes.front().accent), "#8839ef");
  EXPECT_EQ(themes[13].name, "Plum Sketch");
  EXPECT_EQ(color_to_hex(themes[13].text), "#fff7e8");
  EXPECT_EQ(themes[20].name, "Sketch Riso");
  EXPECT_EQ(color_to_hex(themes[20].focus), "#ff48b0");
  EXPECT_EQ(themes.back().name, "Editorial Lavender");
  EXPECT_EQ(color_to_hex(themes.back().text_dim), "#4a4960");
}

TEST(Catalogue, DefaultThemePerStyle) {
  const std::pair<ThemeStyle, const char*> cases[] = {
      {ThemeStyle::Standard, "Milk Foam"},
      {ThemeStyle::PencilArt, "Sunny Sketch"},
      {ThemeStyle::Sketch, "Sketch Light"},
      {ThemeStyle::Editorial, "Editorial"},
  };
  for (const auto& [style, name] : cases) {
    Theme t = default_theme_for_style(style);
    EXPECT_EQ(t.name, name);
    // Checks that the named theme really has the style it is the default for.
    EXPECT_EQ(t.style, style);
  }
}

TEST(Catalogue, CustomThemesFollowTheBuiltins) {
  Config config;
  config.custom_themes = {sample_theme("One"), sample_theme("Two"), sample_theme("Three")};
  std::vector<Theme> all = all_themes(config);
  // 26 built-ins and 3 custom themes: the built-ins end at index 25 and the custom ones take 26 to
  // 28 in their own order.
  ASSERT_EQ(all.size(), 29u);
  EXPECT_EQ(all[25].name, "Editorial Lavender");
  EXPECT_EQ(all[26].name, "One");
  EXPECT_EQ(all[28].name, "Three");
  EXPECT_EQ(all_themes(Config{}).size(), kBuiltinThemeCount);
}

TEST(Catalogue, ActiveThemeByNameWithFallback) {
  const std::vector<Theme> builtins = builtin_themes();
  // Shares only its name with the built-in "Ink Well". Its colours differ, so comparing whole
  // themes shows which of the two was picked.
  Theme impostor = sample_theme("Ink Well");
  struct Case {
    const char* label;
    std::string setting;
    std::vector<Theme> custom;
    Theme want;
  };
  // A name that matches neither a built-in nor a custom theme, even by letter case alone, gives
  // index 9. Built-ins are preferred to custom themes of the same name.
  const Case cases[] = {
      {"defaults", Config{}.theme, {}, builtins[9]},
      {"built-in by name", "Clean Sheet", {}, builtins[3]},
      {"custom by name", "Mine", {sample_theme("Two"), sample_theme()}, sample_theme()},
      {"nothing of that name", "Deleted", {sample_theme()}, builtins[9]},
      {"names are exact", "ink well", {}, builtins[9]},
      {"built-in wins over a custom namesake", "Ink Well", {impostor}, builtins[5]},
  };
  for (const Case& c : cases) {
    Config config;
    config.theme = c.setting;
    config.custom_themes = c.custom;
    EXPECT_TRUE(themes_equal({active_theme(config)}, {c.want})) << c.label;
  }
  // The first case cannot prove this alone: a default setting that named no theme would reach the
  // same theme through the fallback.
  EXPECT_EQ(Config{}.theme, "Sky Sketch");
}

TEST(Catalogue, LegacyNames) {
  // Old names match byte for byte, with \xC3\xA9 as the UTF-8 form of the accented e. Other letter
  // case, a space at either end or a plain e gives no new name.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Ros\xC3\xA9 Pine", "Plum Twilight"},
      {"Ros\xC3\xA9 Pine Dawn", "Milk Foam"},
      {"ros\xC3\xA9 pine", std::nullopt},
      {" Ros\xC3\xA9 Pine", std::nullopt},
      {"Ros\xC3\xA9 Pine ", std::nullopt},
      {"Rose Pine", std::nullopt},
      {"Graphite", "Clean Sheet"},
      {"Catppuccin Latte", "Milk Foam"},
      {"Gruvbox", "Ink Well"},
      {"Gruvbox Light", "Old Parchment"},
      {"Sketch Dark", "Sketch Blue Dark"},
      {"Sketch Blue", "Sketch Light"},
      {"Garden Sketch", "Teal Sketch"},
      {"Sky Sketch", std::nullopt},  // current names are not renamed
      {"", std::nullopt},
  };
  std::vector<std::string> names;
  for (const Theme& t : builtin_themes()) names.push_back(t.name);
  for (const auto& [old_name, want] : cases) {
    auto got = migrate_theme_name(old_name);
    EXPECT_EQ(got, want) << old_name;
    if (got) {
      // A new name has to exist among the built-ins, or the migrated setting would match no
      // built-in theme.
      EXPECT_NE(std::find(names.begin(), names.end(), *got), names.end()) << *got;
    }
  }
}

}  // namespace
}  // namespace quill
