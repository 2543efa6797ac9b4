# Records and storage: settings, history, goal log, themes and their files.
add_library(quill_records STATIC
  src/config/json_value.cpp
  src/config/json_pretty.cpp
  src/config/record_reader.cpp
  src/config/data_dir.cpp
  src/config/record_file.cpp
  src/config/siphash.cpp
  src/config/text.cpp
  src/config/config.cpp
  src/config/config_json.cpp
  src/config/session_token.cpp
  src/config/day_key.cpp
  src/config/history.cpp
  src/config/history_json.cpp
  src/theme/theme.cpp
  src/theme/theme_json.cpp
  src/theme/catalogue.cpp
)
target_include_directories(quill_records PUBLIC src)
target_link_libraries(quill_records PUBLIC quill_platform nlohmann_json::nlohmann_json
                                    PRIVATE quill_disk_flush)
