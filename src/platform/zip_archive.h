#pragma once
// Zip archives of bundle folders, with libzip.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/status.h"

namespace quill::platform {

// Unpacks the zip file into `destination` (made when missing), keeping each entry's permission
// bits (the executable bits) and symbolic links; but no entry is ever set-user-id, set-group-id,
// sticky, or writable by the group or others. An entry whose name is absolute or holds a ".."
// component, or that would be written through a symbolic link, or a link whose target leaves
// `destination`, is refused: nothing is ever written outside `destination`. Entry count and
// unpacked size are bounded. Done, or the failure's description.
Status unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& destination);

// Writes `folder` into a new zip file whose top entry is the folder's own name, keeping modes
// and storing symbolic links as links. Done, or the failure's description.
Status write_zip(const std::filesystem::path& folder, const std::filesystem::path& zip);

}  // namespace quill::platform
