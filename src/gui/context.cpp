#include "gui/context.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "gui/animation.h"
#include "gui/response.h"
#include "gui/tooltip.h"
#include "gui/ui.h"

namespace quill::gui {

namespace {

// A widget as registered in a frame, for the next frame's hit test.
struct WidgetRect {
  Id id;
  LayerId layer;
  Rect rect;
  Sense sense;
  bool enabled = true;
};

struct TooltipRequest {
  Id id;
  LayerId layer;
  Rect rect;
  std::function<void(Ui&)> contents;
  // Asked for because the widget holds the keyboard rather than the pointer.
  bool for_focus = false;
};

// The topmost interactive widget under the position: the highest layer order, and within one
// order the one registered last.
std::optional<WidgetRect> hit_test(const std::vector<WidgetRect>& widgets,
                                   std::optional<Pos2> pos) {
  if (!pos) return std::nullopt;
  const WidgetRect* best = nullptr;
  for (const WidgetRect& w : widgets) {
    if (!w.enabled || !w.sense.interactive() || !w.rect.contains(*pos)) continue;
    if (!best || w.layer.order >= best->layer.order) best = &w;
  }
  if (!best) return std::nullopt;
  return *best;
}

constexpr double kNoRepaint = std::numeric_limits<double>::infinity();

bool key_press(const Event& e, Key key) {
  auto* k = std::get_if<event::Key>(&e);
  return k && k->pressed && k->key == key;
}

// A key that presses the focused button.
bool is_activation_press(const Event& e) {
  return key_press(e, Key::Enter) || key_press(e, Key::Space);
}

// Keys typed in one burst can land in one frame, yet the keyboard moves between widgets only
// between frames: Escape lets it go as a frame starts, Tab hands it on as a frame ends. So Escape
// starts a frame and Tab ends one, and the events from there on wait for the next frame (which
// runs at once); every key then reaches the widget that holds the keyboard when it is pressed.
// Returns the events held back.
std::vector<Event> split_at_focus_move(std::vector<Event>& events) {
  std::size_t cut = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (key_press(events[i], Key::Escape) && i > 0) {
      cut = i;
      break;
    }
    if (key_press(events[i], Key::Tab)) {
      cut = i + 1;
      break;
    }
  }
  std::vector<Event> later(
      std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(cut)),
      std::make_move_iterator(events.end()));
  events.resize(cut);
  return later;
}

}  // namespace

struct ContextImpl {
  mutable std::recursive_mutex mutex;

  std::shared_ptr<Fonts> fonts = std::make_shared<Fonts>();
  std::shared_ptr<const Style> style = std::make_shared<const Style>();
  Memory memory;
  AnimationManager animations;
  InputState input;
  std::shared_ptr<TextureStore> textures = TextureStore::create();
  GraphicLayers layers;
  std::uint64_t frame_nr = 0;

  // The frame in progress.
  bool in_pass = false;
  std::thread::id pass_thread;
  std::vector<WidgetRect> prev_widgets;
  std::vector<WidgetRect> widgets;
  std::optional<Id> top_hit;
  std::vector<TooltipRequest> tooltips;
  std::optional<ScrollTarget> scroll_target;
  std::uint64_t scroll_target_serial = 0;
  PlatformOutput platform_output;
  std::vector<ViewportCommand> viewport_commands;
  bool animating = false;
  // Events that came after a focus move in this frame's input, for the next frame.
  std::vector<Event> held_events;
  // The frame's input held events (some may have been consumed since).
  bool pass_had_input = false;
  double pass_repaint_after = kNoRepaint;

  RepaintCallback repaint_callback;
};

Context::Context() : impl_(std::make_shared<ContextImpl>()) {}

std::recursive_mutex& Context::mutex() const {
  return impl_->mutex;
}
Memory& Context::memory_ref() const {
  return impl_->memory;
}
InputState& Context::input_ref() const {
  return impl_->input;
}

FrameOutput Context::run(RawInput input, const std::function<void(Context&)>& run_ui) {
  begin_pass(std::move(input));
  run_ui(*this);
  return end_pass();
}

