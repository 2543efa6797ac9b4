// The memory and time that hostile pictures cost, measured once per run (not a Google Benchmark:
// peak memory belongs to a whole process).
//   picture_peak board [rows] [side]
//     A leaderboard whose rows (default 6) each bring a side x side PNG of zeros (default 7000):
//     the pictures are decoded on a thread each, as the picture requests do, and registered as
//     textures; then one frame of the Leaderboard page at 2x is built and painted, the window
//     thread first copying the new textures into the renderer. Prints the peak resident memory
//     (VmHWM) that this added to the process, the decode and copy times and the texture sizes.
//   picture_peak scan-bomb [side] [scans]
//     The processor time of decoding one progressive side x side JPEG (default 4000) of `scans`
//     scans (default 40000), the first with a bit for each block and the rest empty, and the
//     decoder's answer.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/shared_state.h"
#include "core/texture_handle.h"
#include "gui/context.h"
#include "gui/render.h"
#include "pictures/avatar_picture.h"
#include "records/day_key.h"
#include "support/hostile_pictures.h"
#include "ui/app.h"
#include "ui/kit/fonts.h"
#include "ui/pages/leaderboard.h"

namespace {

using namespace quill;
using Clock = std::chrono::steady_clock;

long status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0)
      return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return -1;
}

// Starts the peak over from the present resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int board(int rows, int side) {
  const std::string png = test::zero_png(side);
  Config config;
  config.account.token = "bench-token";
  config.account.display_name = "Player 1";
  AppState initial = new_app_state(std::move(config), History{}, std::nullopt);
  initial.persist = false;
  SharedState shared(std::move(initial));
  const Day today = *parse_day_key("2026-12-16");
  const Instant now = Instant(std::chrono::hours(1000));
  Leaderboard lb;
  lb.day = today;
  for (int i = 1; i <= rows; ++i) {
    Entry e;
    e.rank = static_cast<std::uint32_t>(i);
    e.name = "Player " + std::to_string(i);
    e.minutes = 600 - static_cast<std::uint32_t>(i) * 10;
    e.you = i == 1;
    e.avatar = "/v1/pictures/p" + std::to_string(i) + ".png";
    e.id = "player-" + std::to_string(i);
    lb.entries.push_back(e);
    if (e.you) lb.you = e;
  }
  lb.players = static_cast<std::uint32_t>(rows);
  gui::Context ctx;
  ui::install_fonts(ctx);
  ui::TimerApp app(shared);
  app.saved_config = shared.lock()->config;
  app.page_open = true;
  app.page = ui::Page::Leaderboard;
  {
    auto state = shared.lock();
    state->board.leaderboard = lb;
    state->board.fetched_at = now;
  }
  std::printf("%d rows, each a %d x %d PNG of %zu bytes\n", rows, side, side, png.size());

  reset_peak();
  const long before = status_kib("VmRSS");
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (const Entry& e : lb.entries) {
    threads.emplace_back([&, path = *e.avatar] {
      PictureEntry entry = PictureFailed{};
      if (const auto image = pictures::decode_avatar_picture(png)) {
        gui::TextureHandle handle =
            ctx.load_texture("avatar" + path, *image, gui::TextureOptions::linear());
        const std::uint64_t id = handle.id();
        entry = TextureHandle{id, std::make_shared<gui::TextureHandle>(std::move(handle))};
      }
      shared.lock()->picture_cache.insert_or_assign(path, std::move(entry));
    });
  }
  for (std::thread& t : threads) t.join();
  const double decode_s = seconds_since(t0);

  constexpr float kScale = 2;
  gui::RawInput in;
  in.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 480});
  in.pixels_per_point = kScale;
  gui::FrameOutput out =
      ctx.run(std::move(in), [&](gui::Context& c) { ui::update_ui_at(app, c, now, today); });
  gui::Renderer renderer;
  const auto t1 = Clock::now();
  for (const gui::TextureUpload& t : out.textures_delta.set) {
    renderer.set_texture(t.id, *t.image);
    std::printf("texture %llu: %d x %d\n", static_cast<unsigned long long>(t.id), t.image->width,
                t.image->height);
  }
  const double copy_s = seconds_since(t1);
  const int w = static_cast<int>(360 * kScale), h = static_cast<int>(480 * kScale);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h));
  renderer.paint(out.shapes, kScale, pixels.data(), w, h, w * 4, gui::Color32::kBlack);
  const long peak = status_kib("VmHWM");
  const long after = status_kib("VmRSS");
  std::printf("resident before the pictures: %ld KiB\n", before);
  std::printf("peak while they came in and were drawn: %ld KiB (+%ld KiB)\n", peak, peak - before);
  std::printf("resident after the frame: %ld KiB (+%ld KiB)\n", after, after - before);
  std::printf("decoding and registering, %d threads: %.3f s\n", rows, decode_s);
  std::printf("copying the new textures on the window thread: %.3f s\n", copy_s);
  return 0;
}

int scan_bomb(int side, int scans) {
  const std::string jpeg = test::scan_bomb_jpeg(side, scans);
  std::printf("progressive %d x %d JPEG of %d scans, %zu bytes\n", side, side, scans, jpeg.size());
  const double c0 = cpu_seconds();
  const auto t0 = Clock::now();
  const auto image = pictures::decode_avatar_picture(jpeg);
  const double wall = seconds_since(t0), cpu = cpu_seconds() - c0;
  if (image) {
    std::printf("decoded to %d x %d\n", image->width, image->height);
  } else {
    std::printf("refused: %s\n", image.error().c_str());
  }
  std::printf("processor time %.3f s, wall %.3f s\n", cpu, wall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
  if (mode == "board") return board(arg(2, 6), arg(3, 7000));
  if (mode == "scan-bomb") return scan_bomb(arg(2, 4000), arg(3, 40000));
  std::fprintf(stderr, "usage: picture_peak board [rows] [side] | scan-bomb [side] [scans]\n");
  return 2;
}
