#include "gui/widgets/scroll_area.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

namespace quill::gui {
namespace {

// A line of the arrow keys, in points.
constexpr float kKeyLine = 40;

// How far the paging keys of this frame move a view `view` high: the offset they lead to, or
// none when none was pressed. The keys are taken out of the frame, so that an enclosing area does
// not move as well.
std::optional<float> keyboard_scroll(Context& ctx, float offset, float view, float max_offset) {
  if (ctx.text_field_focused()) return std::nullopt;
  std::optional<float> out;
  ctx.input_mut([&](InputState& in) {
    std::erase_if(in.events, [&](const Event& e) {
      const auto* k = std::get_if<event::Key>(&e);
      if (!k || !k->pressed || k->modifiers.alt || k->modifiers.shift) return false;
      float o = out.value_or(offset);
      // A page keeps one line of the last in view.
      const float page = std::max(view - kKeyLine, kKeyLine);
      switch (k->key) {
        case Key::PageDown:
          o += page;
          break;
        case Key::PageUp:
          o -= page;
          break;
        case Key::ArrowDown:
          o += kKeyLine;
          break;
        case Key::ArrowUp:
          o -= kKeyLine;
          break;
        case Key::Home:
          o = 0;
          break;
        case Key::End:
          o = max_offset;
          break;
        default:
          return false;
      }
      out = std::clamp(o, 0.0f, max_offset);
      return true;
    });
  });
  return out;
}

float opacity(bool interacting, bool active, float dormant, float active_level,
              float interact_level) {
  if (interacting) return interact_level;
  if (active) return active_level;
  return dormant;
}

}  // namespace

ScrollArea::Prepared ScrollArea::begin(Ui& ui) const {
  Context& ctx = ui.ctx();
  Id id = ui.make_persistent_id(id_salt_.value_or(Id::make("scroll_area")));
  ScrollAreaState state = ctx.data_get<ScrollAreaState>(id).value_or(ScrollAreaState{});
  if (offset_) state.offset = *offset_;

  Rect room = ui.available_rect_before_wrap();
  float height = std::min(max_height_, room.height());
  if (!std::isfinite(height)) height = std::max(state.content_height, 0.0f);
  Rect outer = Rect::from_min_size(room.min, {room.width(), height});
  Rect inner = outer;
  inner.max.x -= ui.spacing().scroll.allocated_width();
  // Content that shrank since the last frame must not leave the view scrolled past its end.
  if (state.content_height >= 0) {
    state.offset =
        std::clamp(state.offset, 0.0f, std::max(state.content_height - inner.height(), 0.0f));
  }
  state.offset = std::max(state.offset, 0.0f);

  Rect content_max{{inner.min.x, inner.min.y - state.offset},
                   {inner.max.x, std::numeric_limits<float>::infinity()}};
  // Only the scrolled edges cut the content. Sideways the clip leaves the bar's inner margin to
  // the content, so that outlines drawn just outside a widget's edge stay whole.
  const float side = ui.spacing().scroll.bar_inner_margin;
  Rect clip{{inner.min.x - side, inner.min.y}, {inner.max.x + side, inner.max.y}};
  Ui content = ui.new_child(UiBuilder()
                                .id(id.with("content"))
                                .max_rect(content_max)
                                .clip(clip)
                                .layout(Layout::top_down()));
  return {id, state, outer, inner, std::move(content), ctx.scroll_target_serial()};
}

Vec2 ScrollArea::end(Ui& ui, Prepared& p) const {
  Context& ctx = ui.ctx();
  ScrollAreaState& state = p.state;
  const float top = p.inner.min.y - state.offset;
  Rect used = p.content.min_rect();
  Vec2 content_size{used.width(), std::max(used.max.y - top, 0.0f)};

  if (auto_shrink_ && content_size.y < p.outer.height()) {
    p.outer.max.y = p.outer.min.y + content_size.y;
    p.inner.max.y = p.outer.max.y;
  }
  const float view = p.inner.height();
  const float max_offset = std::max(content_size.y - view, 0.0f);
  const float before = state.offset;

  // A scroll-to request from the content (the innermost area takes it); one set before the
  // content was drawn belongs to a widget outside the area.
  std::optional<ScrollTarget> target;
  if (ctx.scroll_target_serial() != p.target_serial) target = ctx.take_scroll_target();
  if (target) {
    float t = target->rect.min.y - top;
    float h = target->rect.height();
    float o = state.offset;
    if (!target->align) {
      if (t < o) {
        o = t;
      } else if (t + h > o + view) {
        o = t + h - view;
      }
    } else if (*target->align == Align::Min) {
      o = t;
    } else if (*target->align == Align::Center) {
      o = t + h * 0.5f - view * 0.5f;
    } else {
      o = t + h - view;
    }
    state.offset = o;
  }

  if (ui.is_enabled()) {
    if (auto o = keyboard_scroll(ctx, state.offset, view, max_offset)) state.offset = *o;
  }

  const bool hovered = ui.rect_contains_pointer(p.outer);
  if (hovered && ui.is_enabled()) {
    float dy = ctx.input([](const InputState& in) { return in.scroll_delta.y; });
    if (dy != 0) {
      float next = std::clamp(state.offset - dy, 0.0f, max_offset);
      float used_dy = state.offset - next;
      state.offset = next;
      // What this area could not use goes on to an enclosing one.
      ctx.input_mut([&](InputState& in) { in.scroll_delta.y -= used_dy; });
    }
  }

  if (max_offset > 0) {
    const ScrollStyle& s = ui.spacing().scroll;
    Id bar_id = p.id.with("bar");
    float right = p.outer.max.x - s.bar_outer_margin;
    Rect bar_area{{right - s.bar_width, p.inner.min.y}, {right, p.inner.max.y}};
    Response bar = ui.interact(bar_area, bar_id, Sense::click_and_drag().unfocusable());
    bool near = bar.hovered || bar.is_pointer_button_down_on;
    float width = s.bar_width;
    if (s.floating) {
      float t = ctx.animate_bool(bar_id.with("wide"), near);
      width = s.floating_width + (s.bar_width - s.floating_width) * t;
    }
    Rect bar_rect{{right - width, p.inner.min.y}, {right, p.inner.max.y}};
    float track = view;
    float handle_len = std::clamp(view / content_size.y * track, s.handle_min_length, track);
    float free = std::max(track - handle_len, 1e-3f);
    auto handle_top_for = [&](float offset) {
      return p.inner.min.y + (max_offset > 0 ? offset / max_offset : 0) * (track - handle_len);
    };
    float handle_top = handle_top_for(std::clamp(state.offset, 0.0f, max_offset));

    auto pointer = ctx.pointer_interact_pos();
    if (bar.is_pointer_button_down_on && pointer) {
      bool pressed_now = ctx.input([](const InputState& in) { return in.pointer.any_pressed(); });
      if (pressed_now) {
        // Grabbing the handle keeps the grab point under the pointer; a press beside it centres
        // the handle on the pointer.
        bool on_handle = pointer->y >= handle_top && pointer->y <= handle_top + handle_len;
        state.grab = on_handle ? pointer->y - handle_top : handle_len * 0.5f;
      }
      float new_top = pointer->y - state.grab;
      state.offset = (new_top - p.inner.min.y) / free * max_offset;
    }
    state.offset = std::clamp(state.offset, 0.0f, max_offset);
    handle_top = handle_top_for(state.offset);

    bool interacting = near;
    float bg_op = opacity(interacting, hovered, s.dormant_background_opacity,
                          s.active_background_opacity, s.interact_background_opacity);
    float handle_op = opacity(interacting, hovered, s.dormant_handle_opacity,
                              s.active_handle_opacity, s.interact_handle_opacity);
    const WidgetVisuals& v = widget_visuals(ui.style(), bar);
    Color32 handle_color = s.foreground_color ? v.fg_stroke.color : v.bg_fill;
    Color32 bg_color = ui.visuals().extreme_bg_color;
    auto radius = static_cast<std::uint8_t>(std::lround(std::min(width * 0.5f, 255.0f)));
    Painter painter = ui.painter();
    if (bg_op > 0) {
      painter.rect_filled(bar_rect, CornerRadius::same(radius), bg_color.gamma_multiply(bg_op));
    }
    if (handle_op > 0) {
      Rect handle{{bar_rect.min.x, handle_top}, {bar_rect.max.x, handle_top + handle_len}};
      painter.rect_filled(handle, CornerRadius::same(radius),
                          handle_color.gamma_multiply(handle_op));
    }
  }

  state.offset = std::clamp(state.offset, 0.0f, max_offset);
  state.content_height = content_size.y;
  // The content was drawn at the old offset: show the new one in another frame.
  if (state.offset != before) ctx.request_repaint();
  ctx.data_insert(p.id, state);
  ui.allocate_rect(p.outer, Sense::hover());
  return content_size;
}

}  // namespace quill::gui
