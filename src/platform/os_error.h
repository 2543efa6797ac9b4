#pragma once
// The system's own words for an errno value, as the platform layer's failures quote them.
#include <string>
#include <system_error>

namespace quill::platform {

inline std::string os_error_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

}  // namespace quill::platform
