#pragma once
// The typefaces of the four drawing styles: a system sans-serif for ordinary text, a
// handwriting face for the sketch style and a serif for the editorial style, with the toolkit's
// built-in fonts behind them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/context.h"
#include "gui/font_definitions.h"
#include "records/theme.h"

namespace quill::ui {

// Names of the font data and of the named families.
inline constexpr const char* kSystemUiFont = "system-ui";
inline constexpr const char* kLightFamily = "light";
inline constexpr const char* kHandFamily = "hand";
inline constexpr const char* kSerifFamily = "serif";

// Candidate files of each added font, tried in order.
struct FontCandidates {
  std::vector<std::string> system_ui;
  std::vector<std::string> hand;
  std::vector<std::string> serif;
};

// The fonts folder of the bundle whose executable this is (…/Contents/MacOS/<name>), or none
// for an executable outside a bundle.
std::optional<std::filesystem::path> bundled_fonts_folder(const std::filesystem::path& executable);

// The macOS files first, in their order, then the bundle's copies of the Debian files (when
// `bundled_fonts` is given), then the files of Debian's font packages.
FontCandidates font_candidates(const std::optional<std::filesystem::path>& bundled_fonts);

// font_candidates() with the fonts folder of the running bundle, if it runs from one.
FontCandidates default_font_candidates();

// The three macOS handwriting faces in the Supplemental fonts folder.
std::vector<std::string> handwriting_font_paths();

// The whole contents of the first path that reads and parses as a font (face 0), mapped from
// the file; none when no path qualifies. Unreadable and unparsable files are skipped silently.
std::optional<gui::FontData> first_loadable_font(const std::vector<std::string>& paths);

// `defaults` with "light" holding its proportional list, the system sans-serif in front of the
// proportional family (and second in the monospace one), and "hand" and "serif" each with its
// own face in front of the proportional family. A font that does not load leaves its place out.
gui::FontDefinitions build_font_definitions(gui::FontDefinitions defaults,
                                            const FontCandidates& candidates);

// The style fonts (from the default candidates) over the toolkit's built-in ones.
gui::FontDefinitions style_font_definitions();

// Installs style_font_definitions() into the context, replacing whatever fonts it held. Reads
// the font files: meant to run once per GUI context, never per frame.
void install_fonts(gui::Context& ctx);

// The family of the timer's large figures in this style.
std::string_view digit_family(ThemeStyle style);

}  // namespace quill::ui
