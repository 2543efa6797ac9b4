#pragma once
// What the request threads ask of the window, and no more: the program fills it from its GUI
// shell (ui/window_link.h), a test from its own. Each may be called from any thread.
#include <functional>
#include <string>

#include "core/texture_handle.h"
#include "pictures/avatar_picture.h"

namespace quill {

struct WindowLink {
  // Asks for a repaint of the current viewport.
  std::function<void()> repaint;
  // Opens the address in the user's browser, in a new tab.
  std::function<void(std::string address)> open_address;
  // Registers a decoded picture under `name`, drawn with linear filtering.
  std::function<TextureHandle(std::string name, const gui::ColorImage& picture)> register_texture;
};

}  // namespace quill
