/*
 * Checks how fonts found on disk are merged into the toolkit's built-in families, and which paths
 * are searched for them. The fixture tests put DejaVu files, or bytes built by hand, under macOS
 * names in a temporary folder, build definitions from those candidates, then compare family lists
 * and stored font bytes. What a test leaves out of the folder matters as much as what it puts in,
 * since absent names must be passed over. The later tests work on the real path lists and a
 * toolkit context, and so claim only what holds whichever fonts the machine has.
 */
#include "ui/kit/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/font_face.h"
#include "support/temp_home.h"

namespace quill::ui {
namespace {

namespace fs = std::filesystem;
using gui::FontDefinitions;
using gui::FontFamily;
using Bytes = std::vector<std::uint8_t>;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// A file that can't be opened gives an empty vector rather than an error, because the stream
// iterators are at their end from the start.
Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Font files store their numbers big-endian. The caller must make sure that at + 3 is inside the
// buffer, as nothing is checked here.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// The shift runs 24, 16, 8, 0, so the highest byte lands first and be32 reads the same value back.
// It overwrites four existing bytes and never grows the buffer.
void put_be32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A font collection (.ttc) of the given single-font files: the collection header, then each
// font with its table offsets moved by where it now starts.
Bytes make_collection(const std::vector<Bytes>& fonts) {
  Bytes out = {'t', 't', 'c', 'f', 0, 1, 0, 0};
  // The header is 12 bytes plus a 4-byte offset per font, and must have its full size before any
  // font is appended, since the offsets are filled in as the starts become known. Two fonts give
  // 20 bytes, so the first font starts at 20.
  out.resize(12 + 4 * fonts.size());
  put_be32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    while (out.size() % 4) out.push_back(0);
    auto start = static_cast<std::uint32_t>(out.size());
    put_be32(out, 12 + 4 * f, start);
    Bytes font = fonts[f];
    // The table count is a 16-bit big-endian number at byte 4 of the font: bytes 0 and 19 mean 19
    // tables.
    std::size_t tables = std::size_t{font[4]} << 8 | font[5];
    for (std::size_t t = 0; t < tables; ++t) {
      // Table records follow the font's 12-byte header, 16 bytes each, with the offset 8 bytes
      // into the record: table 0 has it at 20, table 1 at 36. Offsets in a collection count from
      // the start of the whole file, hence the added start.
      std::size_t at = 12 + 16 * t + 8;
      put_be32(font, at, be32(font, at) + start);
    }
    out.insert(out.end(), font.begin(), font.end());
  }
  return out;
}

// The macOS candidate names, laid out in a temporary folder in place of the system folders.
class FontsTest : public ::testing::Test {
 protected:
  fs::path dir() const { return home_.home() / "fonts"; }
  void SetUp() override { fs::create_directories(dir()); }

  // The three lists are system UI, handwriting and serif, each in order of preference. Naming a
  // file here does not create it; a test copies in only those it wants found.
  FontCandidates candidates() const {
    auto at = [&](const char* name) { return (dir() / name).string(); };
    return {{at("SFNS.ttf"), at("Arial.ttf")},
            {at("Chalkboard.ttc"), at("Comic Sans MS.ttf"), at("Bradley Hand Bold.ttf")},
            {at("NewYork.ttf"), at("Georgia.ttf")}};
  }
  // Throws if the DejaVu file is not installed or the target name already exists, so a test can
  // fill each name only once this way.
  void copy(const char* system_file, const char* as) const {
    fs::copy_file(kDejaVu / system_file, dir() / as);
  }
  Bytes bytes_of(const char* name) const { return read_bytes(dir() / name); }

  FontDefinitions build() const {
    return build_font_definitions(FontDefinitions::builtin(), candidates());
  }

