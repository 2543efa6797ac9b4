# The GUI toolkit's interactive half: context, input, layout and widgets (quill_gui_context), and
# the SDL2 window shell that runs it on screen (quill_gui_shell). Knows nothing of the program.
add_library(quill_gui_context STATIC
  src/gui/context.cpp
  src/gui/input_state.cpp
  src/gui/animation.cpp
  src/gui/style.cpp
  src/gui/texture_store.cpp
  src/gui/response.cpp
  src/gui/tooltip.cpp
  src/gui/ui.cpp
  src/gui/widget_text.cpp
  src/gui/widgets/label.cpp
  src/gui/widgets/button.cpp
  src/gui/widgets/text_cursor.cpp
  src/gui/widgets/text_edit.cpp
  src/gui/widgets/scroll_area.cpp
)
target_include_directories(quill_gui_context PUBLIC src)
target_link_libraries(quill_gui_context PUBLIC quill_gui Threads::Threads)

pkg_check_modules(QUILL_GUI_SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Xlib for the window icon's property (SDL would keep a copy of the icon).
pkg_check_modules(QUILL_GUI_X11 REQUIRED IMPORTED_TARGET x11)
add_library(quill_gui_shell STATIC
  src/gui/shell.cpp
  src/gui/sdl_input.cpp
  src/gui/open_url.cpp
  src/gui/window_icon.cpp
)
target_include_directories(quill_gui_shell PUBLIC src)
target_link_libraries(quill_gui_shell PUBLIC quill_gui_context PRIVATE PkgConfig::QUILL_GUI_SDL2
                      PkgConfig::QUILL_GUI_X11)

# A small example window (not the product), driven by the end-to-end test.
add_executable(quill_gui_demo examples/gui_demo.cpp)
target_link_libraries(quill_gui_demo PRIVATE quill_gui_shell)

# Frame-building benchmark beside the renderer's (see bench/README.md); run by hand.
if(QUILL_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()
if(QUILL_BUILD_BENCH AND benchmark_FOUND)
  add_executable(frame_bench bench/frame_bench.cpp)
  target_link_libraries(frame_bench PRIVATE quill_gui_context benchmark::benchmark)
endif()
