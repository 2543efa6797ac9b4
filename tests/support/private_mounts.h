#pragma once
// Mounts that only one test sees: a thread of its own in a mount namespace of its own, so that a
// small tmpfs or a bind mount never shows to the rest of the machine and goes with the thread.
// Only root (or a holder of CAP_SYS_ADMIN) may do it; elsewhere the tests that need it skip.
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace quill::test {

// Runs `body` on a new thread whose mounts are its own, and waits for it. False, with `body` not
// run, when the system does not allow a private mount namespace here.
inline bool with_private_mounts(const std::function<void()>& body) {
  bool ran = false;
  std::thread([&] {
    // Only this thread leaves the shared namespace; the rest of the program keeps it.
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    ran = true;
    body();
  }).join();
  return ran;
}

inline constexpr const char* kNoPrivateMounts =
    "needs a private mount namespace (root, or CAP_SYS_ADMIN): the mounted cases are skipped";

// A tmpfs of `bytes` at the existing folder `at`; whether it was mounted.
inline bool mount_tmpfs(const std::filesystem::path& at, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  return ::mount("quill-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The existing folder `from` seen at the existing folder `at` too; whether it was mounted.
inline bool bind_mount(const std::filesystem::path& from, const std::filesystem::path& at) {
  return ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace quill::test
