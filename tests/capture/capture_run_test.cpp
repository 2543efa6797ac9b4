/*
 * Runs the capture step inside a bare gui context, one frame at a time, and checks when it asks
 * for a screenshot, what it saves and which exit status it reports. The image does not come back
 * from the request itself but as an input event of a later frame, and its arrival triggers the
 * saving. Exit calls are recorded instead of ending the process. The same context and config must
 * be passed from frame to frame, because the progress of a capture is kept between calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/capture_run.h"
#include "support/temp_home.h"

namespace quill {
namespace {

// The callback points back to this object, so the object must outlive it and stay where it is. As
// the callback returns, a second exit call would show up as a second status.
struct Exits {
  std::vector<int> statuses;
  ExitProcess fn() {
    return [this](int status) { statuses.push_back(status); };
  }
};

// One frame of a context whose input may carry a screenshot; returns its viewport commands.
std::vector<gui::ViewportCommand> frame(gui::Context& ctx, CaptureConfig& capture, Exits& exits,
                                        std::shared_ptr<const gui::RgbaImage> shot = nullptr) {
  gui::RawInput input;
  input.screen_rect = gui::Rect::from_min_size({0, 0}, {360, 480});
  if (shot) input.events.push_back(gui::event::Screenshot{shot});
  // The config is captured by reference, so the frames counted in one call are still there in the
  // next.
  auto out =
      ctx.run(std::move(input), [&](gui::Context& c) { capture_frame(capture, c, exits.fn()); });
  return out.viewport_commands;
}

bool asks_screenshot(const std::vector<gui::ViewportCommand>& commands) {
  for (const auto& c : commands) {
    if (c.kind == gui::ViewportCommand::Kind::Screenshot) return true;
  }
  return false;
}

std::shared_ptr<const gui::RgbaImage> small_image() {
  auto image = std::make_shared<gui::RgbaImage>();
  image->width = 4;
  image->height = 2;
  // Four bytes for each of the 4 x 2 pixels, 32 in all.
  image->pixels.assign(4 * 2 * 4, 200);
  return image;
}

TEST(CaptureRun, AsksForTheScreenshotAtTheLastFrameAndSavesIt) {
  test::TempHome home;
  gui::Context ctx;
  Exits exits;
  CaptureConfig capture;
  capture.path = (home.home() / "shot.png").string();
  capture.frames = 3;
  EXPECT_FALSE(asks_screenshot(frame(ctx, capture, exits)));
  EXPECT_FALSE(asks_screenshot(frame(ctx, capture, exits)));
  // With frames at 3 the third call asks. The fourth must not ask again, and no exit may happen
  // until the image arrives.
  EXPECT_TRUE(asks_screenshot(frame(ctx, capture, exits)));
  EXPECT_FALSE(asks_screenshot(frame(ctx, capture, exits)));
  EXPECT_TRUE(exits.statuses.empty());
  frame(ctx, capture, exits, small_image());
  EXPECT_EQ(exits.statuses, std::vector<int>{0});
  EXPECT_GT(std::filesystem::file_size(capture.path), 8u);

  CaptureConfig svg;
  svg.path = "out.svg";
  svg.frames = 1;
  EXPECT_FALSE(asks_screenshot(frame(ctx, svg, exits)));  // SVG captures draw off-screen
  CaptureConfig never;
  never.path = "out.png";
  never.frames = 0;
  EXPECT_FALSE(asks_screenshot(frame(ctx, never, exits)));
}

TEST(CaptureRun, FailuresReportAndEndWithStatusOne) {
  test::TempHome home;
  gui::Context ctx;
  // The first path fails because extensions are case-sensitive, the second because a leading dot
  // starts no extension, and the last because its folder does not exist.
  const std::string bad_paths[] = {(home.home() / "shot.SVG").string(),
                                   (home.home() / ".svg").string(), "",
                                   (home.home() / "missing" / "shot.png").string()};
  for (const auto& path : bad_paths) {
    Exits exits;
    CaptureConfig capture;
    capture.path = path;
    testing::internal::CaptureStderr();
    frame(ctx, capture, exits, small_image());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exits.statuses, std::vector<int>{1}) << path;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(err.rfind("capture failed: ", 0), 0u) << err;
  }

  Exits exits;
  CaptureConfig dir;
  // The path is an existing directory, which cannot be opened as a file for writing.
  dir.path = home.home().string();
  testing::internal::CaptureStderr();
  write_capture_and_exit(dir, "<svg/>", exits.fn());
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("capture failed: ", 0), 0u);
  EXPECT_EQ(exits.statuses, std::vector<int>{1});

  Exits ok;
  CaptureConfig file;
  file.path = (home.home() / "page.svg").string();
  write_capture_and_exit(file, "<svg/>", ok.fn());
  EXPECT_EQ(ok.statuses, std::vector<int>{0});
  // Read back as soon as the call returns, so the text must have reached the file by then.
  std::ifstream in(file.path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "<svg/>");
}

}  // namespace
}  // namespace quill
