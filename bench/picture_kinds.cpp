// Each kind of costly picture (tests/support/hostile_kinds.h) run through the way the program
// reads it, in a fresh process per kind and way so that every peak is its own:
//   picture_kinds [before|after|both] [kind...]
//   picture_kinds write <folder>    (every kind as a file named after it)
// A downloaded kind is read as a board of six rows showing that one file does: six copies of the
// bytes, one thread each. A picked kind is read as the upload reads the file the user chose.
// "before" reads in the program's own process (decode_avatar_picture, prepare_avatar_png);
// "after" through the program's entry points for outside pictures (read_downloaded_avatar,
// read_picked_avatar). Each row gives the peak resident memory of the program and its children
// together (sampled every millisecond) above what it held before the pictures came, the largest
// child's own peak, the processor time per picture (the children's included, the sampler's not),
// the time until the last row settled and how the pictures ended.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pictures/avatar_picture.h"
#include "pictures/outside_picture.h"
#include "process_peak.h"
#include "support/hostile_kinds.h"
#include "support/temp_folder.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

struct Kind {
  const char* name;
  bool picked;  // an upload rather than a board
  std::function<std::string()> make;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"png-text-chunks", false, [] { return test::text_chunk_png(60); }},
      {"tiff-private-tags", false, [] { return test::private_tag_tiff(4000, 450 << 10); }},
      {"webp-lossless-groups", false, [] { return test::grouped_webp(1024); }},
      {"webp-lossy-alpha", false, [] { return test::lossy_webp_with_alpha(7000); }},
      {"tiff-webp-strips", false, [] { return test::webp_strip_tiff(3000, 3800); }},
      {"tiff-one-strip", false, [] { return test::single_strip_tiff(3850, false); }},
      {"tiff-one-tile", false, [] { return test::single_strip_tiff(3850, true); }},
      {"jpeg-refining-scans", false, [] { return test::progressive_jpeg(5200, 1, 99, true); }},
      {"png16-paeth", false, [] { return test::paeth_png16(7071); }},
      {"png-zeros", false, [] { return test::zero_png(7000); }},
      {"picked-255mb-cmyk-jpeg", true,
       [] { return test::progressive_jpeg(7071, 4, 4, false, std::size_t{255} << 20); }},
      {"picked-png-text-chunks", true, [] { return test::text_chunk_png(200); }},
  };
  return all;
}

constexpr int kBoardRows = 6;

// What one way of reading did with one file, printed as a row.
int measure(const std::string& way, bool picked, const std::string& file) {
  const bool after = way == "after";
  std::vector<std::string> copies;
  if (!picked) copies.assign(kBoardRows, test::read_file(file));
  malloc_trim(0);
  const long before = bench::status_kib("self", "VmRSS");
  const double cpu0 = bench::tree_cpu_seconds();
  const auto t0 = Clock::now();
  std::vector<std::string> outcomes(picked ? 1 : kBoardRows);
  double settled = 0;
  long peak = 0;
  double sampler_cpu = 0;
  {
    bench::TreePeak tree;
    auto record = [&](std::size_t i, bool ok, const std::string& error) {
      outcomes[i] = ok ? "shown" : error;
    };
    if (picked) {
      const auto png =
          after ? pictures::read_picked_avatar(file) : pictures::prepare_avatar_png(file);
      record(0, static_cast<bool>(png), png ? "" : png.error());
    } else {
      std::vector<std::thread> rows;
      for (std::size_t i = 0; i < copies.size(); ++i) {
        rows.emplace_back([&, i] {
          const auto image = after ? pictures::read_downloaded_avatar(copies[i])
                                   : pictures::decode_avatar_picture(copies[i]);
          record(i, static_cast<bool>(image), image ? "" : image.error());
        });
      }
      for (std::thread& t : rows) t.join();
    }
    settled = std::chrono::duration<double>(Clock::now() - t0).count();
    tree.stop();
    peak = tree.peak_kib();
    sampler_cpu = tree.sampler_cpu_seconds();
  }
  const double cpu = bench::tree_cpu_seconds() - cpu0 - sampler_cpu;
  std::map<std::string, int> ends;
  for (const std::string& o : outcomes) ++ends[o];
  std::string ending;
  for (const auto& [text, count] : ends) {
    if (!ending.empty()) ending += "; ";
    ending += std::to_string(count) + "x " + text;
  }
  std::printf(
      "  %-6s peak +%8ld KiB (whole %8ld KiB), largest child %7ld KiB, CPU %6.2f s a "
      "picture, settled %6.2f s: %s\n",
      way.c_str(), peak - before, peak, bench::children_max_rss_kib(),
      cpu / static_cast<double>(outcomes.size()), settled, ending.c_str());
  std::fflush(stdout);
  return 0;
}

int run_in_fresh_process(const std::string& way, bool picked, const std::string& file) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/proc/self/exe", "picture_kinds", "measure", way.c_str(), picked ? "picked" : "board",
            file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("  %-6s the measuring process ended abnormally (status %d)\n", way.c_str(), status);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "measure")
    return measure(args[1], args[2] == "picked", args[3]);
  if (args.size() == 2 && args[0] == "write") {
    // Every kind as a file in the folder, for reading elsewhere (a test server, a fuzz run).
    for (const Kind& kind : kinds())
      test::write_file(std::filesystem::path(args[1]) / kind.name, kind.make());
    return 0;
  }
  std::vector<std::string> ways = {"before", "after"};
  if (!args.empty() && (args[0] == "before" || args[0] == "after" || args[0] == "both")) {
    if (args[0] != "both") ways = {args[0]};
    args.erase(args.begin());
  }
  const test::TempFolder folder;
  for (const Kind& kind : kinds()) {
    if (!args.empty() && std::find(args.begin(), args.end(), kind.name) == args.end()) continue;
    const auto t0 = Clock::now();
    const std::string bytes = kind.make();
    const double made = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::string file = (folder / kind.name).string();
    test::write_file(file, bytes);
    std::printf("%s (%s, %zu bytes, made in %.1f s)\n", kind.name,
                kind.picked ? "picked for upload" : "a board of six rows", bytes.size(), made);
    for (const std::string& way : ways) run_in_fresh_process(way, kind.picked, file);
  }
  return 0;
}