void Context::begin_pass(RawInput raw) {
  std::lock_guard lock(mutex());
  ContextImpl& c = *impl_;
  if (!c.held_events.empty()) {
    std::vector<Event> events = std::exchange(c.held_events, {});
    events.insert(events.end(), std::make_move_iterator(raw.events.begin()),
                  std::make_move_iterator(raw.events.end()));
    raw.events = std::move(events);
  }
  c.held_events = split_at_focus_move(raw.events);
  c.input = c.input.begin_pass(std::move(raw));
  ++c.frame_nr;
  c.in_pass = true;
  c.pass_thread = std::this_thread::get_id();
  c.layers.drain();
  c.fonts->begin_pass();
  // URLs, clipboard text and window commands that other threads queued since the last frame go
  // out with this one (end_pass hands them out and starts afresh); the cursor is each frame's own.
  c.platform_output.cursor_icon = CursorIcon::Default;
  c.tooltips.clear();
  c.scroll_target.reset();
  c.animating = false;
  c.pass_had_input = !c.input.events.empty();
  c.pass_repaint_after = kNoRepaint;
  c.prev_widgets = std::move(c.widgets);
  c.widgets.clear();

  const InputState& in = c.input;
  FocusState& focus = c.memory.focus;
  focus.focused_at_pass_start = focus.focused_at_pass_end;
  focus.focusable.clear();
  focus.focused_seen = false;
  focus.pending_move = FocusMove::None;
  for (const Event& e : in.events) {
    auto* k = std::get_if<event::Key>(&e);
    if (k && k->pressed && k->key == Key::Tab) {
      focus.pending_move = k->modifiers.shift ? FocusMove::Previous : FocusMove::Next;
    }
  }
  if (in.key_pressed(Key::Escape)) focus.focused.reset();
  if (!in.pointer.primary_events.empty()) focus.visible = false;

  InteractionState& it = c.memory.interaction;
  it.drag_started_this_pass = false;
  it.press_unclaimed = false;
  it.released.reset();
  it.released_was_drag = false;
  it.release_is_click = false;
  it.double_click_this_pass = false;
  for (const PointerState::ButtonEvent& e : in.pointer.primary_events) {
    if (e.pressed) {
      auto hit = hit_test(c.prev_widgets, e.pos);
      it.dragged.reset();
      if (hit) {
        it.active = hit->id;
        it.active_sense = hit->sense;
        if (hit->sense.drag && !hit->sense.click) {
          it.dragged = hit->id;
          it.drag_started_this_pass = true;
        }
      } else {
        it.active.reset();
        it.press_unclaimed = true;
      }
      // A press anywhere but on the widget holding the keyboard takes the keyboard from it.
      if (focus.focused && (!hit || hit->id != *focus.focused)) focus.focused.reset();
    } else {
      if (it.press_unclaimed) continue;  // settled when a widget claims the press
      it.released = it.active;
      it.released_was_drag = it.dragged.has_value();
      it.release_is_click = !in.pointer.moved_too_much;
      if (it.released && it.release_is_click && !it.released_was_drag) {
        it.double_click_this_pass =
            it.last_click_id == it.released && in.time - it.last_click_time < kMaxDoubleClickDelay;
        it.last_click_id = it.released;
        it.last_click_time = in.time;
      }
      it.active.reset();
      it.dragged.reset();
    }
  }
  // A press on a widget that reacts to clicks and drags becomes a drag once it moves too far.
  if (it.active && !it.dragged && it.active_sense.drag && in.pointer.primary_down &&
      in.pointer.moved_too_much) {
    it.dragged = it.active;
    it.drag_started_this_pass = true;
  }
  auto top = hit_test(c.prev_widgets, in.pointer.hover_pos);
  c.top_hit = top ? std::optional<Id>(top->id) : std::nullopt;
}

