#pragma once
// Reading a small file whole with a bound on its size: a bundle's signature files and the
// signing key, none of which may make the reader take more than a real one needs.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::platform::detail {

// The whole file, refused when it is larger than `max_bytes`, a link or not a regular file.
std::optional<std::string> read_bounded(const std::filesystem::path& path, std::size_t max_bytes,
                                        std::string& problem);

}  // namespace quill::platform::detail
