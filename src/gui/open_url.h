#pragma once
// Hands an address to the desktop's default handler.
#include <string>
#include <vector>

namespace quill::gui {

// Starts the program with the arguments as they are (no shell reads them) and reaps it in the
// background. Returns false when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

// Opens the address with xdg-open.
bool open_url_with_system(const std::string& url);

}  // namespace quill::gui
