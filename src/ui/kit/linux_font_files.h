#pragma once
// The Debian font files that the drawing styles use on Linux, each family's in the order it
// tries them, with the copyright file of their package. A release bundle carries a copy of the
// first one present of each family in its fonts folder, so that it looks the same wherever it
// is unpacked.
#include <array>

namespace quill::ui {

struct LinuxFontFile {
  const char* path;
  const char* copyright;
};

inline constexpr std::array<LinuxFontFile, 3> kLinuxSystemUiFonts{{
    {"/usr/share/fonts/opentype/inter/Inter-Regular.otf", "/usr/share/doc/fonts-inter/copyright"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "/usr/share/doc/fonts-liberation2/copyright"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
     "/usr/share/doc/fonts-dejavu-core/copyright"},
}};

inline constexpr std::array<LinuxFontFile, 1> kLinuxHandFonts{{
    {"/usr/share/fonts/opentype/comic-neue/ComicNeue-Regular.otf",
     "/usr/share/doc/fonts-comic-neue/copyright"},
}};

inline constexpr std::array<LinuxFontFile, 2> kLinuxSerifFonts{{
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
     "/usr/share/doc/fonts-liberation2/copyright"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
     "/usr/share/doc/fonts-dejavu-core/copyright"},
}};

// Inside the bundle, relative to its folder.
inline constexpr const char* kBundledFontsFolder = "Contents/Resources/fonts";

}  // namespace quill::ui
