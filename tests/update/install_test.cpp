// The update install with real folders, real zips served over HTTP on 127.0.0.1, real signatures
// and, once, a real relaunch.
#include "update/install.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "platform/bundle_signature.h"
#include "platform/bundle_signing.h"
#include "platform/file_lock.h"
#include "platform/path_exchange.h"
#include "platform/quoted_name.h"
#include "platform/tree_removal.h"
#include "support/fsync_log.h"
#include "support/permissions_bind.h"
#include "support/private_mounts.h"
#include "support/repaint_counter.h"
#include "support/test_server.h"
#include "ui/window_link.h"
#include "update/bundle_files.h"
#include "update/work_folder.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScriptedReply;

// serve() scripts this path on the test server and release() puts it in the offer, so the two have
// to share it.
constexpr const char* kZipPath = "/downloads/Quillbloom-linux-x86_64.zip";
// These texts are compared letter by letter with what the installer returns, so a change of
// wording there has to be made here too.
constexpr const char* kSignaturePrefix = "The downloaded app's signature failed verification: ";
constexpr const char* kUnpackPrefix = "Could not unpack the update: ";
constexpr const char* kNoApp = "The download does not contain the app.";
constexpr const char* kBusy =
    "Another copy of the app is installing an update. Try again once it has finished.";
constexpr const char* kLeftover = "Could not remove what an earlier update left next to the app: ";

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The id of a process that has ended: a child started and waited for.
pid_t ended_process() {
  // Gives 0 if the child cannot be started. The wait matters as much as the exit: until it is
  // reaped, an ended child still occupies its process id and would look like an existing process.
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) return 0;
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// compare() clamps the length to the end of `text`, so a text shorter than the prefix compares
// unequal instead of throwing.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Gives each test a signed 0.6.0 bundle, an HTTP server and options whose start and exit only take
// notes. An update usually travels from new_bundle() through test::zip_of() and serve() into
// install_and_relaunch(). The members are public because the lambdas in the case tables reach them
// through an Install&, which protected access would not allow.
class Install : public ::testing::Test {
 public:
  void SetUp() override {
    test::write_signing_key(key_);
    test::write_signing_key(other_key_);
    test::make_bundle(bundle_, "0.6.0", marker_);
    // Signed after the bundle is complete, since the signature covers the contents as they are at
    // that moment.
    sign(bundle_, key_);
    fs::create_directories(temp_);
    options_ = default_install_options();
    // A temporary folder of the test's own, so a check that it is empty, or holds just one work
    // folder, is not disturbed by other programs.
    options_.temp_folder = temp_;
    options_.timeout = 20s;
    // Makes the installer believe it runs from inside the test bundle. The variant's other
    // alternative, a string, carries an error text instead of a path.
    options_.executable = [exe = bundle_ / "Contents/MacOS/quillbloom"] {
      return std::variant<fs::path, std::string>(exe);
    };
    // The callbacks hold shared pointers rather than `this`, so a copy of the options that is
    // still in use on another thread stays valid after the fixture is gone.
    options_.start = [started = started_](const std::vector<std::string>& argv) {
      started->push_back(argv);
      return Status();
    };
    // Only notes the request: a real exit would end the test program before its checks.
    options_.exit_process = [exited = exited_] { *exited = true; };
    // Agrees with the version of the bundle made above. Tests that put another version in place
    // leave this as it is, to play a process older than the app on disk.
    options_.running_version = "0.6.0";
  }

  // Tests call this again after changing a bundle, so that the signature matches and only the
  // fault under test is left. ASSERT_TRUE returns from this function alone: after a failed signing
  // the caller goes on, with the test already marked as failed.
  static void sign(const fs::path& bundle, const fs::path& key) {
    const Status signed_bundle = platform::sign_bundle(bundle, key);
    ASSERT_TRUE(signed_bundle.ok()) << signed_bundle;
  }

  fs::path root() const { return folder_.path(); }

  // A signed bundle of `version` in a folder of its own, ready to be zipped.
  fs::path new_bundle(const std::string& version = "0.7.0", bool other_key = false) {
    // The version goes into the parent folder's name, as in new-0.7.0/Quillbloom.app, because the
    // zip's top entry takes the last folder's name and that has to be Quillbloom.app.
    const fs::path dir = root() / ("new-" + version) / "Quillbloom.app";
    // A test may ask for the same version twice, and make_bundle cannot create its symbolic link
    // where one already exists.
    fs::remove_all(dir.parent_path());
    test::make_bundle(dir, version, marker_);
    sign(dir, other_key ? other_key_ : key_);
    return dir;
  }

  // A signed bundle of `version` whose Contents/Resources folder is read-only.
  fs::path read_only_bundle(const std::string& version) {
    // Numbered rather than removed and made again: without root's powers remove_all cannot delete
    // the files inside a folder of mode 0555.
    const fs::path dir =
        root() / ("read-only-" + std::to_string(++read_only_bundles_)) / "Quillbloom.app";
    test::make_bundle(dir, version, marker_);
    // Comes after make_bundle, which has to write into the folder, and before sign(), so that the
    // signature is made over the mode the zip will carry.
    fs::permissions(dir / "Contents/Resources", fs::perms(0555));
    sign(dir, key_);
    return dir;
  }

  // The offer names 0.7.0 whatever the served zip holds. When a message says 0.5.0, that number
  // therefore comes from the download itself and not from the offer.
  Release release() const {
    return Release{"0.7.0", "https://quillbloom.app/releases/0.7.0", server_.base_url() + kZipPath};
  }
  Release serve(const std::string& zip) {
    server_.script("GET", kZipPath, ScriptedReply::of(200, zip, "application/zip"));
    return release();
  }

  // Reads the file directly rather than asking the installer, so the check does not lean on the
  // code under test.
  std::string installed_version() const {
    return test::read_file(bundle_ / "Contents/Resources/version.txt");
  }
  // symlink_status does not follow links, so even a link that points nowhere counts as something
  // left behind.
  bool left_next_to_bundle(const char* suffix) const {
    return fs::exists(
        fs::symlink_status(bundle_.parent_path() / (bundle_.filename().string() + suffix)));
  }
  // This process's install work folders in the temporary folder.
  std::vector<fs::path> work_folders() const {
    std::vector<fs::path> out;
    // The dash closes the number: for process 12 a name with "12-a1B2c3" after the prefix matches
    // and one with "123-a1B2c3" does not. A folder that bears the bare process id is not matched
    // either.
    const std::string mine = std::string(kWorkFolderPrefix) + std::to_string(::getpid()) + "-";
    std::error_code ec;
    // The error code ends the loop instead of throwing, so a temporary folder that is missing
    // gives an empty list.
    for (fs::directory_iterator it(temp_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().starts_with(mine)) out.push_back(it->path());
    }
    return out;
  }
  bool work_folder_left() const { return !work_folders().empty(); }
  fs::path beside_bundle(const char* suffix) const {
    return bundle_.parent_path() / (bundle_.filename().string() + suffix);
  }

