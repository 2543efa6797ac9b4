# The program's own look on top of the toolkit: colours and inks, hand-drawn geometry, icons,
# widgets, style fonts.
add_library(quill_ui_kit STATIC
  src/ui/colors.cpp
  src/ui/geometry.cpp
  src/ui/chart_style.cpp
  src/ui/icons.cpp
  src/ui/update_banner.cpp
  src/ui/fonts.cpp
  src/ui/widgets.cpp
  src/ui/keys.cpp
)
target_include_directories(quill_ui_kit PUBLIC src)
target_link_libraries(quill_ui_kit PUBLIC quill_records quill_gui quill_gui_context)
