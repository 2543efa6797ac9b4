# Pictures a user picks or the server sends: decoded from the bytes (PNG, JPEG, WebP, TIFF),
# turned upright, cut to a centred square, resampled and masked to a disc.
pkg_check_modules(QUILL_PICTURE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg libwebp libtiff-4)
# quill_picture_codecs reads a picture in the calling process: what the bounded child runs.
add_library(quill_picture_codecs STATIC
  src/pictures/avatar_picture.cpp
  src/pictures/picture_decode.cpp
  src/pictures/picture_header.cpp
  src/pictures/picture_png.cpp
  src/pictures/picture_jpeg.cpp
  src/pictures/picture_webp.cpp
  src/pictures/picture_tiff.cpp
  src/pictures/picture_orientation.cpp
  src/pictures/square_resampler.cpp
  src/pictures/round_mask.cpp
)
target_include_directories(quill_picture_codecs PUBLIC src)
target_link_libraries(quill_picture_codecs PUBLIC quill_gui PRIVATE PkgConfig::QUILL_PICTURE_CODECS)

# quill_pictures reads the pictures that come from outside: in a bounded child, two at a time.
# The child that reads one picture, built beside the program (the bundle carries it there too).
add_library(quill_picture_answer STATIC src/pictures/reader_answer.cpp)
target_include_directories(quill_picture_answer PUBLIC src)
target_link_libraries(quill_picture_answer PUBLIC quill_gui)
add_executable(quillbloom-picture-reader src/pictures/picture_reader_main.cpp)
set_target_properties(quillbloom-picture-reader PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(quillbloom-picture-reader PRIVATE quill_picture_codecs quill_picture_answer
  quill_syscall_filter quill_bounded_child)
# Only the libraries it calls: every one more is work for each child's start.
target_link_options(quillbloom-picture-reader PRIVATE -Wl,--as-needed)

add_library(quill_pictures STATIC
  src/pictures/outside_picture.cpp
  src/pictures/picture_reader.cpp
  src/pictures/decode_queue.cpp
  src/pictures/reader_runs.cpp
)
target_include_directories(quill_pictures PUBLIC src)
target_link_libraries(quill_pictures
  PUBLIC quill_picture_codecs quill_picture_answer quill_bounded_child Threads::Threads
  PRIVATE quill_self_process)
if(QUILL_SANITIZE)
  target_compile_definitions(quill_pictures PRIVATE QUILL_SANITIZED_BUILD)
endif()
if(QUILL_SANITIZE STREQUAL "thread")
  target_compile_definitions(quill_pictures PRIVATE QUILL_THREAD_SANITIZER_BUILD)
endif()
# Whatever links the pictures can start the reader.
add_dependencies(quill_pictures quillbloom-picture-reader)
# The per-pixel loops of a picture (the resampler's run a hundred million times for a large one):
# optimised even in the debug builds, whose tests would otherwise spend seconds in them.
set_source_files_properties(src/pictures/square_resampler.cpp src/pictures/round_mask.cpp
  PROPERTIES COMPILE_OPTIONS -O2)
