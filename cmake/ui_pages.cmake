# The pages behind the tab row: options, themes (gallery and editor), activity, leaderboard and
# profiles, account, about. They draw the shared state with the widget kit and know nothing of the
# app object or the window around them.
add_library(quill_ui_pages STATIC
  src/ui/pages/page.cpp
  src/ui/pages/settings.cpp
  src/ui/pages/stats.cpp
  src/ui/pages/about.cpp
  src/ui/pages/leaderboard.cpp
  src/ui/pages/account.cpp
  src/ui/pages/theme_editor.cpp
  src/ui/pages/theme_gallery.cpp
  src/ui/pages/themes_page.cpp
)
target_include_directories(quill_ui_pages PUBLIC src)
target_link_libraries(quill_ui_pages
  PUBLIC quill_core quill_ui_kit quill_gui quill_gui_context quill_pictures quill_icon
  PRIVATE quill_platform)