  // Has to stay the first member: the paths below are built from root(), which reads folder_, and
  // members are initialised in the order of their declaration. It is also destroyed last, after
  // the server.
  test::TempFolder folder_;
  test::TestServer server_;
  const fs::path key_ = root() / "key.pem";
  const fs::path other_key_ = root() / "other-key.pem";
  const fs::path bundle_ = root() / "My Apps" / "Quillbloom.app";
  const fs::path temp_ = root() / "tmp";
  const fs::path marker_ = root() / "marker";
  // One entry for each program the installer asked to start, holding its full argument list.
  std::shared_ptr<std::vector<std::vector<std::string>>> started_ =
      std::make_shared<std::vector<std::vector<std::string>>>();
  std::shared_ptr<bool> exited_ = std::make_shared<bool>(false);
  InstallOptions options_;
  int read_only_bundles_ = 0;
  // Keeps the lock taken by the "another install under way" row until the install has returned. A
  // lock local to that row's lambda would be released before the install began.
  platform::FileLock held_lock_;
};

TEST_F(Install, SwapsInTheNewBundleAndRelaunchesIt) {
  // Leftovers of an attempt that broke off.
  test::write_file(bundle_.parent_path() / "Quillbloom.app.new" / "half-copied", "x");
  // Both leftovers are folders with something in them. A rename onto such a folder fails and a
  // copy into it would mix in stray files, so the install can only succeed if it clears them
  // first.
  test::write_file(bundle_.parent_path() / "Quillbloom.app.old" / "Contents" / "stale", "x");
  // Read before the install, because afterwards the path holds the new bundle, which has to verify
  // with this same key.
  const auto running_key = platform::verify_bundle(bundle_).public_key;
  ASSERT_TRUE(running_key);

  // Puts the real start back in place of SetUp's recorder, so a shell really runs. exit_process
  // stays the recorder, which lets the test live on to see the result.
  options_.start = default_install_options().start;
  const Release offer = serve(test::zip_of(new_bundle()));
  EXPECT_EQ(install_and_relaunch(offer, options_), "");
  EXPECT_TRUE(*exited_);

  EXPECT_EQ(installed_version(), "0.7.0");
  EXPECT_EQ(platform::verify_bundle(bundle_).public_key, running_key);
  const fs::path executable = bundle_ / "Contents/MacOS/quillbloom";
  EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
  // Throws if the entry was unpacked or copied as a plain file, and compares the link's own text,
  // so a link rewritten to an absolute path would fail too.
  EXPECT_EQ(fs::read_symlink(bundle_ / "Contents/Resources/current"), "version.txt");
  EXPECT_FALSE(left_next_to_bundle(".new"));
  EXPECT_FALSE(left_next_to_bundle(".old"));
  EXPECT_FALSE(work_folder_left());

  const auto downloads = server_.requests_to("GET", kZipPath);
  ASSERT_EQ(downloads.size(), 1u);
  // The version sent is the running one, not the 0.7.0 being fetched.
  EXPECT_EQ(downloads[0].header("User-Agent"), "Quillbloom/0.6.0 (linux; x86_64)");

  // The relaunch waits a second and then runs the new bundle's executable, which leaves its own
  // path in the marker file.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  // The test has no handle on the relaunched process, so it polls for the marker file and gives up
  // after 15 seconds.
  while (!fs::exists(marker_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(marker_)) << "the relaunched program did not run";
  EXPECT_EQ(test::read_file(marker_), executable.string());
}

// The bundle folder and the signature folder are outside the manifest: a signed release whose
// zip gives them other modes still verifies, but installs with fixed ones.
TEST_F(Install, TheInstalledBundleTakesNoModeTheSignatureLeavesOut) {
  const struct {
    const char* name;
    mode_t bundle, signature_folder, signature_files;
  } cases[] = {
      {"writable by all", 0777, 0777, 0666},
      {"owner only", 0700, 0500, 0400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second row installs 0.7.0 over the 0.7.0 the first row left. That is accepted because
    // the running version is still 0.6.0 and the app in place is not newer than the download.
    const fs::path dir = new_bundle();
    const fs::path signature = dir / platform::kSignatureFolder;
    for (const char* file : {"manifest", "signature", "public_key"}) {
      fs::permissions(signature / file, fs::perms(c.signature_files));
    }
    fs::permissions(signature, fs::perms(c.signature_folder));
    fs::permissions(dir, fs::perms(c.bundle));
    EXPECT_EQ(install_and_relaunch(serve(test::zip_of(dir)), options_), "");

    EXPECT_EQ(installed_version(), "0.7.0");
    // Both rows end in the same modes: 0777 and 0700 become 0755, while 0666 and 0400 become 0644.
    // A mode that leaked through from the zip would differ in at least one row.
    EXPECT_EQ(test::mode_of(bundle_), 0755u);
    const fs::path installed = bundle_ / platform::kSignatureFolder;
    EXPECT_EQ(test::mode_of(installed), 0755u);
    for (const char* file : {"manifest", "signature", "public_key"}) {
      EXPECT_EQ(test::mode_of(installed / file), 0644u) << file;
    }
    EXPECT_TRUE(platform::verify_bundle(bundle_).public_key);
  }
}

// Each row prepares one offer that has to be turned down, some by first changing the fixture. The
// loop then runs the same checks after each row: the message, an unchanged bundle, no leftovers,
// and neither a start nor an exit. The rows share one fixture, so the loop's end undoes what a row
// may have changed.
TEST_F(Install, FailuresLeaveTheRunningBundleAlone) {
  struct Case {
    const char* name;
    // Called when the row's turn comes, not while the table is built: offers script the server,
    // remove a signature or take the lock, which would spoil the rows before them.
    std::function<Release(Install&)> offer;
    std::string message;  // exact, or the start of it when `prefix`
    bool prefix = false;
  };
  // The escaping links lead here. From <temp_>/<work folder>/unpacked/Quillbloom.app/Contents,
  // five steps up pass Quillbloom.app, unpacked, the work folder and temp_ and arrive at root(),
  // where "outside" lies.
  const fs::path outside = root() / "outside";
  fs::create_directories(outside);
  const std::string script = "#!/bin/sh\nexit 0\n";
  const std::vector<Case> cases = {
      {"no package",
       [](Install& t) {
         Release r = t.release();
         r.download_url.reset();
         return r;
       },
       "This release has no Linux package."},
      {"404",
       [](Install& t) {
         t.server_.script("GET", kZipPath, ScriptedReply::of(404, "gone", "text/plain"));
         return t.release();
       },
       "Download failed: the server returned HTTP 404"},
      {"not a zip", [](Install& t) { return t.serve("not a zip at all"); }, kUnpackPrefix, true},
      {"other top folder",
       [](Install& t) {
         // Properly signed with the right key, so the name of its top folder is the only thing
         // wrong with it.
         const fs::path other = t.root() / "other" / "Other.app";
         test::make_bundle(other, "0.7.0", t.marker_);
         sign(other, t.key_);
         return t.serve(test::zip_of(other));
       },
       kNoApp},
      {"no executable",
       [](Install& t) {
         const fs::path dir = t.new_bundle();
         fs::remove(dir / "Contents/MacOS/quillbloom");
         // Signed again after the removal, so the signature is in order and the missing executable
         // is what gets the download refused.
         sign(dir, t.key_);
         return t.serve(test::zip_of(dir));
       },
       kNoApp},
      {"signed by another key",
       [](Install& t) { return t.serve(test::zip_of(t.new_bundle("0.7.0", true))); },
       std::string(kSignaturePrefix) + "it was signed with another key"},
      {"changed after signing",
       [](Install& t) {
         const fs::path dir = t.new_bundle();
         // Not signed again: the signature still describes a file that says 0.7.0.
         test::write_file(dir / "Contents/Resources/version.txt", "0.7.1");
         return t.serve(test::zip_of(dir));
       },
       kSignaturePrefix, true},
      {"running bundle unsigned",
       [](Install& t) {
         // Here the download is in order and the installed app is not. With no valid signature on
         // the running bundle there is no key to hold the download's key against.
         fs::remove_all(t.bundle_ / platform::kSignatureFolder);
         return t.serve(test::zip_of(t.new_bundle()));
       },
       std::string(kSignaturePrefix) + "the running app has no valid signature", true},
      {"entry climbing out",
       [&](Install& t) {
         // Four steps up from <temp_>/<work folder>/unpacked/Quillbloom.app lead to root(), so an
         // unpacker that obeyed this name would create root()/escaped, which the loop looks for.
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/../../../../escaped", "escaped"},
         }));
       },
       kUnpackPrefix, true},
      {"a newline in a name",
       [&](Install& t) {
         // The entry name holds a real newline, while the expected text is a raw string: the
         // message has to show it as a backslash and an "n", which keeps it on one line.
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/Contents/evil\nname", "x"},
         }));
       },
       std::string(kUnpackPrefix) +
           R"(the entry "Quillbloom.app/Contents/evil\nname" has a control character in its name)"},
      {"a carriage return in a name",
       [&](Install& t) {
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/Contents/evil\rname", "x"},
         }));
       },
       std::string(kUnpackPrefix) +
           R"(the entry "Quillbloom.app/Contents/evil\rname" has a control character in its name)"},
      {"a tab in a name",
       [&](Install& t) {
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/Contents/evil\tname", "x"},
         }));
       },
       std::string(kUnpackPrefix) +
           R"(the entry "Quillbloom.app/Contents/evil\tname" has a control character in its name)"},
      // The text shows 64 bytes of the name at most, which would end inside the 25th "é".
      {"a name too long",
       [&](Install& t) {
         // "é" takes two bytes in UTF-8. The 15 bytes of "Quillbloom.app/" and 24 of them make 63;
         // the 25th would occupy bytes 64 and 65, so the shown name stops before it rather than
         // cutting it in half.
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/" + repeated("é", 600), "x"},
         }));
       },
       std::string(kUnpackPrefix) + "the entry name \"Quillbloom.app/" + repeated("é", 24) +
           "\"… is too long"},
      {"a signed file missing, its name quoted",
       [](Install& t) {
         const fs::path dir = t.root() / "missing" / "Quillbloom.app";
         test::make_bundle(dir, "0.7.0", t.marker_);
         // The name itself contains the words of the message. Without the backslashes before its
         // quotes the text would read as two missing files, "Contents/Resources/a" and "b".
         test::write_file(dir / "Contents/Resources/a\" is missing; \"b", "x");
         sign(dir, t.key_);
         // Removed after signing, so the signature lists a file that the zip does not have.
         fs::remove(dir / "Contents/Resources/a\" is missing; \"b");
         return t.serve(test::zip_of(dir));
       },
       std::string(kSignaturePrefix) + R"("Contents/Resources/a\" is missing; \"b" is missing)"},
      {"an older release", [](Install& t) { return t.serve(test::zip_of(t.new_bundle("0.5.0"))); },
       "The download is version 0.5.0, not newer than this one (0.6.0)."},
      {"the running release",
       [](Install& t) { return t.serve(test::zip_of(t.new_bundle("0.6.0"))); },
       "The download is version 0.6.0, not newer than this one (0.6.0)."},
      {"no version",
       [](Install& t) {
         const fs::path dir = t.new_bundle();
         fs::remove(dir / platform::kBundleVersionFile);
         // The signature is made without the version file, so the download verifies and is refused
         // for the lack of a version alone.
         sign(dir, t.key_);
         return t.serve(test::zip_of(dir));
       },
       "The download does not say which version it is."},
      {"a version that is no version",
       [](Install& t) {
         const fs::path dir = t.new_bundle();
         // Signed with this text in it, so the refusal comes from reading the version and not from
         // the signature.
         test::write_file(dir / platform::kBundleVersionFile, "7.0 final");
         sign(dir, t.key_);
         return t.serve(test::zip_of(dir));
       },
       "The download does not say which version it is."},
      {"the copy changed before the swap",
       [](Install& t) {
         // Does the real copy, then alters the result and still reports success. The download had
         // already verified, so the change is found only if the copy beside the app is verified as
         // well.
         t.options_.copy = [](const fs::path& from, const fs::path& to) {
           const Status copied = default_install_options().copy(from, to);
           test::write_file(to / "Contents/MacOS/quillbloom", "#!/bin/sh\necho changed\n", 0755);
           return copied;
         };
         return t.serve(test::zip_of(t.new_bundle()));
       },
       "The copy next to the app failed verification, so it was not installed: the contents of "
       "\"Contents/MacOS/quillbloom\" changed"},
      {"another install under way",
       [](Install& t) {
         // Takes the lock file beside the bundle, as an install in another process would, and
         // parks it in the fixture for the length of this row.
         t.held_lock_ = platform::try_lock_file(t.beside_bundle(".lock")).lock;
         return t.serve(test::zip_of(t.new_bundle()));
       },
       kBusy},
      {"link leaving the folder",
       [&](Install& t) {
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/Contents/outside", "../../../../../outside", true},
         }));
       },
       kUnpackPrefix, true},
      {"write through an escaping link",
       [&](Install& t) {
         // The link comes before the file whose path runs through it. An unpacker that followed
         // the link would write "evil" into the outside folder, which the loop expects to stay
         // empty.
         return t.serve(test::zip_with({
             {"Quillbloom.app/Contents/MacOS/quillbloom", script},
             {"Quillbloom.app/Contents/Resources", "../../../../../outside", true},
             {"Quillbloom.app/Contents/Resources/evil", "evil"},
         }));
       },
       kUnpackPrefix, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the offer is built, so the comparison below covers both the offer's doings and
    // the install.
    const std::string executable = test::read_file(bundle_ / "Contents/MacOS/quillbloom");
    const std::string message = install_and_relaunch(c.offer(*this), options_);
    if (c.prefix) {
      EXPECT_TRUE(starts_with(message, c.message)) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(installed_version(), "0.6.0");
    EXPECT_EQ(test::read_file(bundle_ / "Contents/MacOS/quillbloom"), executable);
    EXPECT_FALSE(left_next_to_bundle(".new"));
    EXPECT_FALSE(left_next_to_bundle(".old"));
    EXPECT_FALSE(work_folder_left());
    EXPECT_TRUE(started_->empty());
    EXPECT_FALSE(*exited_);
    EXPECT_FALSE(fs::exists(root() / "escaped"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_empty(temp_));
    // Releases the lock, as otherwise the rows after that one would be told that another install
    // is under way.
    held_lock_ = {};
    options_.copy = default_install_options().copy;
    sign(bundle_, key_);  // the row that unsigned it is over
  }
}

// Another running copy updated the app in place to 0.8.0; this copy still runs 0.6.0 and is
// offered 0.7.0, checked before that install.
TEST_F(Install, NeverPutsAnOlderReleaseOverTheAppInPlace) {
  // Only the bundle on disk changes; options_.running_version stays at 0.6.0. So 0.7.0 is newer
  // than the running program, and it takes a second comparison, with the bundle in place, to turn
  // it down.
  fs::remove_all(bundle_);
  test::make_bundle(bundle_, "0.8.0", marker_);
  sign(bundle_, key_);
  EXPECT_EQ(install_and_relaunch(serve(test::zip_of(new_bundle("0.7.0"))), options_),
            "The download is version 0.7.0, older than the app already in place (0.8.0).");
  EXPECT_EQ(installed_version(), "0.8.0");
  EXPECT_TRUE(started_->empty());
}

// Root once ran the app, or the folder is shared: the lock file beside it is another user's.
TEST_F(Install, ALockFileOfAnotherUserStillServes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const fs::path lock = beside_bundle(".lock");
  test::write_file(lock, "", 0644);
  // Owner 65534 and mode 0644 leave an ordinary user with read access only, so the lock has to
  // work on a file this process may not write.
  ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
  std::string message;
  {
    // Limited to the install by the braces; `message` is declared outside them so that it can be
    // checked afterwards.
    const test::PermissionsBind as_a_user;
    message = install_and_relaunch(serve(test::zip_of(new_bundle("0.7.0"))), options_);
  }
  EXPECT_EQ(message, "");
  EXPECT_EQ(installed_version(), "0.7.0");
}

// Refuses one step of the swap in each row. An exchange that fails with permission_denied ends the
// install at once, while invalid_argument sends it on to the two renames, of which the row then
// refuses the first or the second.
TEST_F(Install, AFailedRenameLeavesTheOldBundleAtItsPlace) {
  const fs::path staged = bundle_.parent_path() / "Quillbloom.app.new";
  struct Case {
    const char* name;
    std::errc exchange_error;  // invalid_argument: a file system that cannot exchange
    // The rename that starts from this path is refused. It is empty in the first row, where the
    // install ends before any rename.
    fs::path failing_from;
    bool staged_copy_left;
    std::string message;
  };
  const std::string denied = std::make_error_code(std::errc::permission_denied).message();
  const Case cases[] = {
      {"exchange refused",
       std::errc::permission_denied,
       {},
       true,
       "Could not swap in the new version: " + denied},
      {"bundle to backup", std::errc::invalid_argument, bundle_, true,
       "Could not move the app aside: " + denied},
      {"staged copy to bundle", std::errc::invalid_argument, staged, true,
       "Could not put the new version in place: " + denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before leaves its staged copy on purpose, and it has to go so that this row's own
    // copy is the one checked.
    fs::remove_all(staged);
    options_.exchange = [&](const fs::path&, const fs::path&) {
      return std::make_error_code(c.exchange_error);
    };
    // Taken from the defaults, not from options_: from the second row on, options_.rename is the
    // previous row's lambda, which refers to variables that no longer exist.
    const auto real_rename = default_install_options().rename;
    options_.rename = [&](const fs::path& from, const fs::path& to) {
      // Matches on the source path. When the staged copy's move is refused the bundle already sits
      // at .old, and the rename that brings it back starts from there, so it goes through and
      // 0.6.0 is in place again.
      if (from == c.failing_from) return std::make_error_code(std::errc::permission_denied);
      return real_rename(from, to);
    };
    const Release offer = serve(test::zip_of(new_bundle()));
    EXPECT_EQ(install_and_relaunch(offer, options_), c.message);
    EXPECT_EQ(installed_version(), "0.6.0");
    EXPECT_TRUE(platform::verify_bundle(bundle_).public_key);
    EXPECT_FALSE(left_next_to_bundle(".old"));
    EXPECT_EQ(left_next_to_bundle(".new"), c.staged_copy_left);
    EXPECT_FALSE(work_folder_left());
    EXPECT_TRUE(started_->empty());
  }
}

// Two renames stand in for the exchange only where the system cannot exchange at all.
TEST_F(Install, TwoRenamesStandInOnlyWhereTheSystemCannotExchange) {
  const struct {
    std::errc error;  // none: the exchange is done
    bool renames;
  } cases[] = {
      {std::errc{}, false},                        // exchanged
      {std::errc::invalid_argument, true},         // a file system without the exchange
      {std::errc::function_not_supported, true},   // a kernel without it
      {std::errc::operation_not_supported, true},  // unsupported, said another way
      {std::errc::cross_device_link, true},        // two file systems
      {std::errc::permission_denied, false},       // refused: the bundle stays
      {std::errc::device_or_resource_busy, false},
  };
  // Gives each row a newer version, 0.7.1, 0.7.2 and so on, because the rows that succeed leave
  // theirs installed and an older one would be refused. The refused rows offer 0.7.6 and 0.7.7 and
  // find 0.7.5 still there.
  int version = 0;
  for (const auto& c : cases) {
    const std::error_code error = std::make_error_code(c.error);
    SCOPED_TRACE(error.message());
    // Where the old bundle waits to be removed: the renames move it aside to .old, whereas an
    // exchange leaves it at the staged copy's path, .new.
    const fs::path old_copy = beside_bundle(c.renames ? ".old" : ".new");
    options_.exchange = [&](const fs::path& staged, const fs::path& bundle) {
      // Starts the log afresh at the swap. Flushes of the same folder made earlier, while staging,
      // would otherwise satisfy the order check below.
      test::forget_flushes();
      return c.error == std::errc{} ? default_install_options().exchange(staged, bundle) : error;
    };
    int renames = 0;
    options_.rename = [&, real_rename = default_install_options().rename](const fs::path& from,
                                                                          const fs::path& to) {
      ++renames;
      return real_rename(from, to);
    };
    const std::string before = installed_version();
    const std::string offered = "0.7." + std::to_string(++version);
    const std::string message =
        install_and_relaunch(serve(test::zip_of(new_bundle(offered))), options_);
    if (c.renames || c.error == std::errc{}) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(installed_version(), offered);
      // One rename moves the bundle aside and the other moves the staged copy into its place; a
      // third would mean that something had to be put back.
      EXPECT_EQ(renames, c.renames ? 2 : 0);
      // The new bundle's entry is on disk before the old bundle goes: a power cut in between
      // never leaves the path without a whole program.
      const auto events = test::flushes_and_removals();
      const auto flushed =
          std::find(events.begin(), events.end(),
                    "flush " + fs::weakly_canonical(bundle_.parent_path()).string());
      // weakly_canonical, because the old copy is gone by now and canonical() fails on a path that
      // does not exist.
      const auto removed = std::find(events.begin(), events.end(),
                                     "remove " + fs::weakly_canonical(old_copy).string());
      ASSERT_NE(removed, events.end());
      // If the folder was never flushed, find() gave the end of the list, whose index is past that
      // of the removal, so the check fails as it should.
      EXPECT_LT(flushed - events.begin(), removed - events.begin());
    } else {
      EXPECT_EQ(message, "Could not swap in the new version: " + error.message());
      EXPECT_EQ(installed_version(), before);
      EXPECT_EQ(renames, 0);
    }
    EXPECT_FALSE(left_next_to_bundle(".old"));
    // A refused swap leaves its staged copy here; after a success there is nothing to remove.
    fs::remove_all(bundle_.parent_path() / "Quillbloom.app.new");
  }
}

// The exchange leaves a whole bundle at the bundle's path at every moment: a kill right after it
// finds the new version there (and the old one, whole, at the staged copy's path), and the staged
// copy was on disk before it, so that no power cut can leave a partial program at the path; the
// next attempt cleans up.
TEST_F(Install, AKillRightAfterTheExchangeLeavesAWholeBundleInPlace) {
  // Tries the exchange on two scratch folders under root(), where the bundle lives too. Without it
  // the install would use two renames, and those leave the path empty for a moment.
  fs::create_directories(root() / "probe/a");
  fs::create_directories(root() / "probe/b");
  if (platform::exchange_unsupported(
          platform::exchange_paths(root() / "probe/a", root() / "probe/b"))) {
    GTEST_SKIP() << "the temporary folder's file system cannot exchange two paths";
  }
  const fs::path staged = bundle_.parent_path() / "Quillbloom.app.new";

  // Thrown from the exchange hook to break off the install at that exact point. Unlike a real kill
  // it unwinds the stack, so destructors still run.
  struct Killed {};
  const auto real_exchange = options_.exchange;
  test::forget_flushes();
  options_.exchange = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    // Asked before the swap, when it matters: nothing in the staged copy may still be waiting for
    // its flush.
    EXPECT_EQ(test::not_flushed(from), std::vector<fs::path>{});
    // Returned rather than thrown, so an exchange that really fails shows up as the missing Killed
    // and not as a success.
    if (std::error_code error = real_exchange(from, to)) return error;
    throw Killed{};
  };
  EXPECT_THROW(install_and_relaunch(serve(test::zip_of(new_bundle())), options_), Killed);
  EXPECT_EQ(installed_version(), "0.7.0");
  EXPECT_TRUE(platform::verify_bundle(bundle_).public_key);
  // The exchange has put the old bundle at the staged copy's path, where it still has to be whole.
  EXPECT_EQ(test::read_file(staged / "Contents/Resources/version.txt"), "0.6.0");
  EXPECT_TRUE(platform::verify_bundle(staged).public_key);

  options_.exchange = real_exchange;
  // The retry finds the complete 0.6.0 bundle at .new and has to clear it before it can stage
  // 0.8.0.
  EXPECT_EQ(install_and_relaunch(serve(test::zip_of(new_bundle("0.8.0"))), options_), "");
  EXPECT_EQ(installed_version(), "0.8.0");
  EXPECT_FALSE(left_next_to_bundle(".new"));
  EXPECT_FALSE(left_next_to_bundle(".old"));
  EXPECT_FALSE(work_folder_left());
}

