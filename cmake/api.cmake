# The client of the program's server: its records, requests and threads.
add_library(quill_api_records STATIC
  src/api/server_records_json.cpp
)
target_include_directories(quill_api_records PUBLIC src)
target_link_libraries(quill_api_records PUBLIC quill_records)
