# Records and storage: settings, history, goal log, themes and their files.
add_library(quill_records STATIC
  src/records/json_value.cpp
  src/records/json_pretty.cpp
  src/records/record_reader.cpp
  src/records/data_dir.cpp
  src/records/record_file.cpp
  src/records/siphash.cpp
  src/records/text.cpp
  src/records/config.cpp
  src/records/config_json.cpp
  src/records/session_token.cpp
  src/records/day_key.cpp
  src/records/history.cpp
  src/records/history_json.cpp
  src/records/theme.cpp
  src/records/theme_json.cpp
  src/records/catalogue.cpp
)
target_include_directories(quill_records PUBLIC src)
target_link_libraries(quill_records PUBLIC quill_platform nlohmann_json::nlohmann_json
                                    PRIVATE quill_disk_flush)
