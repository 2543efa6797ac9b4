#pragma once
// The install's work folder in the shared temporary folder: made fresh and private under a name
// nobody can foresee, locked while the install lives, and cleared away once its install is gone.
#include <filesystem>
#include <string_view>
#include <variant>

#include "platform/file_lock.h"

namespace quill {

// The start of the name of an install's work folder; the process id, a hyphen and six random
// characters follow.
inline constexpr std::string_view kWorkFolderPrefix = "quillbloom-update-";

struct WorkFolder {
  std::filesystem::path path;
  platform::FileLock lock;  // held as long as the install uses the folder
};

// Makes a new work folder in `temp_folder` (made when missing), mode 0700. The folder, or the
// failure's message.
std::variant<WorkFolder, std::string> make_work_folder(const std::filesystem::path& temp_folder);

// Removes this user's work folders in `temp_folder` whose install has ended without removing
// them (killed, or its machine stopped): those whose process is gone, or is this one, and whose
// lock nobody holds. Another user's folders and a live install's are left alone.
void remove_abandoned_work_folders(const std::filesystem::path& temp_folder);

}  // namespace quill
