#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "api/http_client.h"
#include "platform/bundle_signature.h"
#include "platform/disk_flush.h"
#include "platform/path_exchange.h"
#include "platform/self_process.h"
#include "platform/threads.h"
#include "platform/tree_copy.h"
#include "platform/tree_removal.h"
#include "platform/zip_archive.h"
#include "update/update_check.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBundleName = "Quillbloom.app";
constexpr std::string_view kExecutableInBundle = "Contents/MacOS/quillbloom";

std::string system_message(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A sibling of `bundle` named after it with `suffix` added.
fs::path sibling(const fs::path& bundle, std::string_view suffix) {
  return bundle.parent_path() / (bundle.filename().string() + std::string(suffix));
}

// The work folder sits in the shared temporary folder under a name anyone can foresee, so it is
// made afresh and private: a folder that someone else left there (or put there as a trap) is
// never used, and nobody else can change the unpacked files between their check and their copy.
Status make_work_folder(const fs::path& work) {
  platform::remove_tree(work);
  std::error_code ec;
  fs::create_directories(work.parent_path(), ec);
  if (ec) return Status::failure(ec.message());
  if (::mkdir(work.c_str(), 0700) != 0) return Status::failure(system_message(errno));
  return {};
}

// Writes the downloaded bytes to `path`; the failure's description and whether it came from
// creating the file (reported as the system's own words) or from writing to it.
struct WriteFailure {
  bool on_create = false;
  std::string description;
};
std::optional<WriteFailure> write_zip_file(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return WriteFailure{true, system_message(errno)};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return WriteFailure{false, system_message(error)};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return WriteFailure{false, system_message(errno)};
  return std::nullopt;
}

const std::string kSignatureFailed = "The downloaded app's signature failed verification: ";

// The new bundle must verify on its own and carry the running bundle's key, which must verify
// too: an unsigned program has no key that a download could match.
Status check_signature(const fs::path& new_bundle, const fs::path& bundle) {
  const platform::BundleVerification downloaded = platform::verify_bundle(new_bundle);
  if (!downloaded.public_key) return Status::failure(kSignatureFailed + downloaded.problem);
  const platform::BundleVerification running = platform::verify_bundle(bundle);
  if (!running.public_key) {
    return Status::failure(kSignatureFailed + "the running app has no valid signature (" +
                           running.problem + ")");
  }
  if (*downloaded.public_key != *running.public_key) {
    return Status::failure(kSignatureFailed + "it was signed with another key");
  }
  return {};
}

// Puts the staged copy at the bundle's path and removes the old bundle. One exchange keeps a whole
// bundle at the path at every moment, even through a kill; only where the file system cannot
// exchange do two renames with a rollback, between which the path is empty.
Status swap_in(const fs::path& bundle, const fs::path& staged, const fs::path& backup,
               const InstallOptions& options) {
  // The copy is on disk (copy_tree flushes it), and the swap goes on disk before the old bundle
  // is removed: a power cut never leaves the path without a whole program.
  const std::error_code exchanged = options.exchange(staged, bundle);
  if (!exchanged) {
    platform::flush_folder(bundle.parent_path());
    platform::remove_tree(staged);  // the old bundle now
    return {};
  }
  if (!platform::exchange_unsupported(exchanged)) return Status::failure(exchanged.message());

  if (std::error_code moved = options.rename(bundle, backup)) {
    return Status::failure(moved.message());
  }
  if (std::error_code swapped = options.rename(staged, bundle)) {
    options.rename(backup, bundle);
    return Status::failure(swapped.message());
  }
  platform::flush_folder(bundle.parent_path());
  platform::remove_tree(backup);
  return {};
}

// Everything from the download to the swap; the caller removes the work folder afterwards.
Status download_check_and_swap(const fs::path& bundle, const Release& release, const fs::path& work,
                               const InstallOptions& options) {
  const fs::path zip = work / "update.zip";
  {
    auto body =
        http_get(*release.download_url, update_user_agent(), options.timeout, kMaxUpdateZipBytes);
    if (!body) return Status::failure("Download failed: " + body.error().message);
    if (auto failure = write_zip_file(zip, body.value())) {
      if (failure->on_create) return Status::failure(failure->description);
      return Status::failure("Download failed: " + failure->description);
    }
  }

  const fs::path unpacked = work / "unpacked";
  const fs::path new_bundle = unpacked / kBundleName;
  if (const Status unpacked_zip = platform::unpack_zip(zip, unpacked); unpacked_zip.failed()) {
    return Status::failure("Could not unpack the update: " + unpacked_zip.error());
  }
  if (const Status fixed = platform::fix_unsigned_modes(new_bundle); fixed.failed()) {
    return Status::failure("Could not unpack the update: " + fixed.error());
  }

  if (bundle.filename().empty()) return Status::failure("The app has no name.");

  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(new_bundle, ec)) ||
      !fs::is_regular_file(fs::status(new_bundle / kExecutableInBundle, ec))) {
    return Status::failure("The download does not contain the app.");
  }

  if (Status checked = check_signature(new_bundle, bundle); checked.failed()) return checked;

  const fs::path staged = sibling(bundle, ".new");
  const fs::path backup = sibling(bundle, ".old");
  platform::remove_tree(staged);
  platform::remove_tree(backup);

  // The copy keeps the modes that the unpacking fixed; fixed again all the same, as the copy is
  // what becomes the program.
  if (platform::copy_tree(new_bundle, staged).failed() ||
      platform::fix_unsigned_modes(staged).failed()) {
    return Status::failure(
        "Could not write next to the app. Move it to a folder you can write to and try again.");
  }

  return swap_in(bundle, staged, backup, options);
}

}  // namespace

