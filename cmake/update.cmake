# The updater: the version texts and the background check for a newer release.
add_library(quill_update_check STATIC
  src/update/version.cpp
  src/update/update_check.cpp
)
target_include_directories(quill_update_check PUBLIC src)
target_link_libraries(quill_update_check
  PUBLIC quill_core quill_api_http nlohmann_json::nlohmann_json)

# The update install: download, unpack, signature check, swap with a rollback, relaunch.
add_library(quill_update_install STATIC
  src/update/install.cpp
  src/update/work_folder.cpp
)
target_include_directories(quill_update_install PUBLIC src)
target_link_libraries(quill_update_install
  PUBLIC quill_core
  PRIVATE quill_update_check quill_api_http quill_platform quill_self_process quill_tree_copy quill_zip_archive
          quill_bundle_signature quill_disk_flush)