// Read-only folders, in the download, in a staged copy left behind or in the bundle being
// replaced, never stop the clean-up; a Retry starts clean.
TEST_F(Install, ReadOnlyFoldersNeverStopTheCleanUpOrARetry) {
  // In force for the whole test, because root ignores the modes that make these folders hard to
  // remove.
  const test::PermissionsBind as_a_user;
  fs::permissions(bundle_ / "Contents/Resources", fs::perms(0555));
  sign(bundle_, key_);
  const auto real_exchange = default_install_options().exchange;
  struct Case {
    const char* name;
    // Takes the version from the loop, so that the table does not need to know what earlier rows
    // have installed.
    std::function<Release(Install&, const std::string& version)> offer;
    bool refuse_swap;
    std::string message;  // the start of it
  };
  const std::string denied = "Could not swap in the new version: " +
                             std::make_error_code(std::errc::permission_denied).message();
  const Case cases[] = {
      {"a 0500 folder in an unsigned zip",
       [](Install& t, const std::string& version) {
         const fs::path dir = t.root() / "unsigned" / "Quillbloom.app";
         // Left unsigned, so the install stops after unpacking and has to remove a work folder
         // that contains a folder it may not write to.
         test::make_bundle(dir, version, t.marker_);
         fs::permissions(dir / "Contents/Resources", fs::perms(0500));
         return t.serve(test::zip_of(dir));
       },
       false, kSignaturePrefix},
      {"a 0555 folder in a signed release, its swap refused",
       [](Install& t, const std::string& version) {
         return t.serve(test::zip_of(t.read_only_bundle(version)));
       },
       true, denied},
  };
  // Each row's offer and retry are newer than what the row before put in place.
  int minor = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row offers 0.7.0 and retries with 0.8.0; the second uses 0.9.0 and 0.10.0. The
    // last one is newer only when the parts are compared as numbers: as text, "0.10.0" sorts
    // before "0.8.0".
    const std::string offered = "0." + std::to_string(minor++) + ".0";
    const std::string retried = "0." + std::to_string(minor++) + ".0";
    options_.exchange = [&](const fs::path& staged, const fs::path& bundle) {
      if (c.refuse_swap) return std::make_error_code(std::errc::permission_denied);
      return real_exchange(staged, bundle);
    };
    const std::string message = install_and_relaunch(c.offer(*this, offered), options_);
    EXPECT_TRUE(starts_with(message, c.message)) << message;
    EXPECT_FALSE(work_folder_left());
    EXPECT_FALSE(left_next_to_bundle(".old"));
    EXPECT_EQ(left_next_to_bundle(".new"), c.refuse_swap);  // kept until the next attempt

    options_.exchange = real_exchange;
    // The download and the bundle it replaces both have a read-only Resources folder, so staging,
    // swapping and removing the old bundle each meet one. After the refused swap the staged copy
    // left at .new has one as well.
    EXPECT_EQ(install_and_relaunch(serve(test::zip_of(read_only_bundle(retried))), options_), "");
    EXPECT_EQ(installed_version(), retried);
    EXPECT_FALSE(work_folder_left());
    EXPECT_FALSE(left_next_to_bundle(".new"));
    EXPECT_FALSE(left_next_to_bundle(".old"));
  }
}

