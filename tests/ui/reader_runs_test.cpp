// Downloaded pictures read in runs: one child reads many, a fault fails only its own picture,
// children are retired after their run or when idle, and no more than the queue allows work at
// once.
#include "pictures/reader_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pictures/avatar_picture.h"
#include "support/hostile_pictures.h"
#include "support/roomy_reader_limits.h"

namespace quill::pictures {
namespace {

using namespace std::chrono_literals;
using Clock = ReaderRuns::Clock;

std::string picture(int seed, int side) {
  return test::png_of(side, side, false, [&](int y, std::uint8_t* rgba) {
    for (int x = 0; x < side; ++x) {
      rgba[4 * x] = static_cast<std::uint8_t>(x * 7 + seed * 31);
      rgba[4 * x + 1] = static_cast<std::uint8_t>(y * 5 + seed);
      rgba[4 * x + 2] = static_cast<std::uint8_t>(seed * 50);
      rgba[4 * x + 3] = static_cast<std::uint8_t>(100 + (x + y + seed) % 156);
    }
  });
}

// The square the program reads itself, to hold a child's answer against.
void expect_as_in_process(const ReaderRun& run, const std::string& bytes) {
  const Result<gui::RgbaImage> mine = decode_square_picture(bytes, kDownloadedSquare);
  ASSERT_TRUE(mine.ok()) << mine.error();
  ASSERT_TRUE(run.answer.has_value()) << run.child.problem;
  ASSERT_TRUE(run.answer->ok()) << run.answer->error();
  EXPECT_EQ((*run.answer)->width, mine->width);
  EXPECT_EQ((*run.answer)->height, mine->height);
  EXPECT_TRUE((*run.answer)->pixels == mine->pixels);
}

// Far ahead of the real clock, so that the workers' own idle closing never comes due in a test.
const Clock::time_point kLater = Clock::now() + 24h;

struct Runs {
  explicit Runs(ReaderCommand command, RunPolicy policy = {}, std::size_t queue_slots = 2,
                platform::ChildLimits limits = reader_limits(PictureSource::Downloaded))
      : queue(queue_slots, [this] { watch(); }), runs(std::move(command), limits, policy, queue) {}
  // Called outside the queue's lock, so several may race: the highest seen must win.
  void watch() {
    const std::size_t now = queue.running();
    std::size_t seen = most_running.load();
    while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
    }
  }
  std::atomic<std::size_t> most_running{0};
  DecodeQueue queue;
  ReaderRuns runs;
};

TEST(ReaderRuns, OneChildReadsManyPicturesAsTheProgramWould) {
  Runs r(reader_command(), {}, 2, test::roomy_reader_limits());
  for (const auto& [seed, side] :
       std::vector<std::pair<int, int>>{{1, 1}, {2, 40}, {3, 128}, {4, 700}, {5, 40}}) {
    SCOPED_TRACE(side);
    const std::string bytes = picture(seed, side);
    expect_as_in_process(r.runs.read(bytes, kLater), bytes);
  }
  EXPECT_EQ(r.runs.children_started(), 1u);
}

TEST(ReaderRuns, AFaultFailsOnlyItsOwnPictureAndTheNextGoesToAFreshChild) {
  struct Case {
    const char* picture;
    bool answered;     // the picture has an answer, the reader's refusal
    bool fresh_child;  // the picture after it is read by a new child
  };
  const Case cases[] = {
      {"crash", false, true}, {"spin", false, true}, {"garbage", false, true},
      {"leave", false, true}, {"twice", true, true}, {"no picture at all", true, false},
  };
  const std::string before = picture(1, 64), after = picture(2, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    platform::ChildLimits limits = reader_limits(PictureSource::Downloaded);
    limits.cpu_seconds = 10;
    limits.wall = 5s;  // the spinning picture's: long enough for a slow build's pictures
    Runs r({QUILL_FAULTY_RUN_READER}, {}, 2, limits);
    expect_as_in_process(r.runs.read(before, kLater), before);
    const ReaderRun faulty = r.runs.read(c.picture, kLater);
    EXPECT_EQ(faulty.answer.has_value(), c.answered);
    if (faulty.answer) {
      EXPECT_FALSE(faulty.answer->ok());
    }
    expect_as_in_process(r.runs.read(after, kLater), after);
    EXPECT_EQ(r.runs.children_started(), c.fresh_child ? 2u : 1u);
  }
}

TEST(ReaderRuns, AChildIsRetiredAfterItsRun) {
  RunPolicy policy;
  policy.most_pictures = 3;
  Runs r(reader_command(), policy, 2, test::roomy_reader_limits());
  const std::string bytes = picture(3, 32);
  for (int i = 1; i <= 7; ++i) {
    SCOPED_TRACE(i);
    expect_as_in_process(r.runs.read(bytes, kLater), bytes);
    EXPECT_EQ(r.runs.children_started(), static_cast<std::size_t>((i + 2) / 3));
  }
}

TEST(ReaderRuns, AChildIsRetiredBeforeItsProcessorTimeCouldRunOut) {
  struct Case {
    int cpu_seconds;
    std::size_t children;  // for three small pictures
  };
  // With a second of processor time and a second of wall clock a picture, no child can be sure
  // of a second picture; with ten, small pictures leave it most of its time.
  const Case cases[] = {{1, 3}, {10, 1}};
  const std::string bytes = picture(6, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu_seconds);
    platform::ChildLimits limits = reader_limits(PictureSource::Downloaded);
    limits.cpu_seconds = c.cpu_seconds;
    limits.wall = 1s;
    Runs r(reader_command(), {}, 2, limits);
    for (int i = 0; i < 3; ++i) expect_as_in_process(r.runs.read(bytes, kLater), bytes);
    EXPECT_EQ(r.runs.children_started(), c.children);
  }
}