  test::TempHome home_;
};

// An unregistered name gives empty bytes, so a comparison with a real font file fails instead of
// throwing.
Bytes data_bytes(const FontDefinitions& d, const char* name) {
  auto it = d.font_data.find(name);
  if (it == d.font_data.end()) return {};
  auto span = it->second.bytes();
  return Bytes(span.begin(), span.end());
}

std::vector<std::string> with_front(std::string name, std::vector<std::string> list) {
  list.insert(list.begin(), std::move(name));
  return list;
}

TEST_F(FontsTest, NothingPresentLeavesTheBuiltinFonts) {
  FontDefinitions base = FontDefinitions::builtin();
  FontDefinitions d = build();
  const auto& prop = base.families[FontFamily::proportional()];
  EXPECT_EQ(d.families[FontFamily::proportional()], prop);
  EXPECT_EQ(d.families[FontFamily::monospace()], base.families[FontFamily::monospace()]);
  EXPECT_EQ(d.families[FontFamily::named("light")], prop);
  EXPECT_EQ(d.families[FontFamily::named("hand")], prop);
  EXPECT_EQ(d.families[FontFamily::named("serif")], prop);
  // An equal count shows that no font entry was added for the missing files.
  EXPECT_EQ(d.font_data.size(), base.font_data.size());
}

TEST_F(FontsTest, OnlyArialBecomesSystemUi) {
  copy("DejaVuSans.ttf", "Arial.ttf");
  FontDefinitions base = FontDefinitions::builtin();
  FontDefinitions d = build();
  EXPECT_EQ(data_bytes(d, "system-ui"), bytes_of("Arial.ttf"));
  EXPECT_EQ(d.font_data.at("system-ui").index, 0u);
  EXPECT_EQ(d.font_data.at("system-ui").tweak, gui::FontTweak{});

  auto prop = with_front("system-ui", base.families[FontFamily::proportional()]);
  EXPECT_EQ(d.families[FontFamily::proportional()], prop);
  auto mono = base.families[FontFamily::monospace()];
  // In monospace text the system font is only a fallback, so it goes second, behind the built-in
  // fixed-width face.
  mono.insert(mono.begin() + 1, "system-ui");
  EXPECT_EQ(d.families[FontFamily::monospace()], mono);
  // "light" never holds the system font; "hand" and "serif" hold it even without their own.
  EXPECT_EQ(d.families[FontFamily::named("light")], base.families[FontFamily::proportional()]);
  EXPECT_EQ(d.families[FontFamily::named("hand")], prop);
  EXPECT_EQ(d.families[FontFamily::named("serif")], prop);
}

TEST_F(FontsTest, UnparsableFirstCandidateIsSkipped) {
  // The file opens and is not empty, so only parsing it can rule it out.
  write_bytes(dir() / "SFNS.ttf", Bytes(4096, 0x5a));
  copy("DejaVuSans.ttf", "Arial.ttf");
  EXPECT_EQ(data_bytes(build(), "system-ui"), bytes_of("Arial.ttf"));

  // Missing, empty, a folder and garbage are all passed over on the way to a real font.
  write_bytes(dir() / "empty.ttf", {});
  fs::create_directories(dir() / "folder.ttf");
  auto found = first_loadable_font({(dir() / "missing.ttf").string(),
                                    (dir() / "empty.ttf").string(), (dir() / "folder.ttf").string(),
                                    (dir() / "SFNS.ttf").string(), (dir() / "Arial.ttf").string()});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(Bytes(found->bytes().begin(), found->bytes().end()), bytes_of("Arial.ttf"));
  EXPECT_FALSE(first_loadable_font({(dir() / "SFNS.ttf").string()}).has_value());
  EXPECT_FALSE(first_loadable_font({}).has_value());
}

TEST_F(FontsTest, CollectionGivesItsFirstFace) {
  // Sans first, serif second: the hand font must be the sans face.
  write_bytes(dir() / "Chalkboard.ttc", make_collection({read_bytes(kDejaVu / "DejaVuSans.ttf"),
                                                         read_bytes(kDejaVu / "DejaVuSerif.ttf")}));
  // A later handwriting candidate with other bytes is present too, so the check on "hand" also
  // shows that the first candidate wins.
  copy("DejaVuSerif.ttf", "Comic Sans MS.ttf");
  copy("DejaVuSansMono.ttf", "Georgia.ttf");
  copy("DejaVuSerif.ttf", "SFNS.ttf");
  FontDefinitions base = FontDefinitions::builtin();
  FontDefinitions d = build();
  // The collection is stored whole; the index of 0 is what selects the sans face in it.
  EXPECT_EQ(data_bytes(d, "hand"), bytes_of("Chalkboard.ttc"));
  EXPECT_EQ(d.font_data.at("hand").index, 0u);
  EXPECT_EQ(data_bytes(d, "serif"), bytes_of("Georgia.ttf"));

  auto prop = with_front("system-ui", base.families[FontFamily::proportional()]);
  EXPECT_EQ(d.families[FontFamily::named("hand")], with_front("hand", prop));
  EXPECT_EQ(d.families[FontFamily::named("serif")], with_front("serif", prop));
  EXPECT_EQ(d.families[FontFamily::named("light")], base.families[FontFamily::proportional()]);

  // Through the toolkit, "hand" text is measured with the collection's sans face.
  gui::Fonts fonts(d);
  FontDefinitions sans_only;
  sans_only.font_data["sans"] = gui::FontData::from_owned(read_bytes(kDejaVu / "DejaVuSans.ttf"));
  sans_only.families[FontFamily::proportional()] = {"sans"};
  gui::Fonts reference(sans_only);
  float hand_w = fonts.glyph_width({20, FontFamily::named("hand")}, U'W');
  EXPECT_GT(hand_w, 0);
  EXPECT_EQ(hand_w, reference.glyph_width(gui::FontId::proportional(20), U'W'));
}

TEST_F(FontsTest, EmptyMonospaceListTakesSystemUiFirst) {
  copy("DejaVuSans.ttf", "Arial.ttf");
  FontDefinitions base = FontDefinitions::builtin();
  // With an empty list there is no second place to insert at, so the system font has to go to the
  // front.
  base.families[FontFamily::monospace()].clear();
  FontDefinitions d = build_font_definitions(base, candidates());
  EXPECT_EQ(d.families[FontFamily::monospace()], std::vector<std::string>{"system-ui"});
}

TEST(InstallFontsTest, InstallingTwiceLeavesTheSameFamilies) {
  gui::Context ctx;
  install_fonts(ctx);
  // This is a copy, so the second install can't alter what it is compared with.
  auto first = ctx.fonts()->definitions().families;
  install_fonts(ctx);
  auto second = ctx.fonts()->definitions().families;
  EXPECT_EQ(first, second);
  for (const auto& [family, list] : second) {
    // Zero is allowed because the machine may have no system font; two would mean the second
    // install stacked on the first.
    EXPECT_LE(std::count(list.begin(), list.end(), "system-ui"), 1);
  }
  for (const char* name : {"light", "hand", "serif"}) {
    EXPECT_TRUE(second.count(FontFamily::named(name))) << name;
  }
}

TEST(InstallFontsTest, CandidatesKeepTheMacPathsFirst) {
  FontCandidates c = default_font_candidates();
  ASSERT_GE(c.system_ui.size(), 2u);
  EXPECT_EQ(c.system_ui[0], "/System/Library/Fonts/SFNS.ttf");
  EXPECT_EQ(c.system_ui[1], "/System/Library/Fonts/Supplemental/Arial.ttf");
  std::vector<std::string> hand = handwriting_font_paths();
  EXPECT_EQ(hand,
            (std::vector<std::string>{"/System/Library/Fonts/Supplemental/Chalkboard.ttc",
                                      "/System/Library/Fonts/Supplemental/Comic Sans MS.ttf",
                                      "/System/Library/Fonts/Supplemental/Bradley Hand Bold.ttf"}));
  // More than three entries: the macOS paths and at least one more after them. It also keeps the
  // std::equal below within the list.
  ASSERT_GT(c.hand.size(), 3u);
  EXPECT_TRUE(std::equal(hand.begin(), hand.end(), c.hand.begin()));
  ASSERT_GE(c.serif.size(), 2u);
  EXPECT_EQ(c.serif[0], "/System/Library/Fonts/NewYork.ttf");
  EXPECT_EQ(c.serif[1], "/System/Library/Fonts/Supplemental/Georgia.ttf");
}

TEST(InstallFontsTest, ABundleLooksInItsOwnFontsFolderBeforeTheSystemFiles) {
  // A folder is expected only when the executable sits in Contents/MacOS; the last two cases each
  // have just one of those two parts.
  struct Case {
    const char* executable;
    std::optional<std::string> folder;
  } cases[] = {
      {"/opt/Quillbloom.app/Contents/MacOS/quillbloom",
       "/opt/Quillbloom.app/Contents/Resources/fonts"},
      {"/home/u/src/quillbloom/build/release/quillbloom", std::nullopt},
      {"/opt/Contents/quillbloom", std::nullopt},
      {"/opt/MacOS/quillbloom", std::nullopt},
  };
  for (const Case& c : cases) {
    auto folder = bundled_fonts_folder(c.executable);
    EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder)
        << c.executable;
  }