FrameOutput Context::end_pass() {
  std::unique_lock lock(mutex());
  ContextImpl& c = *impl_;
  const double now = c.input.time;

  // Keyboard focus: a focused widget that did not show itself is gone; Tab moves on.
  FocusState& focus = c.memory.focus;
  if (focus.focused && !focus.focused_seen) focus.focused.reset();
  focus.focused_at_pass_end = focus.focused;
  focus.reveal = false;
  if (focus.pending_move != FocusMove::None && !focus.focusable.empty()) {
    const auto& list = focus.focusable;
    auto n = static_cast<std::ptrdiff_t>(list.size());
    auto at = focus.focused ? std::find(list.begin(), list.end(), *focus.focused) : list.end();
    std::ptrdiff_t i = at == list.end() ? -1 : at - list.begin();
    std::ptrdiff_t next =
        focus.pending_move == FocusMove::Next ? (i + 1) % n : (i < 0 ? n - 1 : (i - 1 + n) % n);
    focus.focused = list[static_cast<std::size_t>(next)];
    focus.visible = true;
    focus.reveal = true;
    c.pass_repaint_after = 0;
  }
  // Where Tab left the keyboard, drawn over the widget's own look (already in the frame in which
  // Tab was pressed).
  if (focus.focused && focus.visible) {
    for (const WidgetRect& w : c.widgets) {
      if (w.id != *focus.focused) continue;
      const FocusRing& ring = c.style->visuals.focus_ring;
      if (w.rect.is_positive() && ring.stroke.width > 0 && !ring.stroke.color.is_transparent()) {
        Painter(c.layers, c.fonts, w.layer, c.input.screen_rect)
            .rect_stroke(w.rect.expand(ring.expand), ring.corner_radius, ring.stroke,
                         StrokeKind::Inside);
      }
      break;
    }
  }

  // Hover text: the widget under the pointer wins over the areas around it.
  TooltipState& tip = c.memory.tooltip;
  const TooltipRequest* chosen = nullptr;
  if (!c.input.pointer.primary_down) {
    for (const TooltipRequest& t : c.tooltips) {
      if (c.top_hit && t.id == *c.top_hit) chosen = &t;
    }
    if (!chosen) {
      // The pointer's tip first; the keyboard's only when the pointer asks for none.
      for (const TooltipRequest& t : c.tooltips) {
        if (!t.for_focus) chosen = &t;
      }
      if (!chosen && !c.tooltips.empty()) chosen = &c.tooltips.back();
    }
  }
  if (chosen) {
    if (tip.id != chosen->id) {
      tip.id = chosen->id;
      tip.since = now;
    }
    const Interaction& ia = c.style->interaction;
    double waited = now - tip.since;
    bool show = waited >= ia.tooltip_delay || now - tip.last_shown <= ia.tooltip_grace_time;
    if (show) {
      tip.last_shown = now;
      TooltipRequest req = *chosen;
      std::optional<Pos2> anchor;
      // Just below the widget: the pointer may be anywhere.
      if (req.for_focus) anchor = req.rect.left_bottom() - Vec2{0, 14};
      show_tooltip(*this, req.id, req.rect, req.contents, anchor);
    } else {
      c.pass_repaint_after = std::min(c.pass_repaint_after, ia.tooltip_delay - waited);
    }
  } else {
    tip.id.reset();
  }

  FrameOutput out;
  out.shapes = c.layers.drain();
  out.platform_output = std::move(c.platform_output);
  c.platform_output = {};
  out.viewport_commands = std::move(c.viewport_commands);
  c.viewport_commands.clear();
  out.textures_delta = c.textures->take_delta();
  out.screen_rect = c.input.screen_rect;
  out.pixels_per_point = c.input.pixels_per_point;
  // Widgets drawn early in a frame (a title, a tab marker) cannot show what a click handled later
  // in the same frame changed: a frame that handled input is followed at once by one more.
  if (c.animating || c.pass_had_input || !c.held_events.empty()) c.pass_repaint_after = 0;
  if (c.pass_repaint_after < kNoRepaint) {
    out.repaint_after = std::chrono::duration<double>(std::max(c.pass_repaint_after, 0.0));
  }
  c.tooltips.clear();
  c.in_pass = false;
  return out;
}

std::uint64_t Context::frame_nr() const {
  std::lock_guard lock(mutex());
  return impl_->frame_nr;
}

std::shared_ptr<Fonts> Context::fonts() const {
  std::lock_guard lock(mutex());
  return impl_->fonts;
}

