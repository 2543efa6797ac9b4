#pragma once
// Round player avatars: the downloaded picture, or a coloured disc with the player's initials.
#include <optional>
#include <string>
#include <string_view>

#include "gui/painter.h"
#include "gui/response.h"
#include "gui/ui.h"
#include "records/theme.h"

namespace quill::ui {

// The first letter or digit of the word.
std::optional<char32_t> first_alphanumeric(std::string_view word);
// Up to two upper-case initials of the name's words; "?" when there are none.
std::string avatar_initials(std::string_view name);
// Index 0..3 of the disc colour (focus, short break, long break, accent) for the name.
unsigned avatar_color_index(std::string_view name);

void paint_avatar(gui::Painter& painter, const gui::Rect& rect,
                  std::optional<gui::TextureId> texture, std::string_view name, const Theme& theme);
gui::Response avatar_button(gui::Ui& ui, const gui::Rect& rect,
                            std::optional<gui::TextureId> texture, std::string_view name,
                            const Theme& theme);

}  // namespace quill::ui
