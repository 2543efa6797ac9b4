/*
 * Maps single SDL values to the toolkit's keys, modifiers and buttons, and its cursor icons back
 * to SDL's, without keeping state. Keys and buttons with no counterpart give nullopt, on which the
 * window loop drops the event.
 */
#include "gui/sdl_input.h"

namespace quill::gui {

std::optional<Key> key_from_sdl(SDL_Keycode code) {
  if (code >= SDLK_a && code <= SDLK_z) {
    // Works only while the letters stand in alphabetical order without gaps in Key: SDLK_c is
    // SDLK_a + 2 and so becomes Key::A + 2.
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDLK_a));
  }
  if (code >= SDLK_0 && code <= SDLK_9) {
    // The same offset rule for the digit row. Keypad digits have other codes, match nothing here
    // and end as nullopt.
    return static_cast<Key>(static_cast<int>(Key::Num0) + (code - SDLK_0));
  }
  if (code >= SDLK_F1 && code <= SDLK_F12) {
    // SDL numbers F13 and up in a separate range, so the offset must stop at F12.
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDLK_F1));
  }
  switch (code) {
    case SDLK_DOWN:
      return Key::ArrowDown;
    case SDLK_LEFT:
      return Key::ArrowLeft;
    case SDLK_RIGHT:
      return Key::ArrowRight;
    case SDLK_UP:
      return Key::ArrowUp;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_INSERT:
      return Key::Insert;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_PAGEUP:
      return Key::PageUp;
    case SDLK_PAGEDOWN:
      return Key::PageDown;
    default:
      return std::nullopt;
  }
}

Modifiers modifiers_from_sdl(Uint16 mod) {
  Modifiers m;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  // Shortcuts tested through command therefore answer to Ctrl on every platform; the GUI key is
  // not read.
  m.command = m.ctrl;
  return m;
}

std::optional<PointerButton> button_from_sdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return PointerButton::Primary;
    case SDL_BUTTON_RIGHT:
      return PointerButton::Secondary;
    case SDL_BUTTON_MIDDLE:
      return PointerButton::Middle;
    default:
      return std::nullopt;
  }
}

SDL_SystemCursor sdl_cursor(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::PointingHand:
    case CursorIcon::Grab:
    case CursorIcon::Grabbing:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorIcon::Text:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorIcon::Crosshair:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorIcon::Move:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorIcon::NotAllowed:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorIcon::Wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorIcon::ResizeHorizontal:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorIcon::ResizeVertical:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorIcon::Default:
    // None has no SDL cursor. The shell hides the pointer for it before asking here, so the arrow
    // only completes the mapping.
    case CursorIcon::None:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace quill::gui
