# The timer screen and the goal celebration of a break.
add_library(quill_ui_timer STATIC
  src/ui/timer/timer_screen.cpp
  src/ui/timer/celebration.cpp
)
target_include_directories(quill_ui_timer PUBLIC src)
target_link_libraries(quill_ui_timer PUBLIC quill_core quill_ui_kit quill_gui
  quill_gui_context)
