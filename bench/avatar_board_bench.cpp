// How long a board of 50 ordinary avatars takes to show all its pictures, each read on a thread
// of its own as the picture requests are: way 0 reads them in the program's own process
// (decode_avatar_picture), way 1 through the entry point for pictures from outside
// (read_downloaded_avatar: a bounded child each, two at a time). The avatars are 128 x 128
// photo-like PNGs, as the program uploads them. BM_OnePicture reads one such avatar, and a 1 x 1
// PNG, alone: the difference between its two ways is what starting a child costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pictures/avatar_picture.h"
#include "pictures/outside_picture.h"
#include "support/hostile_pictures.h"

namespace {

using namespace quill;

constexpr int kRows = 50;
constexpr int kAvatarSide = 128;

// Smooth colour with a little grain, different for every seed, compressed as libpng does by
// default: about what a scaled-down photo gives.
std::string avatar_png(int seed, int side) {
  std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
  return test::png_of(
      side, side, false,
      [&](int y, std::uint8_t* rgba) {
        for (int x = 0; x < side; ++x) {
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          const double t = (x + seed * 3) * 0.05, u = (y + seed) * 0.04;
          const int grain = static_cast<int>(noise % 9) - 4;
          auto channel = [&](double v) {
            return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + grain, 0, 255));
          };
          rgba[x * 4] = channel(128 + 100 * std::sin(t));
          rgba[x * 4 + 1] = channel(128 + 100 * std::cos(u));
          rgba[x * 4 + 2] = channel(128 + 60 * std::sin(t + u));
          rgba[x * 4 + 3] = 255;
        }
      },
      false);
}

const std::vector<std::string>& board_avatars() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (int i = 0; i < kRows; ++i) v.push_back(avatar_png(i, kAvatarSide));
    return v;
  }();
  return all;
}

bool read_avatar(bool in_child, const std::string& bytes) {
  return static_cast<bool>(in_child ? pictures::read_downloaded_avatar(bytes)
                                    : pictures::decode_avatar_picture(bytes));
}

void BM_BoardOf50(benchmark::State& state) {
  const bool in_child = state.range(0) == 1;
  const std::vector<std::string>& avatars = board_avatars();
  for (auto _ : state) {
    std::vector<char> shown(avatars.size(), 0);
    std::vector<std::thread> rows;
    for (std::size_t i = 0; i < avatars.size(); ++i) {
      rows.emplace_back([&, i] { shown[i] = read_avatar(in_child, avatars[i]) ? 1 : 0; });
    }
    for (std::thread& t : rows) t.join();
    for (char s : shown) {
      if (s == 0) {
        state.SkipWithError("an avatar was not shown");
        return;
      }
    }
  }
  state.SetLabel(in_child ? "bounded children, two at a time" : "in process, a thread each");
}
BENCHMARK(BM_BoardOf50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnePicture(benchmark::State& state) {
  const bool in_child = state.range(0) == 1;
  const int side = static_cast<int>(state.range(1));
  const std::string png = avatar_png(0, side);
  for (auto _ : state) {
    if (!read_avatar(in_child, png)) {
      state.SkipWithError("the picture was not read");
      return;
    }
  }
  state.SetLabel(std::string(in_child ? "bounded child" : "in process") + ", " +
                 std::to_string(side) + " x " + std::to_string(side) + " PNG");
}
BENCHMARK(BM_OnePicture)
    ->ArgsProduct({{0, 1}, {1, kAvatarSide}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
