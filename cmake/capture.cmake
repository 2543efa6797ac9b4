# Capture mode: settings from the environment, demo data, the capture steps.
add_library(quill_capture_config STATIC src/capture/capture_config.cpp)
target_include_directories(quill_capture_config PUBLIC src)
target_link_libraries(quill_capture_config PUBLIC quill_records)

add_library(quill_capture STATIC src/capture/demo_data.cpp src/capture/demo_seed.cpp
  src/capture/capture_run.cpp)
target_include_directories(quill_capture PUBLIC src)
target_link_libraries(quill_capture PUBLIC quill_capture_config quill_core quill_gui_context)
