#pragma once
// Bytes as text, for showing a key or a digest.
#include <string>

namespace quill::platform {

// Lower-case hexadecimal.
std::string to_hex(const std::string& bytes);

}  // namespace quill::platform
