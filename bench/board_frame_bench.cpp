// One frame of the window on the Leaderboard page with a full board: 50 rows, each with its own
// picture (a 128 x 128 round avatar registered as a texture, as the picture downloads leave
// them), hearts and counts on some rows, the user's row among them. The whole per-frame pass
// (title bar, page, tabs) and its rasterisation with the Cairo renderer, in each drawing style
// at 1x and 2x. Beside it, measured in the same run: an empty frame of the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/shared_state.h"
#include "core/texture_handle.h"
#include "frame_timing.h"
#include "gui/context.h"
#include "gui/render.h"
#include "jpeg_picture.h"
#include "pictures/avatar_picture.h"
#include "records/day_key.h"
#include "ui/app.h"
#include "ui/kit/fonts.h"
#include "ui/pages/leaderboard.h"

namespace {

using namespace quill;

const char* const kThemes[] = {"Milk Foam", "Sunny Sketch", "Sketch Light", "Editorial"};
const char* const kStyles[] = {"standard", "pencil-art", "sketch", "editorial"};
constexpr std::uint32_t kRows = 50;
constexpr std::uint32_t kYou = 7;  // the user's place

// A round avatar as the picture downloads decode it (one image, a texture of its own per row).
gui::ColorImage avatar_image() {
  static const gui::ColorImage image = [] {
    Result<gui::ColorImage> decoded = pictures::decode_avatar_picture(bench::make_jpeg(128, 128));
    return decoded ? *decoded : gui::ColorImage{};
  }();
  return image;
}

Leaderboard full_board(Day day) {
  Leaderboard board;
  board.day = day;
  board.players = 120;
  for (std::uint32_t i = 1; i <= kRows; ++i) {
    Entry e;
    e.rank = i;
    e.name = i % 9 == 0 ? "A player with a rather long leaderboard name number " + std::to_string(i)
                        : "Player " + std::to_string(i);
    e.minutes = 600 - i * 10;
    e.sessions = e.minutes / 25;
    e.you = i == kYou;
    e.avatar = "/v1/pictures/p" + std::to_string(i) + ".png";
    e.id = "player-" + std::to_string(i);
    e.hearts = i % 3 == 0 ? i : 0;
    e.hearted = i % 4 == 0;
    board.entries.push_back(e);
    if (e.you) board.you = e;
  }
  return board;
}

class Window {
 public:
  Window(const char* theme, float ppp, bool board)
      : shared_(make_state(theme)),
        app_(shared_),
        ppp_(ppp),
        w_(static_cast<int>(360 * ppp)),
        h_(static_cast<int>(480 * ppp)),
        pixels_(static_cast<std::size_t>(w_) * 4 * static_cast<std::size_t>(h_)) {
    app_.saved_config = shared_.lock()->config;
    app_.page_open = true;
    app_.page = ui::Page::Leaderboard;
    ui::install_fonts(ctx_);
    if (!board) return;
    auto state = shared_.lock();
    state->board.leaderboard = full_board(today_);
    state->board.fetched_at = now_;
    const gui::ColorImage image = avatar_image();
    for (const auto& key : ui::board_picture_keys(*state->board.leaderboard)) {
      if (!key || state->picture_cache.contains(*key)) continue;
      gui::TextureHandle handle =
          ctx_.load_texture("avatar" + *key, image, gui::TextureOptions::linear());
      const std::uint64_t id = handle.id();
      state->picture_cache.emplace(
          *key, TextureHandle{id, std::make_shared<gui::TextureHandle>(std::move(handle))});
    }
  }

  gui::FrameOutput build(bool empty) {
    gui::RawInput in;
    in.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 480});
    in.pixels_per_point = ppp_;
    in.time = 0.1 * static_cast<double>(frame_++);
    gui::FrameOutput out = ctx_.run(std::move(in), [&](gui::Context& c) {
      if (!empty) ui::update_ui_at(app_, c, now_, today_);
    });
    // The window hands new pictures to the renderer before it paints (nothing after the first
    // frame).
    for (const gui::TextureUpload& t : out.textures_delta.set) {
      renderer_.set_texture(t.id, *t.image);
    }
    return out;
  }

  void render(const std::vector<gui::ClippedShape>& shapes) {
    renderer_.paint(shapes, ppp_, pixels_.data(), w_, h_, w_ * 4, gui::Color32::kBlack);
  }

 private:
  static SharedState make_state(const char* theme) {
    Config config;
    config.theme = theme;
    // Signed in: a token, and no other server on record.
    config.account.token = "bench-token";
    config.account.display_name = "Player 7";
    AppState state = new_app_state(std::move(config), History{}, std::nullopt);
    state.persist = false;
    return SharedState(std::move(state));
  }

  Day today_ = *parse_day_key("2026-12-16");
  Instant now_ = Instant(std::chrono::hours(1000));
  gui::Context ctx_;
  SharedState shared_;
  ui::TimerApp app_;
  gui::Renderer renderer_;
  float ppp_;
  int w_, h_;
  std::vector<std::uint8_t> pixels_;
  std::int64_t frame_ = 0;
};

// Args: theme index, pixels per point.
void BM_BoardFrame(benchmark::State& state) {
  const auto theme = static_cast<std::size_t>(state.range(0));
  const auto ppp = static_cast<float>(state.range(1));
  state.SetLabel(std::string("50-row board with pictures, ") + kThemes[theme] + " (" +
                 kStyles[theme] + ") " + std::to_string(state.range(1)) + "x");

  Window bare(kThemes[theme], ppp, false);
  Window window(kThemes[theme], ppp, true);
  // Both warm up (theme, fonts, glyph caches, pictures) before anything is timed.
  bench::measure_page_frames(state, bare, window);
}
BENCHMARK(BM_BoardFrame)->ArgsProduct({{0, 1, 2, 3}, {1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
