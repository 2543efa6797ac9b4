#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "gui/builtin_fonts.h"
#include "gui/font_face.h"
#include "gui/fonts.h"
#include "support/temp_home.h"

namespace quill::gui {
namespace {

// Shared by all tests: parsing the built-in fonts once is enough.
Fonts& fonts() {
  static Fonts f;
  return f;
}

std::string row_text(const Row& row) {
  std::string s;
  for (const auto& g : row.glyphs) append_utf8(s, g.chr);
  return s;
}

float row_right(const Row& row) {
  return row.glyphs.back().x + row.glyphs.back().advance;
}

TEST(Fonts, BuiltinFontsParseAndBytesThatAreNoFontAreRefused) {
  for (auto f : {BuiltinFont::Light, BuiltinFont::Monospace, BuiltinFont::Emoji}) {
    EXPECT_TRUE(is_font(builtin_font_bytes(f)));
  }
  const std::vector<std::uint8_t> junk(4096, 0x5a);
  EXPECT_FALSE(is_font(junk));
  EXPECT_FALSE(is_font({}));
  EXPECT_EQ(FontFace::load(FontData::from_owned(junk)), nullptr);
  // Parsed when first used, the same bytes make a face without glyphs.
  auto later = FontFace::load_when_used(FontData::from_owned(junk));
  EXPECT_FALSE(later->is_parsed());
  EXPECT_EQ(later->glyph_index('0'), 0u);
  EXPECT_TRUE(later->is_parsed());
  EXPECT_FALSE(later->is_font());
  // A family naming unparsable data keeps its other fonts, in front of it and behind it.
  FontDefinitions defs = FontDefinitions::builtin();
  defs.font_data["junk"] = FontData::from_owned(junk);
  defs.families[FontFamily::named("j")] = {"junk", kBuiltinMonospaceFont};
  defs.families[FontFamily::named("k")] = {kBuiltinLightFont, "junk", kBuiltinMonospaceFont};
  Fonts f(defs);
  EXPECT_NEAR(f.glyph_width({10, FontFamily::named("j")}, '0'), 6.0205f, 1e-3f);
  EXPECT_NEAR(f.row_height({10, FontFamily::named("j")}), f.row_height(FontId::monospace(10)),
              1e-6f);
  EXPECT_NEAR(f.glyph_width({10, FontFamily::named("k")}, U'\u2588'),
              f.glyph_width(FontId::monospace(10), U'\u2588'), 1e-6f);
}

// How many of the pages under the bytes this process has mapped in now (/proc/self/pagemap).
std::size_t resident_pages(std::span<const std::uint8_t> bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::FILE* map = std::fopen("/proc/self/pagemap", "rb");
  if (!map) return 0;
  std::size_t n = 0;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  for (std::uintptr_t at = begin / page; at < (begin + bytes.size() + page - 1) / page; ++at) {
    std::uint64_t entry = 0;
    if (std::fseek(map, static_cast<long>(at * 8), SEEK_SET) == 0 &&
        std::fread(&entry, 8, 1, map) == 1 && (entry >> 63) != 0) {
      ++n;
    }
  }
  std::fclose(map);
  return n;
}

TEST(Fonts, AMappedFontFileKeepsNoPageOfItsCheckAndRefusesWhatIsNoFile) {
  test::TempHome home;
  const auto font = builtin_font_bytes(BuiltinFont::Monospace);
  const std::string path = (home.home() / "mono.ttf").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  constexpr auto kAny = std::numeric_limits<std::uint64_t>::max();

  std::size_t read_by_check = 0;
  auto mapped = FontData::map_file(path, kAny, [&](std::span<const std::uint8_t> b) {
    std::uint32_t sum = 0;
    for (std::uint8_t v : b) sum += v;  // reads every page
    read_by_check = resident_pages(b);
    return sum != 0 && is_font(b);
  });
  ASSERT_TRUE(mapped.has_value());
  EXPECT_GT(read_by_check, font.size() / 4096 / 2);
  EXPECT_EQ(resident_pages(mapped->bytes()), 0u);
  ASSERT_EQ(mapped->bytes().size(), font.size());
  EXPECT_EQ(std::memcmp(mapped->bytes().data(), font.data(), font.size()), 0);
  auto face = FontFace::load(*mapped);
  ASSERT_NE(face, nullptr);
  EXPECT_NE(face->glyph_index(U'\u2588'), 0u);

  std::filesystem::create_directory(home.home() / "folder");
  std::ofstream(home.home() / "empty.ttf").flush();
  ASSERT_EQ(mkfifo((home.home() / "pipe.ttf").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::uint64_t max_bytes;
    bool accept;
  } cases[] = {
      {(home.home() / "missing.ttf").string(), kAny, true},
      {(home.home() / "folder").string(), kAny, true},
      {(home.home() / "empty.ttf").string(), kAny, true},
      {(home.home() / "pipe.ttf").string(), kAny, true},  // not waited on
      {path, font.size() - 1, true},
      {path, kAny, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.max_bytes));
    EXPECT_FALSE(FontData::map_file(c.path, c.max_bytes, [&](auto) { return c.accept; }));
  }
  EXPECT_TRUE(FontData::map_file(path, font.size()).has_value());
}

// A one-font collection made from a plain font file: a "ttcf" header in front, every table
// offset moved past it.
std::vector<std::uint8_t> as_collection(std::span<const std::uint8_t> font) {
  std::vector<std::uint8_t> out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  out.insert(out.end(), font.begin(), font.end());
  const std::size_t base = 16;
  unsigned tables = (out[base + 4] << 8) | out[base + 5];
  for (unsigned i = 0; i < tables; ++i) {
    std::uint8_t* p = &out[base + 12 + 16 * i + 8];
    std::uint32_t off = (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    off += base;
    p[0] = off >> 24, p[1] = (off >> 16) & 0xff, p[2] = (off >> 8) & 0xff, p[3] = off & 0xff;
  }
  return out;
}

TEST(Fonts, FirstFaceOfACollection) {
  auto ttc = as_collection(builtin_font_bytes(BuiltinFont::Monospace));
  ASSERT_TRUE(is_font(ttc));
  auto face = FontFace::load(FontData::from_owned(ttc));
  ASSERT_NE(face, nullptr);
  EXPECT_NE(face->glyph_index(U'\u2588'), 0u);
}

TEST(Fonts, ReinstallReplacesFamilies) {
  Fonts f;
  auto before = f.layout_no_wrap("0", FontId::proportional(10), Color32::kWhite);
  FontDefinitions defs = FontDefinitions::builtin();
  defs.families[FontFamily::proportional()] = {kBuiltinMonospaceFont};
  f.set_definitions(defs);
  f.set_definitions(defs);
  EXPECT_EQ(f.definitions().families.at(FontFamily::proportional()).size(), 1u);
  auto after = f.layout_no_wrap("0", FontId::proportional(10), Color32::kWhite);
  EXPECT_NE(before->size().x, after->size().x);
  EXPECT_NEAR(after->size().x, 6.0205f, 1e-3f);
}

TEST(TextLayout, StableAdvancesAndKerning) {
  // DejaVu Sans Mono: every advance is 1233/2048 em.
  auto mono = fonts().layout_no_wrap("0123 abc", FontId::monospace(20), Color32::kWhite);
  ASSERT_EQ(mono->rows.size(), 1u);
  ASSERT_EQ(mono->rows[0].glyphs.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(mono->rows[0].glyphs[i].x, i * 20 * 1233.0f / 2048, 1e-3f);
  }
  EXPECT_NEAR(mono->size().x, 8 * 20 * 1233.0f / 2048, 1e-3f);
  // The light face kerns "AV" through GPOS: A followed by V is narrower than A alone.
  const FontId light = FontId::proportional(20);
  auto av = fonts().layout_no_wrap("AV", light, Color32::kWhite);
  EXPECT_LT(av->rows[0].glyphs[0].advance, fonts().glyph_width(light, 'A') - 0.5f);
  // Same text, same galley: the cache answers.
  EXPECT_EQ(av, fonts().layout_no_wrap("AV", light, Color32::kWhite));
  // Rows are one font height tall and the baseline sits at the font's ascent.
  const Glyph& a = av->rows[0].glyphs[0];
  EXPECT_NEAR(av->size().y, fonts().row_height(light), 1e-4f);
  EXPECT_GT(a.font_ascent, 0.7f * 20);
  EXPECT_LT(a.font_ascent, av->size().y);
}

TEST(TextLayout, WrapsAtWhiteSpaceWithinTheWidth) {
  struct Case {
    const char* text;
    float width;
    bool anywhere;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"hello world again", 60, false, {"hello ", "world ", "again"}},
      {"hello world again", 1000, false, {"hello world again"}},
      // A word wider than the row is broken where it must be.
      {"abcdefghijklmnop", 40, false, {"abcdef", "ghijkl", "mnop"}},
      {"ab cd\n\nef", 1000, false, {"ab cd", "", "ef"}},
  };
  for (const auto& c : cases) {
    auto job = LayoutJob::simple(c.text, FontId::monospace(10), Color32::kWhite, c.width);
    job.wrap.break_anywhere = c.anywhere;
    auto g = fonts().layout_job(job);
    std::vector<std::string> rows;
    for (const auto& r : g->rows) rows.push_back(row_text(r));
    EXPECT_EQ(rows, c.rows) << c.text;
    for (std::size_t i = 0; i < g->rows.size(); ++i) {
      EXPECT_LE(g->rows[i].rect.width(), c.width + 1e-3f) << c.text;
      EXPECT_NEAR(g->rows[i].top(), i * fonts().row_height(FontId::monospace(10)), 1e-3f);
    }
  }
}

TEST(TextLayout, OneRowWithOverflowCharacter) {
  const FontId font = FontId::proportional(14);
  auto job = LayoutJob::simple("A rather long leaderboard name", font, Color32::kWhite, 80);
  job.wrap.max_rows = 1;
  job.wrap.break_anywhere = true;
  auto g = fonts().layout_job(job);
  ASSERT_EQ(g->rows.size(), 1u);
  EXPECT_TRUE(g->elided);
  const Row& row = g->rows[0];
  EXPECT_EQ(row.glyphs.back().chr, U'\u2026');
  EXPECT_GT(row.glyphs.back().advance, 0);
  EXPECT_LE(row_right(row), 80 + 1e-3f);
  EXPECT_GT(row_right(row), 60);  // only what had to go was cut
  EXPECT_EQ(row_text(row).rfind("A rather", 0), 0u);

  // Text that fits is left alone.
  job.text = "Short";
  job.sections[0].byte_end = job.text.size();
  auto fits = fonts().layout_job(job);
  EXPECT_FALSE(fits->elided);
  EXPECT_EQ(row_text(fits->rows[0]), "Short");
}

TEST(TextLayout, LetterSpacingIsAddedAfterEveryCharacter) {
  const FontId font = FontId::proportional(16);
  auto plain = fonts().layout_no_wrap("12:30", font, Color32::kWhite);
  LayoutJob job;
  TextFormat f = TextFormat::simple(font, Color32::kWhite);
  f.extra_letter_spacing = 3;
  job.append("12:30", 0, f);
  auto spaced = fonts().layout_job(job);
  EXPECT_NEAR(spaced->size().x, plain->size().x + 5 * 3, 1e-3f);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(spaced->rows[0].glyphs[i].x, plain->rows[0].glyphs[i].x + 3 * i, 1e-3f);
  }
}

TEST(TextLayout, MissingGlyphsFallBackThroughTheFamily) {
  auto g = fonts().layout_no_wrap("a\u2588\U0001F600?", FontId::proportional(14), Color32::kWhite);
  const auto& glyphs = g->rows[0].glyphs;
  ASSERT_EQ(glyphs.size(), 4u);
  // The light face lacks the block and the emoji: the monospace and emoji faces draw them.
  std::set<std::int32_t> faces;
  for (const auto& gl : glyphs) {
    EXPECT_GE(gl.face, 0);
    EXPECT_GT(gl.advance, 0);
    faces.insert(gl.face);
  }
  EXPECT_EQ(faces.size(), 3u);
  EXPECT_EQ(glyphs[0].face, glyphs[3].face);
  EXPECT_NEAR(glyphs[1].advance, 14 * 1233.0f / 2048, 1e-3f);
  // A character no face has still takes room and keeps its own character.
  auto none = fonts().layout_no_wrap("\U0002FFFF", FontId::monospace(14), Color32::kWhite);
  EXPECT_EQ(none->text(), "\U0002FFFF");
  EXPECT_GT(none->size().x, 0);
  EXPECT_GE(none->rows[0].glyphs[0].face, 0);
}

// Whether every character of the row is drawn with its own glyph of a face that has it: not a
// replacement mark, not a contextual alternate.
bool drawn_as_its_own_glyphs(const Galley& g) {
  for (const Glyph& gl : g.rows.at(0).glyphs) {
    if (gl.face < 0 || gl.glyph_id == 0) return false;
    if (g.faces.at(static_cast<std::size_t>(gl.face))->glyph_index(gl.chr) != gl.glyph_id) {
      return false;
    }
  }
  return true;
}

TEST(TextLayout, CharactersNoBuiltInFaceHasComeFromTheSystemsFallbackFace) {
  // Chinese, Japanese and Korean names: none of the built-in faces has these characters.
  for (const char* name : {"李雷", "Li 李", "さくら", "김민"}) {
    SCOPED_TRACE(name);
    auto g = fonts().layout_no_wrap(name, FontId::proportional(14), Color32::kWhite);
    EXPECT_EQ(g->text(), name);
    EXPECT_TRUE(drawn_as_its_own_glyphs(*g));
    for (const Glyph& gl : g->rows[0].glyphs) EXPECT_GT(gl.advance, 0);
  }
}

TEST(TextLayout, TextAsWrittenKeepsTheCharactersThatContextualAlternatesWouldReplace) {
  // The light face turns an x between digits into a multiplication sign, "->" into an arrow and
  // raises a colon between digits: right for the program's own times, wrong for a player's name.
  for (const char* text : {"bomb16384x3051", "3x5", "A->B", "12:30"}) {
    SCOPED_TRACE(text);
    LayoutJob job = LayoutJob::simple(text, FontId::proportional(14), Color32::kWhite);
    EXPECT_FALSE(drawn_as_its_own_glyphs(*fonts().layout_job(job)));
    job.sections[0].format.as_written = true;
    auto written = fonts().layout_job(job);
    EXPECT_TRUE(drawn_as_its_own_glyphs(*written));
    EXPECT_EQ(written->text(), text);
  }
}

TEST(TextLayout, SectionsAlignmentAndEmptyText) {
  LayoutJob job;
  job.append("big", 0, TextFormat::simple(FontId::proportional(30), Color32::kWhite));
  job.append("small", 4, TextFormat::simple(FontId::monospace(10), Color32::kRed));
  auto g = fonts().layout_job(job);
  ASSERT_EQ(g->rows.size(), 1u);
  const auto& glyphs = g->rows[0].glyphs;
  EXPECT_EQ(glyphs[3].section_index, 1u);
  EXPECT_NEAR(glyphs[3].x, glyphs[2].x + glyphs[2].advance + 4, 1e-3f);
  EXPECT_NEAR(g->size().y, fonts().row_height(FontId::proportional(30)), 1e-3f);

  auto centred = LayoutJob::simple("ab cdefgh", FontId::monospace(10), Color32::kWhite, 40);
  centred.halign = Align::Center;
  auto c = fonts().layout_job(centred);
  ASSERT_EQ(c->rows.size(), 2u);
  // "ab" (its trailing space does not count) sits in the middle of the wider "cdefgh".
  EXPECT_NEAR(c->rows[0].rect.center().x, c->rows[1].rect.center().x, 1e-3f);

  auto empty = fonts().layout_no_wrap("", FontId::proportional(20), Color32::kWhite);
  ASSERT_EQ(empty->rows.size(), 1u);
  EXPECT_EQ(empty->size().x, 0);
  EXPECT_NEAR(empty->size().y, fonts().row_height(FontId::proportional(20)), 1e-3f);
}

TEST(Fonts, CacheDropsGalleysUnusedForAPass) {
  Fonts f;
  auto keep = f.layout_no_wrap("keep", FontId::proportional(12), Color32::kWhite);
  f.layout_no_wrap("drop", FontId::proportional(12), Color32::kWhite);
  f.begin_pass();
  EXPECT_EQ(f.cached_galleys(), 2u);
  f.layout_no_wrap("keep", FontId::proportional(12), Color32::kWhite);
  f.begin_pass();
  EXPECT_EQ(f.cached_galleys(), 1u);
  EXPECT_EQ(f.layout_no_wrap("keep", FontId::proportional(12), Color32::kWhite), keep);
}

}  // namespace
}  // namespace quill::gui