TEST_F(Install, NeedsTheRunningProgramInsideABundle) {
  // No folder on this path ends in .app, so there is no bundle to update.
  options_.executable = [bin = root() / "bin" / "quillbloom"] {
    return std::variant<fs::path, std::string>(bin);
  };
  EXPECT_EQ(install_and_relaunch(release(), options_),
            "The app is not running from an application bundle.");
  // The string alternative means that the program's path could not be found; its text reaches the
  // user unchanged.
  options_.executable = [] {
    return std::variant<fs::path, std::string>(std::string("No such process"));
  };
  EXPECT_EQ(install_and_relaunch(release(), options_), "No such process");
  // Both refusals come before the download, so the server has seen no request and no work folder
  // was made.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(fs::is_empty(temp_));
}

// Full disks and leftovers that cannot go, on small file systems and mounts of the test's own:
// the running bundle stays, a partial copy goes, and the message says what happened in the
// system's words.
TEST_F(Install, FullDisksAndLeftoversThatCannotGo) {
  const fs::path staged = beside_bundle(".new");
  // A file of zeros: 2 MiB unpacked, a few KiB in the zip.
  const auto with_big_file = [](Install& t) {
    const fs::path dir = t.root() / "big" / "Quillbloom.app";
    fs::remove_all(dir.parent_path());
    test::make_bundle(dir, "0.7.0", t.marker_);
    // Chosen to be larger than either small file system below: it fits neither the 1 MiB beside
    // the app nor the 512 KiB temporary folder, though the packed zip does fit there.
    test::write_file(dir / "Contents/Resources/big", std::string(2u << 20, '\0'));
    sign(dir, t.key_);
    return t.serve(test::zip_of(dir));
  };
  struct Case {
    const char* name;
    std::function<Release(Install&)> offer;  // makes the mounts too
    std::string message;                     // the start of it
    std::string reason;                      // found in it
    std::optional<fs::path> kept;            // a file that must stay
  };
  const Case cases[] = {
      {"the disk next to the app fills up",
       [&](Install& t) {
         const Release offer = with_big_file(t);
         // The mount hides the bundle made by SetUp, so another is made and signed on top of it.
         // Unmounting after the row brings the first one back. The temporary folder is not part of
         // this mount, so unpacking succeeds and the copy is what fails.
         EXPECT_TRUE(test::mount_tmpfs(t.bundle_.parent_path(), 1u << 20));
         test::make_bundle(t.bundle_, "0.6.0", t.marker_);
         sign(t.bundle_, t.key_);
         return offer;
       },
       "Could not write next to the app: " + staged.string() + "/",
       "No space left on device",
       {}},
      {"the temporary folder fills up while unpacking",
       [&](Install& t) {
         // The zip fits here but the unpacked file does not, so the download succeeds and the
         // unpacking fails.
         EXPECT_TRUE(test::mount_tmpfs(t.temp_, 512u << 10));
         return with_big_file(t);
       },
       std::string(kUnpackPrefix) +
           R"(could not write the entry "Quillbloom.app/Contents/Resources/big": )",
       "No space left on device",
       {}},
      {"a file system mounted in a leftover staged copy",
       [&](Install& t) {
         // Clearing the leftover has to stop at the mount point instead of emptying a file system
         // that merely happens to be mounted there; the file "kept" shows whether it did.
         fs::create_directories(staged / "Contents/mnt");
         EXPECT_TRUE(test::mount_tmpfs(staged / "Contents/mnt", 1u << 16));
         test::write_file(staged / "Contents/mnt/kept", "kept");
         return t.serve(test::zip_of(t.new_bundle()));
       },
       kLeftover + platform::quoted_name((staged / "Contents/mnt").string()) +
           " is another file system mounted there",
       "", staged / "Contents/mnt/kept"},
      {"a folder in a leftover that is not ours to empty",
       [&](Install& t) {
         test::write_file(staged / "Contents/Theirs/file", "kept");
         // Deleting a file takes write permission on its folder. With another owner and mode 0555
         // an ordinary user has none, so the clean-up cannot remove the file and has to name it.
         EXPECT_EQ(::chown((staged / "Contents/Theirs").c_str(), 65534, 65534), 0);
         ::chmod((staged / "Contents/Theirs").c_str(), 0555);
         return t.serve(test::zip_of(t.new_bundle()));
       },
       kLeftover + platform::quoted_name((staged / "Contents/Theirs/file").string()) +
           ": Permission denied",
       "", staged / "Contents/Theirs/file"},
  };
  const bool mounted = test::with_private_mounts([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Built before the PermissionsBind below takes effect, since mounting and giving files away
      // need root's powers, while the install has to run without them.
      const Release offer = c.offer(*this);
      std::string message;
      {
        const test::PermissionsBind as_a_user;
        // Calls install_update directly, without the relaunch around it; an empty message stands
        // for success.
        message = install_update(bundle_, offer, options_).error_or_none().value_or("");
      }
      EXPECT_TRUE(starts_with(message, c.message)) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_EQ(installed_version(), "0.6.0");
      EXPECT_TRUE(platform::verify_bundle(bundle_).public_key);
      EXPECT_FALSE(work_folder_left());
      // With a file to keep, the leftover stays and .new is still there. In the other rows the
      // partial copy has to be gone.
      if (c.kept) {
        EXPECT_EQ(test::read_file(*c.kept), "kept");
      } else {
        EXPECT_FALSE(left_next_to_bundle(".new"));  // a full disk is not left full
      }
      // Undone for the next case: the mounts (deepest first), then the leftovers.
      for (const fs::path& at : {staged / "Contents/mnt", bundle_.parent_path(), temp_}) {
        ::umount(at.c_str());
      }
      // The Theirs folder exists in the last row only, so failing to change its mode is expected
      // in the others.
      std::error_code ignored;
      fs::permissions(staged / "Contents/Theirs", fs::perms::owner_all, fs::perm_options::add,
                      ignored);
      fs::remove_all(staged);
      fs::create_directories(temp_);
    }
  });
  if (!mounted) GTEST_SKIP() << test::kNoPrivateMounts;
}

