// The context as a whole: its output, layers, ids, off-screen runs and calls from other threads.
#include "gui/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gui/render.h"
#include "gui/widgets/button.h"
#include "gui/widgets/scroll_area.h"
#include "gui/widgets/text_edit.h"
#include "harness.h"

namespace quill::gui::testing {
namespace {

// An id depends on the whole chain of sources it was made from: repeating the same steps gives an
// equal id, while another source, or parent and child swapped, gives a different one.
TEST(IdTest, StableAndDistinctBySourceAndParent) {
  Id root = Id::make("page");
  EXPECT_EQ(root.with("goal"), Id::make("page").with("goal"));
  EXPECT_NE(root.with("goal"), root.with("play"));
  // A number and its text spelling are separate sources, so an index used as a source does not
  // clash with a label that reads the same.
  EXPECT_NE(root.with(1), root.with("1"));
  EXPECT_NE(Id::make("a").with("b"), Id::make("b").with("a"));
  // The width of the integer type must not enter the id: a one-byte 3 and an int 3 match, so
  // changing a counter's type leaves the ids made from it as they were.
  EXPECT_EQ(root.with(std::uint8_t{3}), root.with(3));
}

TEST(ContextTest, OutputCarriesTheFramesRequests) {
  Harness h;
  FrameOutput out = h.frame([](Ui& ui) {
    ui.ctx().set_cursor_icon(CursorIcon::PointingHand);
    ui.ctx().open_url({"https://example.org/page", true});
    ui.ctx().send_viewport_cmd(ViewportCommand::start_drag());
    ui.ctx().send_viewport_cmd(ViewportCommand::window_level(WindowLevel::AlwaysOnTop));
    ui.ctx().copy_text("copied");
  });
  EXPECT_EQ(out.platform_output.cursor_icon, CursorIcon::PointingHand);
  ASSERT_EQ(out.platform_output.open_urls.size(), 1u);
  EXPECT_EQ(out.platform_output.open_urls[0].url, "https://example.org/page");
  EXPECT_TRUE(out.platform_output.open_urls[0].new_tab);
  EXPECT_EQ(out.platform_output.copied_text, "copied");
  ASSERT_EQ(out.viewport_commands.size(), 2u);
  EXPECT_EQ(out.viewport_commands[0].kind, ViewportCommand::Kind::StartDrag);
  EXPECT_EQ(out.viewport_commands[1].level, WindowLevel::AlwaysOnTop);
  EXPECT_EQ(out.screen_rect, h.screen);

  // Nothing carries over into the next frame.
  out = h.frame([](Ui&) {});
  EXPECT_EQ(out.platform_output.cursor_icon, CursorIcon::Default);
  EXPECT_TRUE(out.viewport_commands.empty());
  EXPECT_TRUE(out.platform_output.open_urls.empty());
  EXPECT_FALSE(out.repaint_after.has_value());

  // A frame whose input a widget used up still asks for the one more frame at once.
  h.key(Key::Enter);
  // The key was queued before the frame, so the build function finds it in the input and removes
  // it. The repaint request checked below must therefore come from input having arrived, not from
  // input left over.
  out = h.frame([](Ui& ui) {
    EXPECT_TRUE(ui.ctx().input_mut([](InputState& in) { return in.consume_key({}, Key::Enter); }));
  });
  ASSERT_TRUE(out.repaint_after.has_value());
  EXPECT_EQ(out.repaint_after->count(), 0);
  // This frame gets no events, so the extra frame does not ask for yet another and the program can
  // go idle.
  EXPECT_FALSE(h.frame([](Ui&) {}).repaint_after.has_value());
}

TEST(ContextTest, LayersArePaintedInOrderWhateverTheCallOrder) {
  Harness h;
  // The calls run Foreground, the ui's own layer, Middle, while the shapes must come out as
  // rectangle, line, circle. Each layer draws a different kind of shape, so the kind alone tells
  // which layer sits at each index.
  FrameOutput out = h.frame([](Ui& ui) {
    Painter top = ui.ctx().layer_painter({Order::Foreground, Id::make("burst").value()});
    top.circle_filled({10, 10}, 5, Color32::kRed);
    ui.painter().rect_filled(Rect::from_min_size({0, 0}, {20, 20}), {}, Color32::kBlue);
    Painter mid = ui.ctx().layer_painter({Order::Middle, 7});
    mid.line_segment({0, 0}, {1, 1}, Stroke(1, Color32::kGreen));
  });
  ASSERT_EQ(out.shapes.size(), 3u);
  EXPECT_NE(out.shapes[0].shape.as<RectShape>(), nullptr);
  EXPECT_NE(out.shapes[1].shape.as<LineSegmentShape>(), nullptr);
  EXPECT_NE(out.shapes[2].shape.as<CircleShape>(), nullptr);
  // A layer painter clips to the whole screen.
  EXPECT_EQ(out.shapes[2].clip_rect, h.screen);
}

// A frame with a bit of everything, for comparing runs.
void busy_frame(Ui& ui, std::string& text) {
  // The caller owns the text and passes the same string every frame, because the edit field works
  // on it in place.
  ui.heading("Title");
  ui.label("Some text that is long enough to wrap across the width of the window easily.");
  ui.add(Button("Primary").fill(Color32::from_rgb(200, 80, 60)).min_size({240, 34}));
  ui.add(TextEdit::singleline(text).id_salt("name").hint_text("Name"));
  ScrollArea::vertical().id_salt("list").max_height(120).show(ui, [](Ui& c) {
    for (int i = 0; i < 20; ++i) c.label("Row " + std::to_string(i));
  });
}

TEST(ContextTest, OffScreenContextsGiveTheSameShapesAndPicture) {
  // Two separate contexts run with equal input paint the same frame: nothing depends on a window.
  std::string text_a = "Ada", text_b = "Ada";
  // Each run has its own harness and its own string, so the two share no state through which one
  // could affect the other.
  Harness a, b;
  FrameOutput out_a, out_b;
  // Both clocks are set on every pass because frame() moves them on by dt afterwards. The outputs
  // are overwritten each time, so what gets compared is the frame at 3.0, after three earlier ones
  // have built up state.
  for (double t : {0.0, 1.0, 2.0, 3.0}) {
    a.time = b.time = t;
    out_a = a.frame([&](Ui& ui) { busy_frame(ui, text_a); });
    out_b = b.frame([&](Ui& ui) { busy_frame(ui, text_b); });
  }
  // This has to stop the test on a mismatch, since the loop below indexes both lists by the size
  // of the first.
  ASSERT_EQ(out_a.shapes.size(), out_b.shapes.size());
  EXPECT_EQ(texts(out_a), texts(out_b));
  for (std::size_t i = 0; i < out_a.shapes.size(); ++i) {
    EXPECT_EQ(out_a.shapes[i].clip_rect, out_b.shapes[i].clip_rect) << i;
    // This compares just which kind of shape it is, not its geometry or colours; differences there
    // are left for the pixel comparison to find.
    EXPECT_EQ(out_a.shapes[i].shape.kind.index(), out_b.shapes[i].shape.kind.index()) << i;
  }
  Renderer renderer;
  RgbaImage pa = renderer.render(out_a.shapes, {360, 480}, 2.0f, Color32::kBlack);
  RgbaImage pb = renderer.render(out_b.shapes, {360, 480}, 2.0f, Color32::kBlack);
  EXPECT_EQ(pa.pixels, pb.pixels);
}

TEST(ContextTest, RepaintRequestsFromOtherThreadsReachTheCallback) {
  Context ctx;
  // The callback can be entered from several requesting threads while frames run on this one, so
  // what it writes has to be atomic.
  std::atomic<int> calls{0};
  std::atomic<bool> delayed_seen{false};
  ctx.set_request_repaint_callback([&](std::chrono::duration<double> d) {
    calls.fetch_add(1);
    if (d.count() > 0.9) delayed_seen = true;
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop changes it while the threads are already
    // running.
    threads.emplace_back([&ctx, i] {
      for (int k = 0; k < 50; ++k) {
        // One request out of the 200 carries a delay. It reaches the callback as 1.0 seconds,
        // above the 0.9 limit, which shows that the delay is passed along.
        if (i == 0 && k == 0) {
          ctx.request_repaint_after(std::chrono::seconds(1));
        } else {
          ctx.request_repaint();
        }
      }
    });
  }
  // Frames run meanwhile on this thread.
  for (int f = 0; f < 20; ++f) {
    RawInput in;
    in.time = f;
    ctx.run(in, [](Context& c) {
      Ui ui = Ui::root(c);
      ui.label("frame");
    });
  }
  // The count is final only after the joins; reading it earlier would race with requests still
  // being made.
  for (auto& t : threads) t.join();
  // Four threads make 50 requests each, so 200 means that none was merged or dropped, even while a
  // frame was running, and that the frames themselves added none.
  EXPECT_EQ(calls.load(), 200);
  EXPECT_TRUE(delayed_seen);

  // A request made by the frame itself goes into the output, not through the callback.
  FrameOutput out =
      ctx.run({}, [](Context& c) { c.request_repaint_after(std::chrono::milliseconds(250)); });
  EXPECT_EQ(calls.load(), 200);
  ASSERT_TRUE(out.repaint_after.has_value());
  EXPECT_NEAR(out.repaint_after->count(), 0.25, 1e-9);
}

TEST(ContextTest, RequestsQueuedByOtherThreadsBetweenFramesComeOutWithTheNextFrame) {
  Context ctx;
  // The output is dropped on purpose: this frame just sets a cursor, so that the check at the end
  // can show it did not leak into the next one.
  ctx.run({}, [](Context& c) { c.set_cursor_icon(CursorIcon::PointingHand); });
  // Joining at once places both calls strictly between the two frames, so the result does not
  // depend on timing.
  std::thread([&ctx] {
    ctx.open_url({"https://example.org/sign-in", true});
    ctx.send_viewport_cmd(ViewportCommand::focus());
  }).join();
  FrameOutput out = ctx.run({}, [](Context&) {});
  ASSERT_EQ(out.platform_output.open_urls.size(), 1u);
  EXPECT_EQ(out.platform_output.open_urls[0].url, "https://example.org/sign-in");
  EXPECT_TRUE(out.platform_output.open_urls[0].new_tab);
  ASSERT_EQ(out.viewport_commands.size(), 1u);
  EXPECT_EQ(out.viewport_commands[0].kind, ViewportCommand::Kind::Focus);
  // The cursor belongs to the frame that set it.
  EXPECT_EQ(out.platform_output.cursor_icon, CursorIcon::Default);

  // Handed out once.
  out = ctx.run({}, [](Context&) {});
  EXPECT_TRUE(out.platform_output.open_urls.empty());
  EXPECT_TRUE(out.viewport_commands.empty());
}

TEST(ContextTest, TexturesAddedFromThreadsAreUploadedAndFreedWithTheirLastHandle) {
  Context ctx;
  // The vector gets its full size before the threads start. Each thread then assigns its own
  // element and nothing reallocates, so no lock is needed around it.
  std::vector<TextureHandle> handles(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&ctx, &handles, i] {
      // The width varies with the index, so a handle can be matched to its picture: index 3 gives
      // 5 by 2.
      RgbaImage img(2 + i, 2);
      handles[static_cast<std::size_t>(i)] =
          ctx.load_texture("avatar" + std::to_string(i), std::move(img), TextureOptions::linear());
    });
  }
  // All eight loads must be finished before the frame runs, or some would miss the one delta
  // checked below.
  for (auto& t : threads) t.join();
  FrameOutput out = ctx.run({}, [](Context&) {});
  ASSERT_EQ(out.textures_delta.set.size(), 8u);
  EXPECT_TRUE(out.textures_delta.free.empty());
  EXPECT_EQ(handles[3].size(), (Vec2{5, 2}));
  EXPECT_EQ(handles[3].name(), "avatar3");
  EXPECT_NE(handles[1].id(), handles[2].id());

