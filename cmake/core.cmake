# Timer engine and runtime: shared state, timer, worker loop and queue, sounds, notifications.
add_library(quill_core STATIC
  src/core/app_state.cpp
  src/core/shared_state.cpp
  src/core/start_up.cpp
  src/core/timer.cpp
  src/core/request_queue.cpp
  src/core/worker.cpp
  src/core/sound_channel.cpp
  src/core/synth.cpp
  src/core/sound.cpp
  src/core/notify.cpp
  src/core/end_process.cpp
)
target_include_directories(quill_core PUBLIC src)
target_link_libraries(quill_core PUBLIC quill_records quill_protocol quill_platform_media Threads::Threads)
# The version of core/program_info.h.
target_compile_definitions(quill_core PUBLIC QUILL_PROGRAM_VERSION="${PROJECT_VERSION}")
