# The app object, the per-frame pass and the main window.
add_library(quill_ui_app STATIC
  src/ui/page.cpp
  src/ui/avatar.cpp
  src/ui/settings.cpp
  src/ui/window.cpp
  src/ui/app.cpp
  src/ui/stats.cpp
  src/ui/about.cpp
  src/ui/leaderboard.cpp
  src/ui/account.cpp
  src/ui/theme_editor.cpp
  src/ui/theme_gallery.cpp
  src/ui/themes_page.cpp
)
target_include_directories(quill_ui_app PUBLIC src)
target_link_libraries(quill_ui_app PUBLIC quill_svg quill_ui_timer quill_ui_kit quill_tray quill_capture quill_gui_context)
target_link_libraries(quill_ui_app PUBLIC quill_icon quill_api_client quill_update_check)
# Unicode letters and case mapping of the avatars' initials.
pkg_check_modules(QUILL_UI_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(quill_ui_app PRIVATE PkgConfig::QUILL_UI_GLIB)
