# The window's side of the seam to the request threads, the updater and the worker loop.
add_library(quill_ui_window_link STATIC src/ui/window_link.cpp)
target_include_directories(quill_ui_window_link PUBLIC src)
target_link_libraries(quill_ui_window_link
  PUBLIC quill_api_client quill_gui_context PRIVATE quill_update_install)

# The app object, the per-frame pass and the main window.
add_library(quill_ui_app STATIC
  src/ui/window.cpp
  src/ui/app.cpp
)
target_include_directories(quill_ui_app PUBLIC src)
target_link_libraries(quill_ui_app PUBLIC quill_svg quill_ui_pages quill_ui_timer quill_ui_kit quill_tray quill_capture quill_gui_context)
target_link_libraries(quill_ui_app PUBLIC quill_icon quill_api_client quill_ui_window_link quill_update_check)
