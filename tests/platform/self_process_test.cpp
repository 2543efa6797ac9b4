#include "platform/self_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/temp_folder.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempFolder;

// Waits for another process to write `path`; the bound only guards against a hang.
bool wait_for_file(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(ExecutableRealPath, IsThisTestProgram) {
  auto path = executable_real_path();
  ASSERT_TRUE(std::holds_alternative<fs::path>(path)) << std::get<std::string>(path);
  const fs::path& exe = std::get<fs::path>(path);
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe, fs::canonical(exe));
  EXPECT_EQ(exe.filename(), "self_process_tests");
}

TEST(StartDetachedProcess, RunsInItsOwnSessionOutsideAnyShellAndLeavesNoChild) {
  TempFolder tmp;
  const fs::path marker = tmp / "marker";
  // Argument zero of the script is the marker path; $1 must arrive as one literal word.
  const std::string script =
      "s=$(cut -d' ' -f6 /proc/$$/stat); printf '%s\\n%s\\n%s\\n%s' \"$$\" \"$PPID\" \"$s\" \"$1\" "
      "> \"$0.tmp\" && mv \"$0.tmp\" \"$0\"";
  const std::string hostile = "a b; $(touch injected) `touch injected`";
  ASSERT_EQ(start_detached_process({"/bin/sh", "-c", script, marker.string(), hostile}), Status());

  // The middle process is reaped before the call returns and the program is not our child.
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  ASSERT_TRUE(wait_for_file(marker));
  std::istringstream lines(read_file(marker));
  std::string pid, parent, session, argument;
  std::getline(lines, pid);
  std::getline(lines, parent);
  std::getline(lines, session);
  std::getline(lines, argument);
  // A session of its own (led by the middle process, which has gone), not ours.
  EXPECT_NE(session, std::to_string(::getsid(0)));
  EXPECT_NE(parent, std::to_string(::getpid()));
  EXPECT_EQ(argument, hostile);
  EXPECT_FALSE(fs::exists(tmp / "injected"));
  EXPECT_FALSE(fs::exists("injected"));
}

TEST(StartDetachedProcess, ReportsAProgramThatCannotStart) {
  TempFolder tmp;
  auto missing = start_detached_process({(tmp / "no-such-program").string()}).error_or_none();
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, "No such file or directory");
  test::write_file(tmp / "not-executable", "#!/bin/sh\n", 0644);
  EXPECT_EQ(start_detached_process({(tmp / "not-executable").string()}).error_or_none(),
            std::optional<std::string>("Permission denied"))
      << "(as root the execute bit is still required)";
  EXPECT_TRUE(start_detached_process({}).failed());
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace quill::platform