void Context::set_fonts(FontDefinitions definitions) {
  fonts()->set_definitions(std::move(definitions));
}

std::shared_ptr<const Style> Context::style() const {
  std::lock_guard lock(mutex());
  return impl_->style;
}

void Context::set_style(Style style) {
  std::lock_guard lock(mutex());
  impl_->style = std::make_shared<const Style>(std::move(style));
}

void Context::style_mut(const std::function<void(Style&)>& edit) {
  std::lock_guard lock(mutex());
  Style s = *impl_->style;
  edit(s);
  impl_->style = std::make_shared<const Style>(std::move(s));
}

void Context::set_visuals(Visuals visuals) {
  style_mut([&](Style& s) { s.visuals = std::move(visuals); });
}

double Context::time() const {
  std::lock_guard lock(mutex());
  return impl_->input.time;
}

Rect Context::screen_rect() const {
  std::lock_guard lock(mutex());
  return impl_->input.screen_rect;
}

Rect Context::available_rect() const {
  return screen_rect();
}

float Context::pixels_per_point() const {
  std::lock_guard lock(mutex());
  return impl_->input.pixels_per_point;
}

std::optional<Pos2> Context::pointer_hover_pos() const {
  std::lock_guard lock(mutex());
  return impl_->input.pointer.hover_pos;
}

std::optional<Pos2> Context::pointer_interact_pos() const {
  std::lock_guard lock(mutex());
  return impl_->input.interact_pos();
}

bool Context::key_pressed(Key key) const {
  std::lock_guard lock(mutex());
  return impl_->input.key_pressed(key);
}

std::optional<Id> Context::focused() const {
  std::lock_guard lock(mutex());
  return impl_->memory.focused();
}

void Context::request_focus(Id id) {
  std::lock_guard lock(mutex());
  impl_->memory.request_focus(id);
  // A widget asking during the frame has shown itself.
  impl_->memory.focus.focused_seen = true;
}

void Context::surrender_focus(Id id) {
  std::lock_guard lock(mutex());
  impl_->memory.surrender_focus(id);
}

void Context::move_focus(Id id) {
  std::lock_guard lock(mutex());
  FocusState& focus = impl_->memory.focus;
  focus.focused = id;
  focus.focused_seen = true;
  focus.reveal = true;
  const std::optional<std::uint64_t> pressed_in = std::exchange(focus.key_press_frame, {});
  if (!pressed_in) return;
  std::vector<Event>& events = impl_->input.events;
  auto typed = [](const Event& e) {
    return std::holds_alternative<event::Key>(e) || std::holds_alternative<event::Text>(e);
  };
  auto is_space = [](const Event& e) {
    const auto* t = std::get_if<event::Text>(&e);
    return t && t->text == " ";
  };
  if (*pressed_in == impl_->frame_nr) {
    // The Enter or Space that pressed the button opening the widget, and the keys before it,
    // were that button's: the widget takes only what was typed after.
    auto press = std::find_if(events.begin(), events.end(), is_activation_press);
    if (press == events.end()) return;
    auto end = std::next(press);
    if (key_press(*press, Key::Space) && end != events.end() && is_space(*end)) ++end;
    events.erase(std::remove_if(events.begin(), end, typed), end);
  } else if (*pressed_in + 1 == impl_->frame_nr && focus.key_press_text_to_come) {
    // The widget is drawn a frame after the Space that opened it, and the space it typed came
    // with this frame: it is still the button's.
    auto text = std::find_if(events.begin(), events.end(), [](const Event& e) {
      return std::holds_alternative<event::Text>(e) || key_press(e, Key::Space) ||
             key_press(e, Key::Enter);
    });
    if (text != events.end() && is_space(*text)) events.erase(text);
  }
}

bool Context::focus_visible() const {
  std::lock_guard lock(mutex());
  const FocusState& focus = impl_->memory.focus;
  return focus.focused.has_value() && focus.visible;
}

bool Context::wants_keyboard_input() const {
  std::lock_guard lock(mutex());
  return impl_->memory.focused().has_value();
}

