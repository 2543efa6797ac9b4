# Timer engine and runtime: shared state, timer, worker loop and queue, sounds, notifications.

# Sound output (SDL2 audio) and desktop notifications (libnotify): OS stand-ins that know
# nothing of the program.
pkg_check_modules(QUILL_MEDIA_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(QUILL_MEDIA_LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
# ALSA only to quiet its error output: SDL loads the same library for its ALSA driver.
pkg_check_modules(QUILL_MEDIA_ALSA REQUIRED IMPORTED_TARGET alsa)
add_library(quill_platform_media STATIC
  src/platform/audio_mixer.cpp
  src/platform/audio_output.cpp
  src/platform/desktop_notification.cpp
)
target_include_directories(quill_platform_media PUBLIC src)
target_link_libraries(quill_platform_media
  PUBLIC Threads::Threads
  PRIVATE quill_platform PkgConfig::QUILL_MEDIA_SDL2 PkgConfig::QUILL_MEDIA_LIBNOTIFY
          PkgConfig::QUILL_MEDIA_ALSA)

# The small pieces of the online client that the engine needs: the server's address, the
# session checks, the request and record types.
add_library(quill_api_base STATIC
  src/api/base_url.cpp
  src/api/session.cpp
  src/api/api_request.cpp
)
target_include_directories(quill_api_base PUBLIC src)
target_link_libraries(quill_api_base PUBLIC quill_records)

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
)
target_include_directories(quill_core PUBLIC src)
target_link_libraries(quill_core PUBLIC quill_records quill_api_base quill_platform_media Threads::Threads)
# The version of core/program_info.h.
target_compile_definitions(quill_core PUBLIC QUILL_PROGRAM_VERSION="${PROJECT_VERSION}")
