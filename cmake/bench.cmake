# Benchmarks (Google Benchmark), run by hand, never as tests. Built only when libbenchmark-dev
# is installed.
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET quill_gui)
  add_executable(render_bench bench/render_bench.cpp)
  target_link_libraries(render_bench PRIVATE quill_gui benchmark::benchmark)
endif()
