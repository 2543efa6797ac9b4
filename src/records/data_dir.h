#pragma once
#include <filesystem>

namespace quill {

// $HOME/Library/Application Support/brenvik (or ./brenvik without a home), created on every
// call; a failure to create it is ignored.
std::filesystem::path data_dir();

}  // namespace quill