InstallOptions default_install_options() {
  InstallOptions options;
  options.executable = [] { return platform::executable_real_path(); };
  options.exchange = [](const fs::path& staged, const fs::path& bundle) {
    return platform::exchange_paths(staged, bundle);
  };
  options.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  options.start = [](const std::vector<std::string>& argv) {
    return platform::start_detached_process(argv);
  };
  // The other threads are left as they stand: no destructor of the program's statics runs
  // under them.
  options.exit_process = [] {
    std::fflush(nullptr);
    std::_Exit(0);
  };
  return options;
}

fs::path update_work_folder(const fs::path& temp_folder) {
  return temp_folder / ("quillbloom-update-" + std::to_string(::getpid()));
}

std::optional<fs::path> find_bundle(const fs::path& executable) {
  for (fs::path p = executable; !p.empty(); p = p.parent_path()) {
    const std::string name = p.filename().string();
    if (name.size() > 4 && name.ends_with(".app")) return p;
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

std::vector<std::string> relaunch_command(const fs::path& bundle) {
  // The bundle's path reaches the shell as its argument zero, never as part of the script.
  return {"/bin/sh", "-c", "sleep 1; exec \"$0/Contents/MacOS/quillbloom\"", bundle.string()};
}

Status install_update(const fs::path& bundle, const Release& release,
                      const InstallOptions& options) {
  if (!release.download_url) return Status::failure("This release has no Linux package.");
  const fs::path work = update_work_folder(options.temp_folder);
  if (Status made = make_work_folder(work); made.failed()) return made;
  auto outcome = download_check_and_swap(bundle, release, work, options);
  platform::remove_tree(work);
  return outcome;
}

std::string install_and_relaunch(const Release& release, const InstallOptions& options) {
  auto executable = options.executable();
  if (auto* problem = std::get_if<std::string>(&executable)) return *problem;
  const auto bundle = find_bundle(std::get<fs::path>(executable));
  if (!bundle) return "The app is not running from an application bundle.";
  if (const Status installed = install_update(*bundle, release, options); installed.failed()) {
    return installed.error();
  }
  if (const Status started = options.start(relaunch_command(*bundle)); started.failed()) {
    return started.error();
  }
  options.exit_process();
  return {};  // only when a test's exit seam returns
}

void update_install_worker(const SharedState& shared, std::function<void()> repaint,
                           const Release& release, const InstallOptions& options) {
  std::string message = install_and_relaunch(release, options);
  if (message.empty()) return;
  {
    auto state = shared.lock();
    state->update_state = update::Failed{release, std::move(message)};
  }
  repaint();
}

void start_update_install(const SharedState& shared, std::function<void()> repaint,
                          InstallOptions options) {
  Release release;
  {
    auto state = shared.lock();
    if (auto* available = std::get_if<update::Available>(&state->update_state)) {
      release = available->release;
    } else if (auto* failed = std::get_if<update::Failed>(&state->update_state)) {
      release = failed->release;
    } else {
      return;
    }
    state->update_state = update::Installing{release};
  }
  repaint();
  platform::spawn_detached(
      [shared, repaint, release = std::move(release), options = std::move(options)]() mutable {
        update_install_worker(shared, repaint, release, options);
      });
}

}  // namespace quill
