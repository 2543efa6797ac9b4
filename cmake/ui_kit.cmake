# The program's own look on top of the toolkit: colours and inks, hand-drawn geometry, icons,
# widgets, style fonts.
add_library(quill_ui_kit STATIC
  src/ui/kit/colors.cpp
  src/ui/kit/contrast.cpp
  src/ui/kit/geometry.cpp
  src/ui/kit/chart_style.cpp
  src/ui/kit/icons.cpp
  src/ui/kit/update_banner.cpp
  src/ui/kit/fonts.cpp
  src/ui/kit/widgets.cpp
  src/ui/kit/keys.cpp
  src/ui/kit/slider_keys.cpp
  src/ui/kit/avatar.cpp
)
target_include_directories(quill_ui_kit PUBLIC src)
target_link_libraries(quill_ui_kit PUBLIC quill_records quill_gui quill_gui_context PRIVATE quill_self_process)

# Unicode letters and case mapping of the avatars' initials.
pkg_check_modules(QUILL_UI_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(quill_ui_kit PRIVATE PkgConfig::QUILL_UI_GLIB)
