// Each kind of picture that makes a library spend far more memory than its pixels need, read as a
// board reads its rows (two at once, each on a thread, through the entry point for pictures from
// outside): whatever the library takes is taken in the reader children, not in the program's own
// process, and every row settles, shown or failed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pictures/outside_picture.h"
#include "support/hostile_kinds.h"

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

}  // namespace
}  // namespace quill::pictures
