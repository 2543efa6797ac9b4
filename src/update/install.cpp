#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "api/http_client.h"
#include "platform/bounded_read.h"
#include "platform/bundle_signature.h"
#include "platform/disk_flush.h"
#include "platform/file_lock.h"
#include "platform/os_error.h"
#include "platform/path_exchange.h"
#include "platform/self_process.h"
#include "platform/threads.h"
#include "platform/tree_copy.h"
#include "platform/tree_removal.h"
#include "platform/zip_archive.h"
#include "records/text.h"
#include "update/update_check.h"
#include "update/version.h"
#include "update/work_folder.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBundleName = "Quillbloom.app";
constexpr std::string_view kExecutableInBundle = "Contents/MacOS/quillbloom";

// A sibling of `bundle` named after it with `suffix` added.
fs::path sibling(const fs::path& bundle, std::string_view suffix) {
  return bundle.parent_path() / (bundle.filename().string() + std::string(suffix));
}

// Writes the downloaded bytes to `path`; the failure's description and whether it came from
// creating the file (reported as the system's own words) or from writing to it.
struct WriteFailure {
  bool on_create = false;
  std::string description;
};
std::optional<WriteFailure> write_zip_file(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return WriteFailure{true, platform::os_error_text(errno)};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return WriteFailure{false, platform::os_error_text(error)};
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return WriteFailure{false, platform::os_error_text(errno)};
  return std::nullopt;
}

const std::string kStagedCopyFailed =
    "The copy next to the app failed verification, so it was not installed: ";
// A version text is a few characters; a larger file is no version.
constexpr std::size_t kMaxVersionBytes = 64;

const std::string kSignatureFailed = "The downloaded app's signature failed verification: ";

// The running bundle's key, which must verify: an unsigned program has no key that a download
// could match. The key, or the failure's message.
std::variant<std::string, Status> running_key(const fs::path& bundle) {
  const platform::BundleVerification running = platform::verify_bundle(bundle);
  if (!running.public_key) {
    return Status::failure(kSignatureFailed + "the running app has no valid signature (" +
                           running.problem + ")");
  }
  return *running.public_key;
}

// `new_bundle` must verify on its own and carry `key`.
Status check_signature(const fs::path& new_bundle, const std::string& key,
                       const std::string& failed = kSignatureFailed) {
  const platform::BundleVerification checked = platform::verify_bundle(new_bundle);
  if (!checked.public_key) return Status::failure(failed + checked.problem);
  if (*checked.public_key != key) return Status::failure(failed + "it was signed with another key");
  return {};
}

// The version a verified bundle's signed contents name, if it names one.
std::optional<std::string> bundle_version(const fs::path& bundle) {
  std::string problem;
  const auto text = platform::detail::read_bounded(bundle / platform::kBundleVersionFile,
                                                   kMaxVersionBytes, problem);
  if (!text) return std::nullopt;
  std::string version(trim_white_space(*text));
  if (!parse_version(version)) return std::nullopt;
  return version;
}

// The version that the verified bundle's signed contents name must be newer than the running
// one: a release signed with the right key but older (with holes since mended) is never put back.
// Nor over the app in place, which another running copy may have updated since this one started.
Status check_version(const fs::path& new_bundle, const fs::path& bundle,
                     const std::string& running) {
  const std::optional<std::string> version = bundle_version(new_bundle);
  if (!version) return Status::failure("The download does not say which version it is.");
  if (!is_newer_version(*version, running)) {
    return Status::failure("The download is version " + *version + ", not newer than this one (" +
                           running + ").");
  }
  // The same release again is harmless: a second copy may install what the first just did.
  const std::optional<std::string> in_place = bundle_version(bundle);
  if (in_place && is_newer_version(*in_place, *version)) {
    return Status::failure("The download is version " + *version +
                           ", older than the app already in place (" + *in_place + ").");
  }
  return {};
}

// Removes what an earlier install left at `path`; what cannot go ends this install.
Status remove_leftover(const fs::path& path) {
  if (const Status removed = platform::remove_tree(path); removed.failed()) {
    return Status::failure("Could not remove what an earlier update left next to the app: " +
                           removed.error());
  }
  return {};
}

