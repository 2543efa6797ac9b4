// The avatar picture decoder, fed downloaded bytes: a picture of PNG, JPEG, WebP or TIFF within
// the size bounds becomes the square image of its disc, no smaller than a disc needs and no larger
// than the largest avatar; anything else a sentence, never a crash.
//
// The program runs this decoder in a child with hard limits on memory and processor time, and a
// picture that runs into them is not shown; so an input that needs more than those limits is a
// finding here as much as a crash is. The limits are the child's own. Memory is counted where the
// libraries allocate: every allocation and release goes through the sanitizer's hooks, and the
// most held at once while one input is read may not pass the child's memory. Processor time is
// that of the reading thread. (Under the sanitizer the decoders run somewhat slower than in the
// release child, so this is the stricter of the two.)
#include <sanitizer/allocator_interface.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "pictures/avatar_picture.h"
#include "pictures/picture_reader.h"

namespace {

const quill::platform::ChildLimits& child_limits() {
  static const quill::platform::ChildLimits limits =
      quill::pictures::reader_limits(quill::pictures::PictureSource::Downloaded);
  return limits;
}

// Bytes held from the heap now, and the most held since the present input began.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> most_held{0};

void on_allocate(const volatile void*, std::size_t size) {
  const std::size_t now = held.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t most = most_held.load(std::memory_order_relaxed);
  while (now > most && !most_held.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
  }
}

void on_release(const volatile void* p) {
  if (p == nullptr) return;
  held.fetch_sub(__sanitizer_get_allocated_size(const_cast<const void*>(p)),
                 std::memory_order_relaxed);
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long resident_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return (std::strtol(line.c_str() + 6, nullptr, 10) + 1023) / 1024;
    }
  }
  return 0;
}

}  // namespace

// Freed memory that AddressSanitizer holds back to catch late uses stays resident: kept small,
// so that libFuzzer's resident limit below sees about what the inputs take.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}

// Called before libFuzzer reads its flags: these come after the command line's and win.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FUZZ_CHECK(child_limits().address_space > 0);
  FUZZ_CHECK(__sanitizer_install_malloc_and_free_hooks(on_allocate, on_release) != 0);
  const auto memory_mib = static_cast<long>(child_limits().address_space >> 20);
  static std::vector<std::string> flags = {
      // One allocation larger than the child's whole memory stops the run at once.
      "-malloc_limit_mb=" + std::to_string(memory_mib),
      // A backstop for memory the hooks do not see: the child's memory beside what the harness
      // and the sanitizer hold before any input, the quarantine, and room for the sanitizer's
      // own bookkeeping and the growing corpus (the hooks above are the exact count).
      "-rss_limit_mb=" + std::to_string(memory_mib + resident_mib() + 16 + 64),
      // For an input that never ends; libFuzzer looks only every second or so.
      "-timeout=" + std::to_string(child_limits().cpu_seconds),
  };
  static std::vector<char*> args(*argv, *argv + *argc);
  for (std::string& flag : flags) {
    args.push_back(flag.data());
    std::fprintf(stderr, "avatar_picture: the reader child's limit %s\n", flag.c_str());
  }
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t held_before = held.load();
  most_held.store(held_before);
  const double cpu_before = thread_cpu_seconds();
  const auto image = quill::pictures::decode_avatar_picture(bytes);
  const std::size_t took = most_held.load() - held_before;
  const double cpu = thread_cpu_seconds() - cpu_before;
  if (took > child_limits().address_space || cpu > child_limits().cpu_seconds) {
    std::fprintf(stderr, "avatar_picture: the input took %zu MiB and %.2f s of processor time\n",
                 took >> 20, cpu);
  }
  FUZZ_CHECK(took <= child_limits().address_space);
  FUZZ_CHECK(cpu <= child_limits().cpu_seconds);
  if (!image) {
    FUZZ_CHECK(!image.error().empty());
    return 0;
  }
  const auto width = static_cast<std::uint64_t>(image->width);
  const auto height = static_cast<std::uint64_t>(image->height);
  FUZZ_CHECK(width == height);
  constexpr auto kSmallest = static_cast<std::uint64_t>(quill::pictures::kSmallestPictureSide);
  constexpr auto kLargest = static_cast<std::uint64_t>(quill::pictures::kLargestPictureSide);
  FUZZ_CHECK(width >= kSmallest && width <= kLargest);
  FUZZ_CHECK(image->pixels.size() == width * height);
  return 0;
}
