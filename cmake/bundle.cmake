# The application bundle's platform pieces, one small library each, so that the update install
# links only what it uses: the running executable and detached starts, the recursive copy, removal
# and exchange of bundle folders, zip archives (libzip) and the bundle's signature (OpenSSL).
add_library(quill_self_process STATIC src/platform/self_process.cpp)
target_include_directories(quill_self_process PUBLIC src)

add_library(quill_tree_copy STATIC
  src/platform/tree_copy.cpp
  src/platform/tree_removal.cpp
  src/platform/path_exchange.cpp
)
target_include_directories(quill_tree_copy PUBLIC src)
target_link_libraries(quill_tree_copy PRIVATE quill_disk_flush)

pkg_check_modules(QUILL_LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(quill_zip_archive STATIC src/platform/zip_archive.cpp)
target_include_directories(quill_zip_archive PUBLIC src)
target_link_libraries(quill_zip_archive PRIVATE PkgConfig::QUILL_LIBZIP)

find_package(OpenSSL 3 REQUIRED)
add_library(quill_bundle_signature STATIC
  src/platform/bundle_signature.cpp
  src/platform/signing_key.cpp
)
target_include_directories(quill_bundle_signature PUBLIC src)
target_link_libraries(quill_bundle_signature PRIVATE OpenSSL::Crypto)

# Laying out, signing and zipping the release bundle: the packaging tool, and tests that need a
# real release zip.
add_library(quill_bundle_assembly STATIC tools/bundle_tool/bundle_assembly.cpp)
target_include_directories(quill_bundle_assembly PUBLIC tools src)
target_link_libraries(quill_bundle_assembly PUBLIC quill_bundle_signature quill_zip_archive)

add_executable(quill_bundle_tool tools/bundle_tool/main.cpp)
target_link_libraries(quill_bundle_tool PRIVATE quill_bundle_assembly)
