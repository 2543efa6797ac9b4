/*
 * Builds the font set of a GUI context. Candidate paths are listed for each role, the first file
 * that loads as a font is registered under a name, and that name is put into the family lists
 * ahead of or among the built-in faces. install_fonts runs the whole chain, from locating the
 * executable to handing over the definitions, and digit_family names families built here. A role
 * whose files all fail to load is left out, and its family keeps the other faces.
 */
#include "ui/kit/fonts.h"

#include <filesystem>
#include <limits>

#include "gui/font_face.h"
#include "platform/self_process.h"
#include "ui/kit/linux_font_files.h"

namespace quill::ui {
namespace {

using gui::FontData;
using gui::FontDefinitions;
using gui::FontFamily;

constexpr const char* kSupplemental = "/System/Library/Fonts/Supplemental";

// Registers the first loadable candidate under `name`; false when none loads.
bool add_font(FontDefinitions& defs, const std::string& name,
              const std::vector<std::string>& candidates) {
  auto data = first_loadable_font(candidates);
  // On failure nothing is registered, so a caller may put the name into a family only after a true
  // result.
  if (!data) return false;
  // Face 0 of the file, unscaled and unshifted.
  defs.font_data[name] = std::move(*data);
  return true;
}

}  // namespace

std::vector<std::string> handwriting_font_paths() {
  std::vector<std::string> out;
  for (const char* file : {"Chalkboard.ttc", "Comic Sans MS.ttf", "Bradley Hand Bold.ttf"}) {
    out.push_back(std::string(kSupplemental) + "/" + file);
  }
  return out;
}

std::optional<std::filesystem::path> bundled_fonts_folder(const std::filesystem::path& executable) {
  // A bundle keeps its executable in Contents/MacOS; a build run from the source tree does not.
  const std::filesystem::path macos = executable.parent_path();
  if (macos.filename() != "MacOS" || macos.parent_path().filename() != "Contents") {
    return std::nullopt;
  }
  // For /Apps/Q.app/Contents/MacOS/q this goes up from MacOS to /Apps/Q.app and appends
  // kBundledFontsFolder.
  return macos.parent_path().parent_path() / kBundledFontsFolder;
}

FontCandidates font_candidates(const std::optional<std::filesystem::path>& bundled_fonts) {
  // The bundle's own copies before the system's files, so that an unpacked release looks the
  // same on every machine.
  auto add_linux = [&](std::vector<std::string>& out, const auto& files) {
    if (bundled_fonts) {
      for (const LinuxFontFile& file : files) {
        // Just the file name is kept, so the copies must lie directly in the bundle's folder, and
        // two listed files of the same name would share one copy.
        out.push_back((*bundled_fonts / std::filesystem::path(file.path).filename()).string());
      }
    }
    for (const LinuxFontFile& file : files) out.push_back(file.path);
  };
  FontCandidates c;
  c.system_ui = {
      "/System/Library/Fonts/SFNS.ttf",
      "/System/Library/Fonts/Supplemental/Arial.ttf",
  };
  // Appended after the macOS paths because the first file that loads wins.
  add_linux(c.system_ui, kLinuxSystemUiFonts);
  c.hand = handwriting_font_paths();
  add_linux(c.hand, kLinuxHandFonts);
  c.serif = {
      "/System/Library/Fonts/NewYork.ttf",
      "/System/Library/Fonts/Supplemental/Georgia.ttf",
  };
  add_linux(c.serif, kLinuxSerifFonts);
  return c;
}

FontCandidates default_font_candidates() {
  auto executable = platform::executable_real_path();
  // When the lookup yields something other than a path, the candidates are built as for a program
  // outside a bundle.
  const auto* path = std::get_if<std::filesystem::path>(&executable);
  return font_candidates(path != nullptr ? bundled_fonts_folder(*path) : std::nullopt);
}

std::optional<FontData> first_loadable_font(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // A style's face may never draw: the check's pages are not kept.
    auto data =
        FontData::map_file(path, std::numeric_limits<std::uint64_t>::max(),
                           [](std::span<const std::uint8_t> b) { return gui::is_font(b, 0); });
    // The predicate above parses face 0, so a file that can be read but is not a font gives way to
    // the next path.
    if (data) return data;
  }
  return std::nullopt;
}

FontDefinitions build_font_definitions(FontDefinitions defs, const FontCandidates& candidates) {
  std::vector<std::string>& proportional = defs.families[FontFamily::proportional()];
  std::vector<std::string>& monospace = defs.families[FontFamily::monospace()];
  // The light family keeps the built-in proportional faces without the system font.
  defs.families[FontFamily::named(kLightFamily)] = proportional;

  // This must stay between the copy into the light family, which has to miss the system font, and
  // the loop below, which copies the proportional list with that font already in front.
  if (add_font(defs, kSystemUiFont, candidates.system_ui)) {
    proportional.insert(proportional.begin(), kSystemUiFont);
    // Second place keeps the built-in monospace face in charge of column widths. An empty list has
    // no second place, so there the font goes in at the front.
    monospace.insert(monospace.begin() + (monospace.empty() ? 0 : 1), kSystemUiFont);
  }

  for (auto [name, paths] :
       {std::pair{kHandFamily, &candidates.hand}, std::pair{kSerifFamily, &candidates.serif}}) {
    // A copy, so that the hand and serif faces do not slip into the proportional family or into
    // each other's.
    std::vector<std::string> family = proportional;
    if (add_font(defs, name, *paths)) family.insert(family.begin(), name);
    // Registered even if the face did not load, so the names digit_family returns always have a
    // family behind them.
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

std::string_view digit_family(ThemeStyle style) {
  switch (style) {
    case ThemeStyle::Sketch:
      return kHandFamily;
    case ThemeStyle::Editorial:
      return kSerifFamily;
    case ThemeStyle::Standard:
    case ThemeStyle::PencilArt:
      break;
  }
  return kLightFamily;
}

}  // namespace quill::ui