// The work folder is made private under a name nobody can take first; the work folders of
// installs that ended without removing theirs (killed, or the machine stopped) go at the start of
// the next install, and no live install's folder, nor another user's, is touched.
TEST_F(Install, ClearsAbandonedWorkFoldersAndKeepsLiveOnes) {
  const bool as_root = ::geteuid() == 0;
  const std::string prefix(kWorkFolderPrefix);
  // Stands for installs whose process is gone. The folders named after it are to be cleared unless
  // something else protects them.
  const std::string ended = std::to_string(ended_process());
  const std::string me = std::to_string(::getpid());
  // Declared out here because it has to outlive the install: a lock released at the end of the
  // row's lambda would leave that folder looking abandoned.
  platform::FileLock locked;
  struct Case {
    const char* name;
    std::string file_name;
    std::function<void(const fs::path&)> make;
    bool kept;
  };
  const auto folder = [](const fs::path& path) {
    // Contents is made read-only afterwards, so removing an abandoned folder also means coping
    // with one that cannot be written to.
    test::write_file(path / "unpacked/Quillbloom.app/Contents/MacOS/quillbloom", "x");
    ::chmod((path / "unpacked/Quillbloom.app/Contents").c_str(), 0555);
    ::chmod(path.c_str(), 0700);
  };
  const auto theirs = [&](const fs::path& path) {
    // Filled before it is given away, then opened to 0755 so that others can look inside. What
    // protects it is its owner, as its name carries the ended process's id.
    folder(path);
    EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ::chmod(path.c_str(), 0755);
  };
  std::vector<Case> cases = {
      {"an ended install's", prefix + ended + "-a1B2c3", folder, false},
      {"an ended install's, named as older releases did", prefix + ended, folder, false},
      {"a live install's", prefix + std::to_string(::getppid()) + "-a1B2c3", folder, true},
      {"an ended process's whose lock is held (another process namespace)",
       prefix + ended + "-locked",
       [&](const fs::path& path) {
         // An id from another process namespace can look ended here although its owner is alive.
         // The held lock is the sign of life that has to win over the id.
         folder(path);
         locked = platform::try_lock_folder(path).lock;
         EXPECT_TRUE(locked.held());
       },
       true},
      {"not a work folder", "quillbloom-updates", folder, true},
      {"a file under a work folder's name", prefix + ended + "-file00",
       [](const fs::path& path) { test::write_file(path, "x"); }, true},
  };
  // Only root can give a folder to another user, so these rows are left out otherwise.
  if (as_root) {
    cases.push_back({"another user's", prefix + ended + "-theirs", theirs, true});
    // Once, with the work folder named after the process id alone, this blocked every update.
    cases.push_back({"this process's name taken by another user", prefix + me, theirs, true});
  }
  for (const Case& c : cases) c.make(temp_ / c.file_name);

  // Proves that the hook below ran and found one folder. Without the count, an install that
  // skipped the exchange would skip its checks unnoticed.
  int checked = 0;
  // The exchange is a moment when the install is certainly under way, so its work folder can be
  // examined while in use.
  options_.exchange = [&](const fs::path& staged, const fs::path& bundle) {
    const std::vector<fs::path> work = work_folders();
    EXPECT_EQ(work.size(), 1u);
    for (const fs::path& path : work) {
      struct stat st {};
      // lstat, so that a symbolic link planted under the name would be seen as a link and fail the
      // S_ISDIR check.
      EXPECT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      // The mask takes in the set-id and sticky bits too, so the mode has to be exactly 0700.
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      EXPECT_EQ(st.st_uid, ::geteuid());
      // The 7 is a dash and six more characters, as in "-a1B2c3".
      EXPECT_EQ(path.filename().string().size(), prefix.size() + me.size() + 7) << path;
      ++checked;
    }
    return default_install_options().exchange(staged, bundle);
  };
  {
    const test::PermissionsBind as_a_user;
    EXPECT_EQ(install_and_relaunch(serve(test::zip_of(new_bundle())), options_), "");
  }
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(installed_version(), "0.7.0");
  EXPECT_FALSE(work_folder_left());
  for (const Case& c : cases) {
    // `kept` is compared with what is still there, so a folder removed wrongly and one left
    // wrongly both fail. symlink_status looks at the entry itself.
    EXPECT_EQ(fs::exists(fs::symlink_status(temp_ / c.file_name)), c.kept) << c.name;
  }
}

