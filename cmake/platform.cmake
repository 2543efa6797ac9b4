# OS stand-ins: depend on nothing of the program.

pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
add_library(quill_platform STATIC
  src/platform/credential_store.cpp
  src/platform/threads.cpp
  src/platform/session_bus.cpp
  src/platform/first_weekday.cpp
  src/platform/file_dialog.cpp
)
target_include_directories(quill_platform PUBLIC src)
target_link_libraries(quill_platform PUBLIC Threads::Threads PRIVATE PkgConfig::LIBSECRET)

# Flushing written files and folders to disk: the record files and the update's staged copy.
add_library(quill_disk_flush STATIC src/platform/disk_flush.cpp)
target_include_directories(quill_disk_flush PUBLIC src)
