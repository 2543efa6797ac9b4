# The program's tray menu and its handler, on the platform's tray.
add_library(quill_tray STATIC src/tray/tray_menu.cpp src/tray/tray_icon.cpp)
target_include_directories(quill_tray PUBLIC src)
target_link_libraries(quill_tray PUBLIC quill_core quill_platform_tray quill_icon)