TEST(ReaderRuns, AnIdleChildIsClosedOnTheCallersClock) {
  RunPolicy policy;
  policy.idle = 10s;
  Runs r(reader_command(), policy, 2, test::roomy_reader_limits());
  const std::string bytes = picture(4, 16);
  expect_as_in_process(r.runs.read(bytes, kLater), bytes);
  EXPECT_EQ(r.runs.idle_children(), 1u);
  EXPECT_EQ(r.runs.close_idle(kLater + 9s), kLater + 10s);
  EXPECT_EQ(r.runs.idle_children(), 1u);
  EXPECT_EQ(r.runs.close_idle(kLater + 10s), std::nullopt);
  EXPECT_EQ(r.runs.idle_children(), 0u);
  expect_as_in_process(r.runs.read(bytes, kLater + 11s), bytes);
  EXPECT_EQ(r.runs.children_started(), 2u);
}

TEST(ReaderRuns, AChildIsIdleFromWhenItFinished) {
  // A picture asked for long ago (it waited behind a board's others): its child is not idle yet.
  RunPolicy policy;
  policy.idle = 60s;
  Runs r(reader_command(), policy, 2, test::roomy_reader_limits());
  const std::string bytes = picture(6, 16);
  expect_as_in_process(r.runs.read(bytes, Clock::now() - 1h), bytes);
  EXPECT_TRUE(r.runs.close_idle(Clock::now()).has_value());
  EXPECT_EQ(r.runs.idle_children(), 1u);
}

TEST(ReaderRuns, NoMoreWorkAtOnceThanTheQueueAllows) {
  // More workers than the queue's two slots: the queue, not the workers, is the bound.
  RunPolicy policy;
  policy.slots = 4;
  Runs r(reader_command(), policy, 2, test::roomy_reader_limits());
  const std::string bytes = picture(5, 96);
  std::vector<int> read(24, 0);
  std::vector<std::thread> rows;
  for (std::size_t i = 0; i < read.size(); ++i) {
    rows.emplace_back([&, i] {
      const ReaderRun run = r.runs.read(bytes, kLater);
      read[i] = run.answer && run.answer->ok() ? 1 : 0;
    });
  }
  for (std::thread& t : rows) t.join();
  EXPECT_EQ(std::count(read.begin(), read.end(), 1), static_cast<long>(read.size()));
  // At least one: every picture went through the queue.
  EXPECT_GE(r.most_running.load(), 1u);
  EXPECT_LE(r.most_running.load(), 2u);
  EXPECT_LE(r.runs.children_started(), 2u);
}

}  // namespace
}  // namespace quill::pictures