// Puts the staged copy at the bundle's path and removes the old bundle. One exchange keeps a whole
// bundle at the path at every moment, even through a kill; only where the file system cannot
// exchange do two renames with a rollback, between which the path is empty.
Status swap_in(const fs::path& bundle, const fs::path& staged, const fs::path& backup,
               const InstallOptions& options) {
  // The copy is on disk (copy_tree flushes it), and the swap goes on disk before the old bundle
  // is removed: a power cut never leaves the path without a whole program. The old bundle's
  // removal may leave some of it (a mount inside it stays); the next install reports that.
  const std::error_code exchanged = options.exchange(staged, bundle);
  if (!exchanged) {
    platform::flush_folder(bundle.parent_path());
    static_cast<void>(platform::remove_tree(staged));  // the old bundle now
    return {};
  }
  if (!platform::exchange_unsupported(exchanged)) {
    return Status::failure("Could not swap in the new version: " + exchanged.message());
  }

  if (std::error_code moved = options.rename(bundle, backup)) {
    return Status::failure("Could not move the app aside: " + moved.message());
  }
  if (std::error_code swapped = options.rename(staged, bundle)) {
    options.rename(backup, bundle);
    return Status::failure("Could not put the new version in place: " + swapped.message());
  }
  platform::flush_folder(bundle.parent_path());
  static_cast<void>(platform::remove_tree(backup));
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
      if (failure->on_create) {
        return Status::failure("Could not save the download: " + failure->description);
      }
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

  // One install at a time next to the bundle, other running copies of the program included:
  // from the look at the running bundle (which another install's swap would change under it) to
  // the end of the swap, nobody else touches the bundle, the staged copy or the backup.
  const fs::path staged = sibling(bundle, ".new");
  const fs::path backup = sibling(bundle, ".old");
  const platform::LockAttempt locked = platform::try_lock_file(sibling(bundle, ".lock"));
  if (locked.busy) {
    return Status::failure(
        "Another copy of the app is installing an update. Try again once it has finished.");
  }
  if (!locked.lock.held()) {
    return Status::failure("Could not write next to the app: " + locked.problem +
                           ". Move it to a folder you can write to and try again.");
  }

  const auto key = running_key(bundle);
  if (const auto* failed = std::get_if<Status>(&key)) return *failed;
  const std::string& running = std::get<std::string>(key);
  if (Status checked = check_signature(new_bundle, running); checked.failed()) return checked;
  if (Status newer = check_version(new_bundle, bundle, options.running_version); newer.failed()) {
    return newer;
  }
  if (Status removed = remove_leftover(staged); removed.failed()) return removed;
  if (Status removed = remove_leftover(backup); removed.failed()) return removed;

  // The copy keeps the modes that the unpacking fixed; fixed again all the same, as the copy is
  // what becomes the program. A failed copy goes at once: a full disk is not left full.
  Status copied = options.copy(new_bundle, staged);
  if (copied.ok()) copied = platform::fix_unsigned_modes(staged);
  if (copied.failed()) {
    static_cast<void>(platform::remove_tree(staged));
    return Status::failure("Could not write next to the app: " + copied.error() +
                           ". Free some space or move the app to a folder you can write to, and "
                           "try again.");
  }

  // Only a tree that verifies, with the same key, is ever swapped in.
  if (Status checked = check_signature(staged, running, kStagedCopyFailed); checked.failed()) {
    static_cast<void>(platform::remove_tree(staged));
    return checked;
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
  options.copy = [](const fs::path& from, const fs::path& to) {
    return platform::copy_tree(from, to);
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
  remove_abandoned_work_folders(options.temp_folder);
  auto made = make_work_folder(options.temp_folder);
  if (auto* problem = std::get_if<std::string>(&made)) return Status::failure(*problem);
  const WorkFolder& work = std::get<WorkFolder>(made);
  auto outcome = download_check_and_swap(bundle, release, work.path, options);
  static_cast<void>(platform::remove_tree(work.path));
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