  // The id is saved first, because the handle is about to be emptied and the id is needed to
  // recognise the freed texture.
  TextureId gone = handles[5].id();
  TextureHandle copy = handles[5];
  handles[5] = {};
  out = ctx.run({}, [](Context&) {});
  EXPECT_TRUE(out.textures_delta.free.empty());  // a copy still holds it
  copy = {};
  out = ctx.run({}, [](Context&) {});
  // Dropping the last handle shows up in the next frame's delta, once, and leaves 7 of the 8
  // textures registered.
  ASSERT_EQ(out.textures_delta.free.size(), 1u);
  EXPECT_EQ(out.textures_delta.free[0], gone);
  EXPECT_EQ(ctx.textures()->size(), 7u);
}

TEST(ContextTest, PremultipliedPicturesAreUploadedAsStraightColour) {
  Context ctx;
  // Three RGBA pixels: opaque, about half transparent, and fully transparent with leftover colour
  // that the conversion discards.
  std::vector<std::uint8_t> rgba = {200, 100, 50, 255, 200, 100, 50, 128, 9, 9, 9, 0};
  ColorImage img = ColorImage::from_rgba_unmultiplied(3, 1, rgba);
  EXPECT_EQ(img.pixels[1], Color32::from_rgba_unmultiplied(200, 100, 50, 128));
  EXPECT_EQ(img.pixels[2], Color32::kTransparent);
  TextureHandle h = ctx.load_texture("avatar", img, TextureOptions::linear());
  FrameOutput out = ctx.run({}, [](Context&) {});
  ASSERT_EQ(out.textures_delta.set.size(), 1u);
  // This refers to an image reached through the output, so the output must not be reassigned while
  // it is in use.
  const RgbaImage& up = *out.textures_delta.set[0].image;
  EXPECT_EQ(up.pixel(0, 0), (std::array<std::uint8_t, 4>{200, 100, 50, 255}));
  auto half = up.pixel(1, 0);
  EXPECT_EQ(half[3], 128);
  // Multiplying by alpha and dividing again loses a little to rounding: 200 at alpha 128 would be
  // stored as 100 and come back as 199, hence the tolerance of 2.
  EXPECT_NEAR(half[0], 200, 2);
  EXPECT_NEAR(half[1], 100, 2);
  EXPECT_NEAR(half[2], 50, 2);
  // Only alpha is checked here, as the colour of a fully transparent pixel cannot be recovered.
  EXPECT_EQ(up.pixel(2, 0)[3], 0);
}

TEST(ContextTest, HandleOutlivingItsContextIsHarmless) {
  // Declared outside the block so that the context is destroyed first. Both asking for the size,
  // which then is zero, and letting go of the handle have to work without it.
  TextureHandle h;
  {
    Context ctx;
    h = ctx.load_texture("t", RgbaImage(1, 1), {});
  }
  EXPECT_EQ(h.size(), Vec2{});
  h = {};
}

}  // namespace
}  // namespace quill::gui::testing
