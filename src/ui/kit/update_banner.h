#pragma once
// The text of the update banner on the timer screen and the About page.
#include <optional>
#include <string>

#include "protocol/release.h"

namespace quill::ui {

struct UpdateBanner {
  std::string text;
  std::optional<std::string> button;  // "Update" or "Retry"
  friend bool operator==(const UpdateBanner&, const UpdateBanner&) = default;
};

// None while no update is known. A failure's message is not shown in the banner.
std::optional<UpdateBanner> update_banner_text(const UpdateState& state);

}  // namespace quill::ui
