#pragma once
// Settings the program makes in its own environment for the libraries inside it, kept out of the
// programs it starts: a browser or a file dialog started from here must see the user's
// environment, not ours (a library setting such as NO_AT_BRIDGE=1 would hide a child from
// screen readers).
#include <string>
#include <vector>

namespace quill::platform {

// setenv(name, value, 0): a value already there (the user's) wins. A variable this sets is
// remembered and left out of `child_environment`. Call it before other threads read the
// environment, or accept that setenv races with their getenv.
void set_default_for_this_process(const char* name, const char* value);

// The process's environment without the variables that `set_default_for_this_process` set.
class ChildEnvironment {
 public:
  ChildEnvironment();
  // A null-terminated array for posix_spawn / exec; valid while this object lives.
  char* const* envp() { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace quill::platform
