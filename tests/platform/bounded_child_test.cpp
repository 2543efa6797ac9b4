// The bounded child against a real child that misbehaves on purpose, started as a program of its
// own and forked by its fork server: whatever it does, the parent gets an answer within the
// wall-clock limit, and the child is gone.
#include "platform/bounded_child.h"

#include <gtest/gtest.h>

#include <signal.h>
#include "platform/fork_server.h"

#include <sys/wait.h>
#include <chrono>
#include <string>

namespace quill::platform {
namespace {

using End = ChildRun::End;
using namespace std::chrono_literals;

enum class Way { Started, Forked };

ForkServer& misbehaving_server() {
  static ForkServer server(QUILL_MISBEHAVING_CHILD);
  return server;
}

class BoundedChild : public ::testing::TestWithParam<Way> {
 protected:
  ChildRun run_child(const std::string& mode, std::string_view input, ChildLimits limits) {
    if (GetParam() == Way::Forked) return misbehaving_server().run({mode}, input, limits);
    return run_bounded_child({QUILL_MISBEHAVING_CHILD, mode}, input, limits);
  }
};

ChildLimits usual() {
  ChildLimits limits;
  limits.wall = 10s;
  limits.max_output = 16 << 20;
  return limits;
}

TEST_P(BoundedChild, GetsBackAsMuchAsItSendsWithoutBlockingEitherSide) {
  // Far more than a socket holds, answered while it is still being sent.
  std::string input(3 << 20, '\0');
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7);
  const ChildRun run = run_child("echo", input, usual());
  ASSERT_TRUE(run.succeeded()) << run.problem;
  EXPECT_TRUE(run.output == input);
}

TEST_P(BoundedChild, InheritsOnlyItsInputAndOutput) {
  // A descriptor of ours left open across exec on purpose: the child must still not get it.
  const int leaked = ::dup(STDERR_FILENO);
  ASSERT_GE(leaked, 0);
  const ChildRun run = run_child("descriptors", "", usual());
  ::close(leaked);
  ASSERT_TRUE(run.succeeded()) << run.problem;
  EXPECT_EQ(run.output, "0 1 ");
}

struct Misdeed {
  const char* mode;
  End end;
  int signal;
  int exit_code = -1;
  // Short only where the clock is what must end it: a loaded machine may take a while to start
  // the others.
  std::chrono::milliseconds wall = 20s;
};

TEST_P(BoundedChild, AChildThatMisbehavesEndsWithinTheLimitsAndSaysHow) {
  const Misdeed cases[] = {
      // A sanitizer's report of the crash reads files, which the filter does not allow.
      {"crash", End::Signalled, QUILL_SANITIZED ? SIGSYS : SIGSEGV},
      // The system-call filter kills a child that opens a file or makes a socket.
      {"open-file", End::Signalled, SIGSYS},
      {"socket", End::Signalled, SIGSYS},
      {"spin", End::TimedOut, SIGKILL, -1, 300ms},
      {"close-and-spin", End::TimedOut, SIGKILL, -1, 300ms},
      {"flood", End::TooMuchOutput, SIGKILL},
      {"leave", End::Exited, 0, 0},
  };
  // More than the socket holds, so that sending is still under way when a child leaves.
  const std::string input(4 << 20, 'i');
  for (const Misdeed& c : cases) {
    SCOPED_TRACE(c.mode);
    ChildLimits limits = usual();
    limits.wall = c.wall;
    limits.max_output = 1 << 20;
    const ChildRun run = run_child(c.mode, input, limits);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.signal, c.signal);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_LE(run.output.size(), limits.max_output);
  }
}

TEST_P(BoundedChild, TheProcessorLimitEndsAChildThatSpins) {
  ChildLimits limits = usual();
  limits.cpu_seconds = 1;
  const ChildRun run = run_child("spin", "", limits);
  EXPECT_EQ(run.end, End::Signalled);
  EXPECT_TRUE(run.signal == SIGXCPU || run.signal == SIGKILL) << run.signal;
}

TEST_P(BoundedChild, TheMemoryLimitHoldsWhereTheChildAllocates) {
  if (QUILL_SANITIZED) GTEST_SKIP() << "the sanitizers' shadow memory defeats an address limit";
  ChildLimits limits = usual();
  limits.address_space = 256u << 20;
  const ChildRun small = run_child("allocate", "64", limits);
  ASSERT_TRUE(small.succeeded());
  EXPECT_EQ(small.output, "touched 1");
  EXPECT_GE(small.peak_resident_bytes, 64u << 20);

  const ChildRun large = run_child("allocate", "512", limits);
  EXPECT_TRUE(large.succeeded());
  EXPECT_EQ(large.output, "refused");
  EXPECT_LT(large.peak_resident_bytes, 256u << 20);
}

TEST_P(BoundedChild, AProgramThatIsNotThereIsNotStarted) {
  ForkServer server("/nonexistent/reader");
  const ChildRun run = GetParam() == Way::Forked
                           ? server.run({}, "x", usual())
                           : run_bounded_child({"/nonexistent/reader"}, "x", usual());
  EXPECT_EQ(run.end, End::NotStarted);
  EXPECT_NE(run.problem.find("/nonexistent/reader"), std::string::npos) << run.problem;
}

INSTANTIATE_TEST_SUITE_P(Ways, BoundedChild, ::testing::Values(Way::Started, Way::Forked),
                         [](const auto& info) {
                           return info.param == Way::Started ? "Started" : "Forked";
                         });

TEST(ForkServer, AServerThatHasGoneIsStartedAgain) {
  ForkServer server(QUILL_MISBEHAVING_CHILD);
  ASSERT_TRUE(server.run({"echo"}, "one", usual()).succeeded());
  const pid_t first = server.server_pid();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  const ChildRun again = server.run({"echo"}, "two", usual());
  ASSERT_TRUE(again.succeeded()) << again.problem;
  EXPECT_EQ(again.output, "two");
  EXPECT_NE(server.server_pid(), first);
}

}  // namespace
}  // namespace quill::platform
