#pragma once
// The program's vector icons: title bar, tabs and timer controls.
#include <cstdint>

#include "gui/color.h"
#include "gui/geometry.h"
#include "gui/painter.h"

namespace quill::ui {

// Play/Pause and SoundOn/Muted are chosen as Play + running and SoundOn + muted, so those ids
// must keep their values.
enum class Icon : std::uint8_t {
  Back = 0,
  Minimize = 1,
  Close = 2,
  Play = 3,
  Pause = 4,
  Skip = 5,
  SoundOn = 6,
  Muted = 7,
  Clock = 8,
  Sliders = 9,
  Palette = 10,
  Calendar = 11,
  Cloud = 12,
  Info = 13,
  Pencil = 14,
  Trash = 15,
  Restart = 16,
  Trophy = 17,
  Person = 18,
};

inline constexpr std::uint8_t kIconCount = 19;

// Width of every icon outline.
inline constexpr float ICON_STROKE = 1.6f;

// Icon + flag, for the pairs whose second member follows the first.
constexpr Icon icon_with_flag(Icon base, bool flag) {
  return static_cast<Icon>(static_cast<std::uint8_t>(base) + (flag ? 1 : 0));
}

// Paints the icon centred on `centre`, about 18 points across; a fully transparent colour paints
// nothing.
void paint_icon(gui::Painter& painter, Icon icon, gui::Color32 color, gui::Pos2 centre);

}  // namespace quill::ui
