#pragma once
// The running program's own executable, and starting a program that outlives it.
#include <filesystem>
#include <optional>
#include <string>

#include <variant>
#include <vector>
#include "platform/status.h"

namespace quill::platform {

// The real path of the running executable (every symbolic link followed), or the system's
// description of why it could not be found.
std::variant<std::filesystem::path, std::string> executable_real_path();

// Starts the program at the full path `argv[0]` with `argv` as its arguments, in a session of
// its own so that it outlives this process, standard streams inherited, never waited for (and
// never left a zombie). Done, or the system's description of a failed start.
Status start_detached_process(const std::vector<std::string>& argv);

}  // namespace quill::platform
