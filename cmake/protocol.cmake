# What the program and its server say to each other, and what the engine keeps of it: the
# server's address, the session checks, the requests and their status, the server's records
# and their JSON form, the release of an update check. Below the engine, above the records.
add_library(quill_protocol STATIC
  src/protocol/base_url.cpp
  src/protocol/session.cpp
  src/protocol/api_request.cpp
  src/protocol/server_records_json.cpp
)
target_include_directories(quill_protocol PUBLIC src)
target_link_libraries(quill_protocol PUBLIC quill_records)
