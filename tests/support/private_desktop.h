#pragma once
// Tests that reach the desktop's keyring run only inside scripts/desktop-env, which sets
// QUILL_DESKTOP_ROOT: there the keyring is a throw-away one. Anywhere else it is the developer's
// own, and a save of settings with no session removes the session stored there.
#include <cstdlib>

namespace quill::test {

inline bool inside_private_desktop() {
  const char* root = std::getenv("QUILL_DESKTOP_ROOT");
  return root != nullptr && *root != '\0';
}

inline constexpr char kNeedsPrivateDesktop[] =
    "skipped: reaches the desktop keyring, so it runs only inside scripts/desktop-env "
    "(scripts/desktop-env ctest ..., or scripts/desktop-env <test program>)";

}  // namespace quill::test
