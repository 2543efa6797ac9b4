#pragma once
// The desktop's modal file-open dialog (zenity). The caller's frame waits while it is open: it
// is the user's own dialog, and it ends when they choose or cancel.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform {

struct FileOpenDialog {
  std::string title;
  std::string filter_name;
  std::vector<std::string> extensions;  // without the dot, matched as written
};

// The zenity command line for the dialog, program name first.
std::vector<std::string> file_dialog_command(const FileOpenDialog& dialog);

// The chosen file; nothing when the user cancelled, zenity is missing or there is no display.
std::optional<std::filesystem::path> open_file_dialog(const FileOpenDialog& dialog);

// A picture for the user's profile: PNG, JPEG or WebP.
std::optional<std::filesystem::path> pick_profile_picture();

}  // namespace quill::platform