// Another install's clean-up, running while a work folder is made, never finds it unlocked.
TEST(WorkFolder, ACleanUpBesideItNeverTakesAFolderBeingMade) {
  test::TempFolder tmp;
  std::atomic<bool> stop{false};
  std::thread clean_up([&] {
    while (!stop) remove_abandoned_work_folders(tmp.path());
  });
  int failures = 0;
  std::string first;
  // The moment in question is short, so many tries are needed to hit it.
  for (int i = 0; i < 2000; ++i) {
    auto made = make_work_folder(tmp.path());
    if (const auto* problem = std::get_if<std::string>(&made)) {
      // Keeps the first problem for the final message and merely counts the rest.
      if (failures++ == 0) first = *problem;
      continue;
    }
    // Removed at once, so the clean-up's passes stay short and keep meeting new folders.
    static_cast<void>(platform::remove_tree(std::get<WorkFolder>(made).path));
  }
  // Has to come before the join, as the other thread loops until it sees this.
  stop = true;
  clean_up.join();
  EXPECT_EQ(failures, 0) << first;
}

// Two copies of the program install the same update into one bundle at once, started at varied
// offsets across the length of one install: every tree swapped in verifies, one install may end
// with the message that another is under way, and afterwards the path holds a bundle that
// verifies with the running key. On a tmpfs of its own where it may mount one (its flushes cost
// nothing there, so it runs many rounds), else on the temporary folder's disk with fewer.
TEST_F(Install, TwoInstallsAtOnceLeaveABundleThatVerifies) {
  // Enough files that a copy takes a while.
  const fs::path dir = root() / "many" / "Quillbloom.app";
  test::make_bundle(dir, "0.7.0", marker_);
  for (int i = 0; i < 80; ++i) {
    test::write_file(dir / "Contents/Resources/locale" / std::to_string(i) / "messages.mo",
                     std::string(2048, static_cast<char>('a' + i % 26)));
  }
  sign(dir, key_);
  const std::string zip = test::zip_of(dir);
  const auto running = platform::verify_bundle(bundle_).public_key;
  ASSERT_TRUE(running);

  // Atomic because both installs call the exchange hook, each from its own thread.
  std::atomic<int> swapped_in{0};
  std::atomic<int> unverified{0};
  const auto real_exchange = default_install_options().exchange;
  options_.exchange = [&](const fs::path& staged, const fs::path& bundle) {
    // Looks at the staged copy at the last moment before it goes live. Had the other install
    // written into it or removed part of it, it would not verify with the running key.
    const auto checked = platform::verify_bundle(staged);
    if (checked.public_key != running) ++unverified;
    ++swapped_in;
    return real_exchange(staged, bundle);
  };
  // Puts 0.6.0 back, so each round starts with a bundle to update and a 0.7.0 found at its end was
  // installed in that round.
  const auto reset_bundle = [&] {
    fs::remove_all(bundle_);
    test::make_bundle(bundle_, "0.6.0", marker_);
    sign(bundle_, key_);
  };

  int rounds = 0;
  int both_installed = 0;
  const auto run_rounds = [&](int count) {
    // One reply for the install that is timed and two for each round: 61 replies for 30 rounds, 33
    // for 16.
    server_.script("GET", kZipPath, ScriptedReply::of(200, zip, "application/zip"), 1 + 2 * count);
    const Release offer = release();
    reset_bundle();
    const auto start = std::chrono::steady_clock::now();
    // A single install with nothing beside it, which sets the scale for the offsets. The bundle is
    // reset before the clock starts, so the time covers the install alone.
    ASSERT_EQ(install_update(bundle_, offer, options_), Status());
    const auto one_install = std::chrono::steady_clock::now() - start;
    for (int round = 0; round < count; ++round, ++rounds) {
      SCOPED_TRACE("round " + std::to_string(round));
      reset_bundle();
      // From both at once to the second starting as the first ends.
      const auto offset = one_install * round / count;
      // Each thread writes its own Status and both are read only after the join, so they need no
      // lock. With 30 rounds, the second install starts half an install later in round 15.
      Status first, second;
      std::thread other([&] {
        std::this_thread::sleep_for(offset);
        second = install_update(bundle_, offer, options_);
      });
      first = install_update(bundle_, offer, options_);
      other.join();
      for (const Status& outcome : {first, second}) {
        // Losing the race is allowed, but only with the message about another copy; any other
        // failure means that the two got in each other's way.
        EXPECT_TRUE(outcome.ok() || outcome == Status::failure(kBusy)) << outcome;
      }
      EXPECT_TRUE(first.ok() || second.ok());
      // When the second starts after the first has finished, it installs 0.7.0 over 0.7.0, which
      // is allowed because the app in place is not newer.
      if (first.ok() && second.ok()) ++both_installed;
      const auto installed = platform::verify_bundle(bundle_);
      EXPECT_EQ(installed.public_key, running) << installed.problem;
      EXPECT_EQ(installed_version(), "0.7.0");
      EXPECT_FALSE(left_next_to_bundle(".old"));
    }
  };
  const bool on_tmpfs = test::with_private_mounts([&] {
    for (const fs::path& at : {bundle_.parent_path(), temp_}) {
      // Mounting over the bundle's folder hides the bundle, which reset_bundle then makes again
      // there. A failed ASSERT leaves only this lambda, before any round is run.
      ASSERT_TRUE(test::mount_tmpfs(at, 256u << 20));
    }
    run_rounds(30);
    for (const fs::path& at : {bundle_.parent_path(), temp_}) ::umount(at.c_str());
  });
  if (!on_tmpfs) run_rounds(16);
  EXPECT_EQ(unverified.load(), 0) << "of " << swapped_in.load() << " trees swapped in";
  RecordProperty("rounds", rounds);
  RecordProperty("rounds_both_installed", both_installed);
  // The subtraction gives the rounds in which one install was turned away, since at least one of
  // the two is expected to succeed in each.
  std::printf("%d rounds (%s), both installs done in %d, one ended as another ran in %d\n", rounds,
              on_tmpfs ? "tmpfs" : "disk", both_installed, rounds - both_installed);
}

