# Benchmarks (Google Benchmark), run by hand, never as tests. Built only when libbenchmark-dev is
# installed and QUILL_BUILD_BENCH is on. Included last: every library is defined by then.
if(QUILL_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()
if(benchmark_FOUND)
  add_executable(render_bench bench/render_bench.cpp)
  target_link_libraries(render_bench PRIVATE quill_gui PkgConfig::QUILL_GUI_DEPS benchmark::benchmark)
endif()
# One window frame of the timer screen in each drawing style.
if(benchmark_FOUND)
  add_executable(timer_frame_bench bench/timer_frame_bench.cpp)
  target_link_libraries(timer_frame_bench PRIVATE quill_ui_app benchmark::benchmark)
endif()
# One window frame of the heavier pages (Activity with the demo record, the theme gallery with a
# family open) in each drawing style.
if(benchmark_FOUND)
  add_executable(page_frame_bench bench/page_frame_bench.cpp)
  target_link_libraries(page_frame_bench PRIVATE quill_ui_app benchmark::benchmark)
endif()
# A sync of ten years of history from ten computers (request body, reply, merge, saves) beside a
# plain save of the same history.
if(benchmark_FOUND)
  add_executable(sync_bench bench/sync_bench.cpp)
  target_link_libraries(sync_bench PRIVATE quill_api_http quill_records benchmark::benchmark)
endif()
# One window frame of the Leaderboard page with a 50-row board and a picture on every row, in
# each drawing style; and preparing a 4000 x 3000 JPEG for upload beside decoding it alone.
if(benchmark_FOUND)
  pkg_check_modules(QUILL_BENCH_JPEG REQUIRED IMPORTED_TARGET libjpeg)
  add_executable(board_frame_bench bench/board_frame_bench.cpp)
  target_link_libraries(board_frame_bench PRIVATE quill_ui_app quill_pictures
                                                  PkgConfig::QUILL_BENCH_JPEG benchmark::benchmark)
  add_executable(avatar_bench bench/avatar_bench.cpp)
  target_link_libraries(avatar_bench PRIVATE quill_pictures PkgConfig::QUILL_BENCH_JPEG
                                             benchmark::benchmark)
  # The JPEG writer is the tests' own (tests/support).
  target_include_directories(board_frame_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests)
  target_include_directories(avatar_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests)
  # Peak memory and time of hostile pictures: a board of 7000 x 7000 PNGs, a JPEG of empty scans.
  pkg_check_modules(QUILL_BENCH_PNG REQUIRED IMPORTED_TARGET libpng)
  add_executable(picture_peak bench/picture_peak.cpp)
  target_link_libraries(picture_peak PRIVATE quill_ui_app quill_pictures
                                             PkgConfig::QUILL_BENCH_PNG)
  # The hostile pictures are the tests' own (tests/support).
  target_include_directories(picture_peak PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests)
  # Each kind of costly picture read as the program reads it, before and after the bounded child.
  pkg_check_modules(QUILL_BENCH_KINDS REQUIRED IMPORTED_TARGET libpng libwebp zlib)
  add_executable(picture_kinds bench/picture_kinds.cpp)
  target_link_libraries(picture_kinds PRIVATE quill_pictures PkgConfig::QUILL_BENCH_KINDS)
  target_include_directories(picture_kinds PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests)
  # A board of 50 ordinary avatars read in process and in bounded children; one child's start.
  add_executable(avatar_board_bench bench/avatar_board_bench.cpp)
  target_link_libraries(avatar_board_bench PRIVATE quill_pictures PkgConfig::QUILL_BENCH_PNG
                                                   benchmark::benchmark)
  target_include_directories(avatar_board_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests)
endif()
# A durable save of a record file (temporary, flush, rename, folder flush) beside a plain write.
if(benchmark_FOUND)
  add_executable(save_bench bench/save_bench.cpp)
  target_link_libraries(save_bench PRIVATE quill_records benchmark::benchmark)
endif()
# Unpacking a zip of 20,000 folder entries (the most an update zip may hold) beside 2,000.
if(benchmark_FOUND)
  add_executable(unpack_bench bench/unpack_bench.cpp)
  target_link_libraries(unpack_bench PRIVATE quill_zip_archive PkgConfig::QUILL_LIBZIP
                                             benchmark::benchmark)
endif()

# Frame-building benchmark beside the renderer's (see bench/README.md); run by hand.
if(benchmark_FOUND)
  add_executable(frame_bench bench/frame_bench.cpp)
  target_link_libraries(frame_bench PRIVATE quill_gui_context benchmark::benchmark)
endif()
# The floor of the window measurements (bench/measure_window.sh): a bare SDL2 window painted once
# with Cairo.
if(QUILL_BUILD_BENCH)
  pkg_check_modules(QUILL_BENCH_BARE REQUIRED IMPORTED_TARGET sdl2 cairo)
  add_executable(bare_window bench/bare_window.cpp)
  target_link_libraries(bare_window PRIVATE PkgConfig::QUILL_BENCH_BARE)
endif()
# Laying out Latin, Arabic and Hebrew text without the galley cache.
if(benchmark_FOUND)
  add_executable(text_layout_bench bench/text_layout_bench.cpp)
  target_link_libraries(text_layout_bench PRIVATE quill_gui benchmark::benchmark)
endif()