  const FontCandidates plain = font_candidates(std::nullopt);
  const FontCandidates bundled = font_candidates("/b/fonts");
  EXPECT_EQ(plain.hand, (std::vector<std::string>{
                            "/System/Library/Fonts/Supplemental/Chalkboard.ttc",
                            "/System/Library/Fonts/Supplemental/Comic Sans MS.ttf",
                            "/System/Library/Fonts/Supplemental/Bradley Hand Bold.ttf",
                            "/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf"}));
  for (auto [with, without] :
       {std::pair{&bundled.system_ui, &plain.system_ui}, std::pair{&bundled.hand, &plain.hand},
        std::pair{&bundled.serif, &plain.serif}}) {
    // The macOS files, then a copy in the bundle of each Debian file, then the Debian files.
    const auto mac = static_cast<std::size_t>(
        std::count_if(without->begin(), without->end(),
                      [](const std::string& p) { return p.rfind("/System/", 0) == 0; }));
    std::vector<std::string> expected(without->begin(), without->begin() + mac);
    for (std::size_t i = mac; i < without->size(); ++i) {
      expected.push_back("/b/fonts/" + fs::path((*without)[i]).filename().string());
    }
    expected.insert(expected.end(), without->begin() + mac, without->end());
    EXPECT_EQ(*with, expected);
  }
  // A build run from the source tree has no bundle.
  EXPECT_EQ(default_font_candidates().hand, plain.hand);
}

// The names returned are those of the families built above, so digits in the "light" styles never
// use the system font.
TEST(DigitFamilyTest, ByStyle) {
  EXPECT_EQ(digit_family(ThemeStyle::Standard), "light");
  EXPECT_EQ(digit_family(ThemeStyle::PencilArt), "light");
  EXPECT_EQ(digit_family(ThemeStyle::Sketch), "hand");
  EXPECT_EQ(digit_family(ThemeStyle::Editorial), "serif");
}

}  // namespace
}  // namespace quill::ui
