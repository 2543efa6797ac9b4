#pragma once
// Installing an offered update: download the release zip, unpack it, check that it holds the
// program signed by the same key as the running bundle, swap it in with a rollback and relaunch.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/program_info.h"
#include "core/shared_state.h"
#include "platform/status.h"
#include "protocol/release.h"

namespace quill {

inline constexpr std::chrono::milliseconds kUpdateDownloadTimeout{300'000};
// A release zip larger than this is refused: ours are a small fraction of it.
inline constexpr std::size_t kMaxUpdateZipBytes = 512u << 20;

// What an install works with; the defaults are the program's. Tests give their own folders,
// time-out, executable, copy, exchange, rename and relaunch.
struct InstallOptions {
  std::filesystem::path temp_folder = std::filesystem::temp_directory_path();
  std::chrono::milliseconds timeout = kUpdateDownloadTimeout;
  // The real path of the running executable, or the system's description of why there is none.
  std::function<std::variant<std::filesystem::path, std::string>()> executable;
  // Exchanges the staged copy and the bundle in one step; a seam so that a test can make it fail
  // or stop right after it.
  std::function<std::error_code(const std::filesystem::path& staged,
                                const std::filesystem::path& bundle)>
      exchange;
  // Renames `from` to `to`, where the file system cannot exchange; a seam so that a test can make
  // one rename fail.
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      rename;
  // Copies the checked bundle next to the running one (a partial copy may stay on failure); a
  // seam so that a test can change the copy before it is checked again.
  std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)> copy;
  // Starts the relaunch command (argv): done, or the system's description of the failure.
  std::function<Status(const std::vector<std::string>& argv)> start;
  // Ends the process after a successful relaunch start.
  std::function<void()> exit_process;
  // The running program's version: only a newer download is installed.
  std::string running_version = std::string(kProgramVersion);
};
InstallOptions default_install_options();

// The nearest of `executable` and its ancestors whose name ends in ".app" with a non-empty stem.
std::optional<std::filesystem::path> find_bundle(const std::filesystem::path& executable);
// "/bin/sh", "-c", the script that waits a second and then starts the bundle's executable,
// and the bundle as the shell's argument zero.
std::vector<std::string> relaunch_command(const std::filesystem::path& bundle);

// Installs `release` over the bundle B: done (B is then the new version), or the failure
// message.
Status install_update(const std::filesystem::path& bundle, const Release& release,
                      const InstallOptions& options);
// Finds the running bundle, installs and relaunches; returns only with a failure message.
std::string install_and_relaunch(const Release& release, const InstallOptions& options);
// The install thread: on failure stores `Failed` with the message and asks for a repaint.
void update_install_worker(const SharedState& shared, std::function<void()> repaint,
                           const Release& release, const InstallOptions& options);
// From the worker loop: `Available` or `Failed` becomes `Installing` and the thread starts;
// `NoUpdate` and `Installing` are left alone.
void start_update_install(const SharedState& shared, std::function<void()> repaint,
                          InstallOptions options = default_install_options());

}  // namespace quill
