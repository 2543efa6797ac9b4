# The updater: the version texts and the background check for a newer release.
add_library(quill_update_check STATIC
  src/update/version.cpp
  src/update/update_check.cpp
)
target_include_directories(quill_update_check PUBLIC src)
target_link_libraries(quill_update_check
  PUBLIC quill_core quill_gui_context quill_api_http nlohmann_json::nlohmann_json)
