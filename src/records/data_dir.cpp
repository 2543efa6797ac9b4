/*
 * Picks the data folder from the user's home and makes sure it exists before handing the path
 * back.
 */
#include "records/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace quill {

namespace {

// An empty HOME counts as unset, so the password database is asked next; an empty path means
// neither gave a home.
std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path data_dir() {
  std::filesystem::path home = home_dir();
  std::filesystem::path dir = home.empty() ? std::filesystem::path(".") / "brenvik"
                                           : home / "Library" / "Application Support" / "brenvik";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace quill
