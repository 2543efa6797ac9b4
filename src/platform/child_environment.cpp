/*
 * Gives the process default environment variables and builds, for child programs, a copy of the
 * environment without them. One mutex covers both the remembered entries and the walk over
 * `environ`, so a copy never sees a default set but not yet remembered.
 */
#include "platform/child_environment.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

extern char** environ;

namespace quill::platform {
namespace {

std::mutex& names_mutex() {
  static std::mutex mutex;
  return mutex;
}
// "NAME=value" as set here: a variable changed since is no longer ours to leave out.
std::vector<std::string>& entries_set_here() {
  static std::vector<std::string> entries;
  return entries;
}

bool set_here(std::string_view entry) {
  for (const std::string& e : entries_set_here()) {
    if (e == entry) return true;
  }
  return false;
}

}  // namespace

void set_default_for_this_process(const char* name, const char* value) {
  std::lock_guard lock(names_mutex());
  if (std::getenv(name) != nullptr) return;
  if (setenv(name, value, 0) == 0) entries_set_here().push_back(std::string(name) + "=" + value);
}

ChildEnvironment::ChildEnvironment() {
  {
    std::lock_guard lock(names_mutex());
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      if (!set_here(*e)) entries_.emplace_back(*e);
    }
  }
  // Pointers are taken only once `entries_` is complete, since a growing vector moves its strings
  // and would leave them dangling.
  for (std::string& e : entries_) pointers_.push_back(e.data());
  pointers_.push_back(nullptr);
}

}  // namespace quill::platform
