/*
 * Turns the update state into banner wording with one compile-time branch per kind of state.
 */
#include "ui/kit/update_banner.h"

#include <type_traits>

namespace quill::ui {

std::optional<UpdateBanner> update_banner_text(const UpdateState& state) {
  return std::visit(
      [](const auto& s) -> std::optional<UpdateBanner> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, update::NoUpdate>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, update::Available>) {
          return UpdateBanner{"Version " + s.release.version + " is available", "Update"};
        } else if constexpr (std::is_same_v<T, update::Installing>) {
          return UpdateBanner{"Updating to " + s.release.version + "\u2026", std::nullopt};
        } else {
          // This branch takes every state not named above, so a new alternative in the variant
          // would show the failure text until it has its own branch.
          return UpdateBanner{"The update did not install", "Retry"};
        }
      },
      state);
}

}  // namespace quill::ui
