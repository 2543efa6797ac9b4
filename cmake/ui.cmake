# The window's side of the seam to the request threads, the updater and the worker loop.
add_library(quill_ui_window_link STATIC src/ui/window_link.cpp)
target_include_directories(quill_ui_window_link PUBLIC src)
target_link_libraries(quill_ui_window_link
  PUBLIC quill_api_client quill_gui_context PRIVATE quill_update_install)

# The app object, the per-frame pass and the main window.
add_library(quill_ui_app STATIC
  src/ui/pages/page.cpp
  src/ui/kit/avatar.cpp
  src/ui/pages/settings.cpp
  src/ui/window.cpp
  src/ui/app.cpp
  src/ui/pages/stats.cpp
  src/ui/pages/about.cpp
  src/ui/pages/leaderboard.cpp
  src/ui/pages/account.cpp
  src/ui/pages/theme_editor.cpp
  src/ui/pages/theme_gallery.cpp
  src/ui/pages/themes_page.cpp
)
target_include_directories(quill_ui_app PUBLIC src)
target_link_libraries(quill_ui_app PUBLIC quill_svg quill_ui_timer quill_ui_kit quill_tray quill_capture quill_gui_context)
target_link_libraries(quill_ui_app PUBLIC quill_icon quill_api_client quill_ui_window_link quill_update_check)
# Unicode letters and case mapping of the avatars' initials.
pkg_check_modules(QUILL_UI_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(quill_ui_app PRIVATE PkgConfig::QUILL_UI_GLIB)