TEST(InstallPaths, BundleIsTheNearestAppFolder) {
  // The search goes upwards from the executable, so Inner.app wins over the Outer.app around it,
  // and the path itself counts, as in /opt/Quillbloom.app. The name needs something before ".app",
  // the case has to match, and ".apps" is no match.
  const struct {
    const char* executable;
    std::optional<fs::path> bundle;
  } cases[] = {
      {"/Applications/Quillbloom.app/Contents/MacOS/quillbloom", "/Applications/Quillbloom.app"},
      {"/opt/Quillbloom.app", "/opt/Quillbloom.app"},
      {"/opt/Outer.app/Contents/Inner.app/Contents/MacOS/quillbloom",
       "/opt/Outer.app/Contents/Inner.app"},
      {"/opt/.app/Contents/MacOS/quillbloom", std::nullopt},
      {"/opt/Quillbloom.App/Contents/MacOS/quillbloom", std::nullopt},
      {"/opt/Quillbloom.apps/quillbloom", std::nullopt},
      {"/usr/bin/quillbloom", std::nullopt},
      {"quillbloom", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_bundle(c.executable), c.bundle) << c.executable;
}

TEST(InstallPaths, RelaunchHandsTheBundleToTheShellAsArgumentZero) {
  // After "sh -c", the argument that follows the command becomes $0. The path thus never becomes
  // part of the shell's program text, and its quotes, spaces and $( ) stay plain characters.
  const std::vector<std::string> expected = {
      "/bin/sh", "-c", "sleep 1; exec \"$0/Contents/MacOS/quillbloom\"", "/x/it's \"$(q)\".app"};
  EXPECT_EQ(relaunch_command("/x/it's \"$(q)\".app"), expected);
}

TEST_F(Install, PressingTheBannerTwiceStartsOneInstall) {
  // Counts how many installs get as far as asking for the running program. Atomic and shared,
  // because the hook may run on another thread than the test.
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto find_executable = options_.executable;
  options_.executable = [calls, find_executable] {
    ++*calls;
    return find_executable();
  };
  // The delay keeps the first install busy while the button is pressed again, and the 404 then
  // ends it without anything being installed or started.
  server_.script("GET", kZipPath, ScriptedReply::of(404).after(500ms));
  SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
  gui::Context ctx;
  const test::RepaintCounter repaints(ctx);

  // Pressed while there is no update: the state stays as it is, no install begins and no repaint
  // is asked for.
  start_update_install(shared, ui::window_repaint(ctx), options_);
  EXPECT_EQ(shared.lock()->update_state, UpdateState(update::NoUpdate{}));
  EXPECT_EQ(calls->load(), 0);
  EXPECT_EQ(repaints.count(), 0);

  // The lock lasts until the semicolon, so it is free again when start_update_install needs the
  // same state.
  shared.lock()->update_state = update::Available{release()};
  start_update_install(shared, ui::window_repaint(ctx), options_);
  // The state has changed by the time the first press returns. That is what makes the second press
  // do nothing: it no longer finds an available update.
  EXPECT_EQ(shared.lock()->update_state, UpdateState(update::Installing{release()}));
  start_update_install(shared, ui::window_repaint(ctx), options_);

  // One repaint for the switch to installing, one for the failure.
  ASSERT_TRUE(repaints.wait_for(2, 20s));
  EXPECT_EQ(
      shared.lock()->update_state,
      UpdateState(update::Failed{release(), "Download failed: the server returned HTTP 404"}));
  // The count from the hook and the number of requests both have to be one, so a second install
  // would be noticed even if it had failed before its download.
  EXPECT_EQ(calls->load(), 1);
  EXPECT_EQ(repaints.count(), 2);
  EXPECT_EQ(server_.requests_to("GET", kZipPath).size(), 1u);
}

}  // namespace
}  // namespace quill