bool Context::text_field_focused() const {
  std::lock_guard lock(mutex());
  const ContextImpl& c = *impl_;
  std::optional<Id> focused = c.memory.focused();
  if (!focused) return false;
  // This frame's registration if the widget has shown itself yet, else the last frame's.
  for (const auto* list : {&c.widgets, &c.prev_widgets}) {
    for (const WidgetRect& w : *list) {
      if (w.id == *focused) return w.sense.text && w.enabled;
    }
  }
  return false;
}

bool Context::wants_pointer_input() const {
  std::lock_guard lock(mutex());
  return impl_->memory.interaction.active.has_value() || impl_->top_hit.has_value();
}

Response Context::interact(const Rect& clip, LayerId layer, Id id, const Rect& rect, Sense sense,
                           bool enabled) {
  std::lock_guard lock(mutex());
  ContextImpl& c = *impl_;
  const InputState& in = c.input;
  InteractionState& it = c.memory.interaction;
  FocusState& focus = c.memory.focus;

  Rect area = rect.intersect(clip);
  c.widgets.push_back({id, layer, area, sense, enabled});
  bool can_act = enabled && sense.interactive();
  // A widget disabled while it holds the keyboard (a button while its request runs) keeps it and
  // its place in the Tab order, but acts on no key; focus held by an id that now names a widget
  // taking none (a label where a button was) is gone.
  const bool keeps_focus = focus.focused == id && sense.interactive() && sense.focusable;
  if ((can_act && sense.focusable) || keeps_focus) focus.focusable.push_back(id);
  if (keeps_focus) {
    focus.focused_seen = true;
    // Tab moved here last frame: the scroll area around the widget shows it.
    if (focus.reveal) {
      c.scroll_target = ScrollTarget{rect, std::nullopt};
      ++c.scroll_target_serial;
      focus.reveal = false;
    }
  }

  Response r;
  r.ctx = *this;
  r.id = id;
  r.layer = layer;
  r.rect = rect;
  r.interact_rect = area;
  r.sense = sense;
  r.enabled = enabled;
  auto pos = in.pointer.hover_pos;
  r.contains_pointer = pos && area.contains(*pos);

  // A press that the previous frame knew no widget for goes to the first one under it.
  if (it.press_unclaimed && can_act && in.pointer.press_origin &&
      area.contains(*in.pointer.press_origin)) {
    it.press_unclaimed = false;
    bool drag_now = sense.drag && (!sense.click || in.pointer.moved_too_much);
    if (in.pointer.primary_down) {
      it.active = id;
      it.active_sense = sense;
      if (drag_now) {
        it.dragged = id;
        it.drag_started_this_pass = true;
      }
    } else {
      it.released = id;
      it.released_was_drag = drag_now;
      it.release_is_click = !in.pointer.moved_too_much;
    }
    if (focus.focused && *focus.focused != id) focus.focused.reset();
  }

  bool is_active = it.active == id;
  bool other_active = it.active.has_value() && !is_active;
  if (can_act) {
    bool on_top = c.top_hit ? *c.top_hit == id : true;
    r.hovered = r.contains_pointer && on_top && !other_active;
  } else {
    r.hovered = r.contains_pointer && !other_active;
  }
  if (can_act) {
    bool released_here = it.released == id;
    r.is_pointer_button_down_on = is_active || released_here;
    if (r.is_pointer_button_down_on) r.interact_pointer_pos = in.pointer.latest_pos;
    if (sense.drag) {
      r.dragged = it.dragged == id;
      r.drag_started = r.dragged && it.drag_started_this_pass;
      if (r.dragged) r.drag_delta = in.pointer.delta;
      r.drag_stopped = released_here && it.released_was_drag;
    }
    if (sense.click) {
      r.clicked = released_here && it.release_is_click && !it.released_was_drag;
      r.double_clicked = r.clicked && it.double_click_this_pass;
    }
  }
  r.has_focus = focus.focused == id;
  r.gained_focus = c.memory.gained_focus(id);
  r.lost_focus = c.memory.lost_focus(id);
  if (r.has_focus && can_act && sense.click) {
    auto press = std::find_if(in.events.begin(), in.events.end(), is_activation_press);
    if (press != in.events.end()) {
      r.clicked = true;
      focus.key_press_frame = c.frame_nr;
      auto after = std::next(press);
      const auto* typed = after != in.events.end() ? std::get_if<event::Text>(&*after) : nullptr;
      focus.key_press_text_to_come =
          key_press(*press, Key::Space) && !(typed && typed->text == " ");
    }
  }
  return r;
}

