#pragma once
// Swapping what two paths name in one step.
#include <filesystem>
#include <system_error>

namespace quill::platform {

// Exchanges `a` and `b` (both must exist) at once: neither path is ever missing, not even when
// the process is killed. Returns the error, or none on success.
std::error_code exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether exchange_paths failed because the kernel or the file system cannot exchange at all
// (rather than refusing this one), so that two renames must do instead.
bool exchange_unsupported(const std::error_code& error);

}  // namespace quill::platform
