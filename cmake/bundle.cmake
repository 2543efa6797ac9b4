# The application bundle's platform pieces, one small library each, so that the update install
# links only what it uses: the running executable and detached starts, the recursive copy, zip
# archives (libzip) and the bundle's signature (OpenSSL).
add_library(quill_self_process STATIC src/platform/self_process.cpp)
target_include_directories(quill_self_process PUBLIC src)

add_library(quill_tree_copy STATIC src/platform/tree_copy.cpp)
target_include_directories(quill_tree_copy PUBLIC src)
