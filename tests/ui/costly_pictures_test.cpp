// Each kind of picture that makes a library spend far more memory than its pixels need, read as a
// board reads its rows (two at once, each on a thread, through the entry point for pictures from
// outside): whatever the library takes is taken in the reader children, not in the program's own
// process, and every row settles, shown or failed. Each child stays within its share of a board's
// memory, and large ordinary avatars still fit in it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <webp/encode.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pictures/avatar_picture.h"
#include "pictures/outside_picture.h"
#include "pictures/picture_reader.h"
#include "pictures/reader_runs.h"
#include "support/hostile_kinds.h"
#include "support/hostile_pictures.h"
#include "support/jpeg_writer.h"
#include "support/roomy_reader_limits.h"

namespace quill::pictures {
namespace {

long status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) {
      return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// Starts the process's peak (VmHWM) over from its present resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Kind {
  const char* name;
  std::string (*make)();
};

// Read in the program's own process, each of these takes from 50 MB to 1.8 GB a picture.
const Kind kKinds[] = {
    {"TIFF with 4,000 private tags on one 450 KB block",
     [] { return test::private_tag_tiff(4000, 450 << 10); }},
    {"lossless WebP with 65,536 groups of codes", [] { return test::grouped_webp(1024); }},
    {"lossy WebP with an alpha plane unpacked at 4 bytes a pixel",
     [] { return test::lossy_webp_with_alpha(7000); }},
    {"TIFF of one-row WebP strips on one block", [] { return test::webp_strip_tiff(3000, 3800); }},
    {"TIFF in one deflated strip", [] { return test::single_strip_tiff(3850, false); }},
    {"TIFF in one deflated tile", [] { return test::single_strip_tiff(3850, true); }},
    {"progressive JPEG of 99 refinement scans at the coefficient budget",
     [] { return test::progressive_jpeg(5200, 1, 99, true); }},
};

// The answers (two 608 x 608 squares), the threads and the exchange with the children: far
// less than one costly picture takes.
constexpr long kOwnGrowthKiB = 32 << 10;

TEST(CostlyPictures, TheirCostStaysOutOfTheProgramsProcessAndEveryRowSettles) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<std::string> rows(2, kind.make());
    malloc_trim(0);
    reset_peak();
    const long before = status_kib("VmRSS");
    std::vector<char> settled(rows.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      threads.emplace_back([&, i] {
        const auto image = read_downloaded_avatar(rows[i]);
        settled[i] = image || !image.error().empty();
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_LT(status_kib("VmHWM") - before, kOwnGrowthKiB);
    EXPECT_EQ(settled, std::vector<char>(rows.size(), 1));
  }
}

// A board reads two pictures at once; the two children, the fork server and the program (about
// 50 MB with a board open) must stay under 200 MB together.
constexpr std::uint64_t kChildShareBytes = 70'000'000;

TEST(CostlyPictures, EachChildOfABoardStaysWithinItsShareOfMemory) {
  platform::ChildLimits limits = reader_limits(PictureSource::Downloaded);
  if (limits.address_space == 0) GTEST_SKIP() << "the sanitizers' builds hold no address limit";
  limits.wall = std::chrono::seconds(20);  // the memory limit, not the clock, is what must hold
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const ReaderRun run =
        run_picture_reader(kind.make(), PictureSource::Downloaded, reader_command(), limits);
    EXPECT_GT(run.child.peak_resident_bytes, 0u);
    EXPECT_LT(run.child.peak_resident_bytes, kChildShareBytes);
  }
}

// Smooth gradients with fine detail, so that no encoder makes them small or quick to read.
void photo_row(int side, int y, std::uint8_t* rgba) {
  for (int x = 0; x < side; ++x) {
    rgba[4 * x] = static_cast<std::uint8_t>(x * 255 / side);
    rgba[4 * x + 1] = static_cast<std::uint8_t>(y * 255 / side);
    rgba[4 * x + 2] =
        static_cast<std::uint8_t>(127 + 127 * std::sin(x * 0.07) * std::cos(y * 0.05)) ^
        static_cast<std::uint8_t>((x * y) & 7);
    rgba[4 * x + 3] = 255;
  }
}

std::vector<std::uint8_t> photo_pixels(int side) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    photo_row(side, y, &pixels[static_cast<std::size_t>(y) * side * 4]);
  return pixels;
}

