/*
 * Chooses the fonts the interface draws with, from lists of system paths and the toolkit's
 * built-in faces. Installing builds a full set of definitions: the first usable file of each list
 * is loaded, registered under a family name and placed ahead of its fallbacks. Themes then pick a
 * family for their digits by name. Since missing files only shorten a family, those names exist on
 * every system.
 */
#include "ui/fonts.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "gui/font_face.h"

namespace quill::ui {
namespace {

using gui::FontData;
using gui::FontDefinitions;
using gui::FontFamily;

constexpr const char* kSupplemental = "/System/Library/Fonts/Supplemental";

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::error_code ec;
  // The error-code form reports a bad path as false instead of throwing, and directories are
  // turned away before being opened as a stream.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  // Opened at the end so that tellg gives the size; the seek back to 0 must come before the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

// Registers the first loadable candidate under `name`; false when none loads.
bool add_font(FontDefinitions& defs, const std::string& name,
              const std::vector<std::string>& candidates) {
  auto bytes = first_loadable_font(candidates);
  if (!bytes) return false;
  // Face 0 of the file, unscaled and unshifted.
  defs.font_data[name] = FontData::from_owned(std::move(*bytes));
  return true;
}

}  // namespace

// The order is the order of preference.
std::vector<std::string> handwriting_font_paths() {
  std::vector<std::string> out;
  for (const char* file : {"Chalkboard.ttc", "Comic Sans MS.ttf", "Bradley Hand Bold.ttf"}) {
    out.push_back(std::string(kSupplemental) + "/" + file);
  }
  return out;
}

// Paths for macOS and Linux share each list, since files that do not exist are passed over.
// Earlier entries win.
FontCandidates default_font_candidates() {
  FontCandidates c;
  c.system_ui = {
      "/System/Library/Fonts/SFNS.ttf",
      "/System/Library/Fonts/Supplemental/Arial.ttf",
      "/usr/share/fonts/opentype/inter/Inter-Regular.otf",
      "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
  };
  c.hand = handwriting_font_paths();
  c.hand.push_back("/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf");
  c.serif = {
      "/System/Library/Fonts/NewYork.ttf",
      "/System/Library/Fonts/Supplemental/Georgia.ttf",
      "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
  };
  return c;
}

std::optional<std::vector<std::uint8_t>> first_loadable_font(
    const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    auto bytes = read_file(path);
    // A file that can be read but is not a font gives way to the next candidate.
    if (bytes && gui::is_font(*bytes, 0)) return bytes;
  }
  return std::nullopt;
}

// The order of steps matters: the light family is copied before the system font goes in, and the
// handwriting and serif families are copied after it.
FontDefinitions build_font_definitions(FontDefinitions defs, const FontCandidates& candidates) {
  std::vector<std::string>& proportional = defs.families[FontFamily::proportional()];
  std::vector<std::string>& monospace = defs.families[FontFamily::monospace()];
  // The light family keeps the built-in proportional faces without the system font.
  defs.families[FontFamily::named(kLightFamily)] = proportional;

  if (add_font(defs, kSystemUiFont, candidates.system_ui)) {
    proportional.insert(proportional.begin(), kSystemUiFont);
    // Goes second, so the fixed-width face stays first and the system font fills its gaps; an
    // empty list takes it at the front.
    monospace.insert(monospace.begin() + (monospace.empty() ? 0 : 1), kSystemUiFont);
  }

  for (auto [name, paths] :
       {std::pair{kHandFamily, &candidates.hand}, std::pair{kSerifFamily, &candidates.serif}}) {
    // Starting from the proportional list means that a missing handwriting or serif font leaves a
    // family that still draws text.
    std::vector<std::string> family = proportional;
    if (add_font(defs, name, *paths)) family.insert(family.begin(), name);
    defs.families[FontFamily::named(name)] = std::move(family);
  }
  return defs;
}

FontDefinitions style_font_definitions() {
  return build_font_definitions(FontDefinitions::builtin(), default_font_candidates());
}

void install_fonts(gui::Context& ctx) {
  ctx.set_fonts(style_font_definitions());
}

// Returns only names that build_font_definitions registers, whether or not their font files were
// found.
std::string_view digit_family(ThemeStyle style) {
  switch (style) {
    case ThemeStyle::Sketch:
      return kHandFamily;
    case ThemeStyle::Editorial:
      return kSerifFamily;
    // Named without a default case, so that a compiler warning can point out a style added later.
    case ThemeStyle::Standard:
    case ThemeStyle::PencilArt:
      break;
  }
  return kLightFamily;
}

}  // namespace quill::ui
