# The client of the program's server: HTTP, the request dispatcher and the request threads.

# Every call to the program's server goes through libcurl (its GnuTLS flavour); libssh2, which
# libcurl loads, only to keep it from starting OpenSSL.
pkg_check_modules(QUILL_CURL REQUIRED IMPORTED_TARGET libcurl libssh2)
add_library(quill_api_http STATIC
  src/api/http_client.cpp
)
target_include_directories(quill_api_http PUBLIC src)
target_link_libraries(quill_api_http
  PUBLIC quill_protocol nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::QUILL_CURL)
# The user agent names the project's version (core/program_info.h).
target_compile_definitions(quill_api_http PRIVATE QUILL_PROGRAM_VERSION="${PROJECT_VERSION}")

# The request dispatcher, sign-in and sign-out, and the sync: the online client's side of the
# worker loop. The request threads of the board and the account come with their own sources.
add_library(quill_api_client STATIC
  src/api/dispatcher.cpp
  src/api/sign_in.cpp
  src/api/sync.cpp
  src/api/board_requests.cpp
  src/api/account_requests.cpp
)
target_include_directories(quill_api_client PUBLIC src)
target_link_libraries(quill_api_client
  PUBLIC quill_core quill_api_http quill_protocol quill_pictures)
