#pragma once
// The largest an avatar is ever drawn, which bounds how much of a picture is worth keeping.
#include "gui/shell.h"

namespace quill::pictures {

// The avatar of the player profile and of the Account page, in points; the leaderboard rows, the
// heart history and the title bar draw smaller ones.
inline constexpr float kLargeAvatarSide = 76;
// That avatar's side in pixels at the finest scale a window runs at.
inline constexpr int kLargestAvatarPixels =
    static_cast<int>(kLargeAvatarSide * gui::kMaxPixelsPerPoint);

}  // namespace quill::pictures