Painter Context::layer_painter(LayerId layer) const {
  std::lock_guard lock(mutex());
  return Painter(impl_->layers, impl_->fonts, layer, impl_->input.screen_rect);
}

void Context::add_tooltip(Id widget, LayerId layer, const Rect& rect,
                          std::function<void(Ui&)> contents, bool for_focus) {
  std::lock_guard lock(mutex());
  impl_->tooltips.push_back({widget, layer, rect, std::move(contents), for_focus});
}

void Context::set_scroll_target(ScrollTarget target) {
  std::lock_guard lock(mutex());
  impl_->scroll_target = target;
  ++impl_->scroll_target_serial;
}

std::uint64_t Context::scroll_target_serial() const {
  std::lock_guard lock(mutex());
  return impl_->scroll_target_serial;
}

std::optional<ScrollTarget> Context::take_scroll_target() {
  std::lock_guard lock(mutex());
  return std::exchange(impl_->scroll_target, std::nullopt);
}

float Context::animate_bool(Id id, bool value) {
  return animate_bool_with_time(id, value, style()->animation_time);
}

float Context::animate_bool_with_time(Id id, bool value, float duration) {
  std::lock_guard lock(mutex());
  return impl_->animations.animate_bool(id, value, duration, impl_->input.time, impl_->animating);
}

float Context::animate_value(Id id, float value) {
  return animate_value_with_time(id, value, style()->animation_time);
}

float Context::animate_value_with_time(Id id, float value, float duration) {
  std::lock_guard lock(mutex());
  return impl_->animations.animate_value(id, value, duration, impl_->input.time, impl_->animating);
}

void Context::set_cursor_icon(CursorIcon cursor) {
  std::lock_guard lock(mutex());
  impl_->platform_output.cursor_icon = cursor;
}

void Context::open_url(OpenUrl url) {
  std::lock_guard lock(mutex());
  impl_->platform_output.open_urls.push_back(std::move(url));
}

void Context::copy_text(std::string text) {
  std::lock_guard lock(mutex());
  impl_->platform_output.copied_text = std::move(text);
}

void Context::send_viewport_cmd(ViewportCommand command) {
  bool between_frames;
  {
    std::lock_guard lock(mutex());
    impl_->viewport_commands.push_back(std::move(command));
    between_frames = !impl_->in_pass;
  }
  // A command sent between frames (from another thread) goes out with the next frame.
  if (between_frames) request_repaint();
}

TextureHandle Context::load_texture(std::string name, RgbaImage image, TextureOptions options) {
  return textures()->load(std::move(name), std::move(image), options);
}

TextureHandle Context::load_texture(std::string name, const ColorImage& image,
                                    TextureOptions options) {
  return textures()->load(std::move(name), image, options);
}

std::shared_ptr<TextureStore> Context::textures() const {
  std::lock_guard lock(mutex());
  return impl_->textures;
}

void Context::request_repaint() {
  request_repaint_after(std::chrono::duration<double>(0));
}

void Context::request_repaint_after(std::chrono::duration<double> delay) {
  RepaintCallback callback;
  {
    std::lock_guard lock(mutex());
    ContextImpl& c = *impl_;
    double d = std::max(delay.count(), 0.0);
    bool from_frame = c.in_pass && c.pass_thread == std::this_thread::get_id();
    if (c.in_pass) c.pass_repaint_after = std::min(c.pass_repaint_after, d);
    if (!from_frame) callback = c.repaint_callback;
  }
  if (callback) callback(delay);
}

void Context::set_request_repaint_callback(RepaintCallback callback) {
  std::lock_guard lock(mutex());
  impl_->repaint_callback = std::move(callback);
}

}  // namespace quill::gui