std::string photo_png(int side) {
  return test::png_of(side, side, false,
                      [side](int y, std::uint8_t* rgba) { photo_row(side, y, rgba); });
}

std::string photo_jpeg(int side, bool progressive) {
  return test::jpeg_of(side, side, JCS_EXT_RGBA, photo_pixels(side),
                       {.progressive = progressive, .quality = 90, .subsampled = true});
}

std::string photo_webp(int side, bool lossless) {
  const std::vector<std::uint8_t> rgba = photo_pixels(side);
  std::uint8_t* data = nullptr;
  const std::size_t n = lossless ? WebPEncodeLosslessRGBA(rgba.data(), side, side, side * 4, &data)
                                 : WebPEncodeRGBA(rgba.data(), side, side, side * 4, 90, &data);
  std::string out(reinterpret_cast<const char*>(data), n);
  WebPFree(data);
  return out;
}

TEST(CostlyPictures, LargeOrdinaryAvatarsStillReadWithinADownloadsLimits) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"608-pixel PNG, as the largest square an avatar is drawn at", photo_png(608)},
      {"1024-pixel photo JPEG", photo_jpeg(1024, false)},
      {"2048-pixel progressive JPEG", photo_jpeg(2048, true)},
      {"2048-pixel PNG", photo_png(2048)},
      {"2048-pixel lossy WebP", photo_webp(2048, false)},
      {"2048-pixel lossless WebP", photo_webp(2048, true)},
  };
  // Memory and processor time as a download's; the clock measures the machine's load, not the
  // picture.
  platform::ChildLimits limits = reader_limits(PictureSource::Downloaded);
  limits.wall = std::chrono::seconds(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReaderRun run =
        run_picture_reader(c.bytes, PictureSource::Downloaded, reader_command(), limits);
    ASSERT_TRUE(run.answer) << static_cast<int>(run.child.end);
    ASSERT_TRUE(run.answer->ok()) << run.answer->error();
    EXPECT_EQ((*run.answer)->width, kLargestPictureSide);
  }
  // As a board reads them: a child takes one after another, so what the large ones leave behind
  // in its memory must not keep the next from fitting. Its processor time is made roomy too, so
  // that one child reads them all.
  DecodeQueue queue(2);
  RunPolicy policy;
  policy.idle = std::chrono::minutes(1);
  ReaderRuns runs(reader_command(), test::roomy_reader_limits(), policy, queue);
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const ReaderRun run = runs.read(c.bytes, ReaderRuns::Clock::now());
      ASSERT_TRUE(run.answer) << static_cast<int>(run.child.end);
      EXPECT_TRUE(run.answer->ok()) << run.answer->error();
    }
  }
  EXPECT_EQ(runs.children_started(), 1u);
}

TEST(CostlyPictures, APickedFileKeepsTheRoomADownloadIsDenied) {
  // Its raster and libtiff's one decoded strip take about 100 MB: more than a download may.
  const std::string tiff = test::single_strip_tiff(3850, false);
  const auto downloaded = read_downloaded_avatar(tiff);
  EXPECT_FALSE(downloaded.ok());
  const ReaderRun picked = run_picture_reader(tiff, PictureSource::Picked, reader_command(),
                                              test::roomy_reader_limits(PictureSource::Picked));
  ASSERT_TRUE(picked.answer) << static_cast<int>(picked.child.end);
  EXPECT_TRUE(picked.answer->ok()) << picked.answer->error();
}

}  // namespace
}  // namespace quill::pictures
