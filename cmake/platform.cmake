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

# The OS stand-in: a StatusNotifierItem and its dbusmenu of our own over GDBus, served from a GLib
# main loop on a thread of its own.
pkg_check_modules(QUILL_TRAY_DEPS REQUIRED IMPORTED_TARGET gio-2.0)
add_library(quill_platform_tray STATIC
  src/platform/tray.cpp
  src/platform/glib_loop.cpp
  src/platform/status_notifier_item.cpp
  src/platform/dbus_menu.cpp
)
target_include_directories(quill_platform_tray PUBLIC src)
target_link_libraries(quill_platform_tray PUBLIC quill_platform Threads::Threads PkgConfig::QUILL_TRAY_DEPS)

# The application bundle's platform pieces, one small library each, so that the update install
# links only what it uses: the running executable and detached starts, the recursive copy, removal,
# exchange and locking of bundle folders, zip archives (libzip) and the bundle's signature check.
add_library(quill_self_process STATIC src/platform/self_process.cpp)
target_include_directories(quill_self_process PUBLIC src)

add_library(quill_tree_copy STATIC
  src/platform/tree_copy.cpp
  src/platform/tree_removal.cpp
  src/platform/path_exchange.cpp
  src/platform/file_lock.cpp
)
target_include_directories(quill_tree_copy PUBLIC src)
target_link_libraries(quill_tree_copy PRIVATE quill_disk_flush)

pkg_check_modules(QUILL_LIBZIP REQUIRED IMPORTED_TARGET libzip)
add_library(quill_zip_archive STATIC src/platform/zip_archive.cpp)
target_include_directories(quill_zip_archive PUBLIC src)
target_link_libraries(quill_zip_archive PRIVATE PkgConfig::QUILL_LIBZIP)

# The signature check of the update install: SHA-256 and Ed25519 from nettle, which GnuTLS (and
# so libcurl) loads anyway; the program itself needs no OpenSSL.
pkg_check_modules(QUILL_NETTLE REQUIRED IMPORTED_TARGET nettle hogweed)
add_library(quill_bundle_signature STATIC
  src/platform/bundle_signature.cpp
  src/platform/bundle_manifest.cpp
  src/platform/bounded_read.cpp
  src/platform/hex_text.cpp
)
target_include_directories(quill_bundle_signature PUBLIC src)
target_link_libraries(quill_bundle_signature PRIVATE PkgConfig::QUILL_NETTLE)

# Making the signing key and signing a bundle (OpenSSL): only the packaging tool and the tests.
find_package(OpenSSL 3 REQUIRED)
add_library(quill_bundle_signing STATIC
  src/platform/bundle_signing.cpp
  src/platform/signing_key.cpp
)
target_include_directories(quill_bundle_signing PUBLIC src)
target_link_libraries(quill_bundle_signing PUBLIC quill_bundle_signature PRIVATE OpenSSL::Crypto)

# Running a helper on untrusted input in a bounded child, and the helper's own system-call filter
# (libseccomp).
pkg_check_modules(QUILL_SECCOMP REQUIRED IMPORTED_TARGET libseccomp)
add_library(quill_bounded_child STATIC src/platform/bounded_child.cpp src/platform/fork_server.cpp
  src/platform/framed_exchange.cpp)
target_include_directories(quill_bounded_child PUBLIC src)
add_library(quill_syscall_filter STATIC src/platform/syscall_filter.cpp)
target_include_directories(quill_syscall_filter PUBLIC src)
target_link_libraries(quill_syscall_filter PRIVATE PkgConfig::QUILL_SECCOMP)
