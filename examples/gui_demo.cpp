// A small window built with the toolkit: a title bar to drag the window by, a button, a text
// field and a scroll area. It reports what happens on standard output, one line per event, so
// that a script can drive it and check the result.
//
//   quill_gui_demo [SCREENSHOT.png]    F2 saves a screenshot of the window to the file.
#include <iostream>
#include <limits>
#include <string>

#include "gui/image_write.h"
#include "gui/shell.h"
#include "gui/ui.h"
#include "gui/widgets/button.h"
#include "gui/widgets/scroll_area.h"
#include "gui/widgets/text_edit.h"

namespace {

using namespace quill::gui;

// Holds the whole state that outlives a frame: the typed text, the click count, the last reported
// scroll offset and the button's rectangle. The widgets themselves are built again in each update,
// so whatever must survive to the next one belongs in a field here.
class Demo : public App {
 public:
  explicit Demo(std::string screenshot_path) : screenshot_path_(std::move(screenshot_path)) {}

  // Runs once per frame. A screenshot that has arrived is dealt with first, while button_rect_
  // still holds the rectangle from the preceding frame; the layout further down then replaces it.
  void update(Context& ctx) override {
    handle_screenshot(ctx);
    Ui ui = Ui::root(ctx);
    const Rect screen = ui.max_rect();
    ui.painter().rect_filled(screen, {}, ui.visuals().panel_fill);

    // Title bar: dragging it moves the window; the button at its right closes it.
    Rect bar{screen.min, {screen.max.x, screen.min.y + 40}};
    Response drag = ui.interact(bar, Id::make("title-bar"), Sense::click_and_drag());
    if (drag.drag_started) {
      ctx.send_viewport_cmd(ViewportCommand::start_drag());
      say("window-drag");
    }
    ui.painter().text({bar.min.x + 12, bar.center().y}, kLeftCenter, "Quill GUI demo",
                      FontId::proportional(16), ui.visuals().text_color());
    // Centred 28 in from the right edge and 48 wide, the button leaves a margin of 4: in a window
    // 360 wide it spans x 308 to 356. Its height of 28 leaves 6 above and below in the 40-high
    // bar.
    Ui close_area = ui.new_child(
        UiBuilder().max_rect(Rect::from_center_size({bar.max.x - 28, bar.center().y}, {48, 28})));
    Response close = close_area.add(Button("Close").min_size({48, 28}));
    close.on_hover_text("Close the window");
    if (close.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
    if (close.clicked) {
      say("closing");
      ctx.send_viewport_cmd(ViewportCommand::close());
    }

    // The top at 52 is the bar's 40 plus a margin of 12. At 360 by 480 the body covers x 12 to 348
    // and y 52 to 468.
    Ui body =
        ui.new_child(UiBuilder().max_rect({{12, 52}, {screen.max.x - 12, screen.max.y - 12}}));
    body.spacing_mut().item_spacing = {8, 8};
    Response count = body.add(Button("Count").min_size({120, 34}));
    button_rect_ = count.rect;
    if (count.hovered) ctx.set_cursor_icon(CursorIcon::PointingHand);
    if (count.clicked) say("clicked " + std::to_string(++clicks_));

    TextEditOutput field = TextEdit::singleline(text_)
                               .id_salt("field")
                               .hint_text("Type here")
                               .char_limit(20)
                               .desired_width(std::numeric_limits<float>::infinity())
                               .show_with_output(body);
    if (field.response.changed) say("text: " + text_);
    // Enter submits and leaves the keyboard in the field.
    if (field.submitted) say("submitted: " + text_);

    auto out = ScrollArea::vertical().id_salt("rows").auto_shrink(false).show(body, [](Ui& list) {
      for (int i = 1; i <= 60; ++i) list.label("Row " + std::to_string(i));
    });
    // Reported only on a change, and last_offset_ starts at 0, so a list that has not moved prints
    // nothing. The cast drops the fraction: 12.7 is printed as 12.
    if (out.state.offset != last_offset_) {
      last_offset_ = out.state.offset;
      say("scrolled " + std::to_string(static_cast<int>(last_offset_)));
    }

    // Only asks for the picture. It comes back as an input event, which handle_screenshot picks up
    // in a later update.
    if (ctx.key_pressed(Key::F2)) ctx.send_viewport_cmd(ViewportCommand::screenshot());
    // Printed at the end of the first update, once the widgets have been laid out, so a script
    // that waits for this line finds button_rect_ already set.
    if (!ready_) {
      ready_ = true;
      say("ready");
    }
  }

 private:
  // std::endl flushes the line at once; without that, a script reading through a pipe could wait
  // on buffered output.
  static void say(const std::string& line) { std::cout << line << std::endl; }

  void handle_screenshot(Context& ctx) {
    // The return type is spelled out because the two returns, an image pointer and nullptr, would
    // not deduce to one type. The shared pointer keeps the image alive after the input callback
    // has ended.
    auto shot = ctx.input([](const InputState& in) -> std::shared_ptr<const RgbaImage> {
      for (const Event& e : in.events) {
        if (auto* s = std::get_if<event::Screenshot>(&e)) return s->image;
      }
      return nullptr;
    });
    if (!shot) return;
    float ppp = ctx.pixels_per_point();
    // Layout is in points and the image in pixels, hence the scaling: a button centre at (72, 69)
    // with 2 pixels per point is read at pixel (144, 138).
    Pos2 c = button_rect_.center() * ppp;
    auto px = shot->pixel(static_cast<int>(c.x), static_cast<int>(c.y));
    say("screenshot " + std::to_string(shot->width) + "x" + std::to_string(shot->height) +
        " button " + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
        std::to_string(px[2]));
    if (!screenshot_path_.empty()) {
      auto err = save_image(screenshot_path_, *shot);
      say(err ? "screenshot failed: " + *err : "screenshot saved");
    }
  }

  std::string screenshot_path_;
  std::string text_;
  int clicks_ = 0;
  float last_offset_ = 0;
  bool ready_ = false;
  Rect button_rect_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string shot = argc > 1 ? argv[1] : "";
  NativeOptions options;
  options.title = "Quill GUI demo";
  options.inner_size = {360, 480};
  // The lambda refers to shot, which lives in main until run_native returns; Demo receives its own
  // copy.
  auto err = run_native("quill-gui-demo", options,
                        [&](CreationContext&) { return std::make_unique<Demo>(shot); });
  if (err) {
    std::cerr << "Error: " << *err << std::endl;
    return 1;
  }
  return 0;
}
