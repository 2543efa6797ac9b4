/*
 * Places widgets one after another along a layout's main direction and registers them with the
 * context. An allocation asks next_frame for the room at the cursor, align_in_frame for the item's
 * rectangle inside it, and advance_after to move the cursor and grow the used bounds; most
 * allocations then register the rectangle for interaction. Child regions get their own cursor and
 * bounds but inherit style, clipping and the enabled state. Since every step reads the cursor left
 * by the one before, the order of calls decides both positions and automatic ids.
 */
#include "gui/ui.h"

#include <cmath>

#include "gui/widgets/button.h"
#include "gui/widgets/label.h"
#include "gui/widgets/text_edit.h"

namespace quill::gui {
namespace {

float finite_or(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

// Where an item of `size` sits along one axis of [min, max].
float align_1d(Align a, float min, float max, float size) {
  // With min 0, max 100 and size 20, Center gives 40 and Max gives 80. An unbounded axis has no
  // middle or far end, so both fall back to min.
  switch (a) {
    case Align::Min:
      return min;
    case Align::Center:
      return std::isfinite(max) ? (min + max - size) * 0.5f : min;
    case Align::Max:
      return std::isfinite(max) ? max - size : min;
  }
  return min;
}

}  // namespace

Ui::Ui(Context ctx, LayerId layer, Id id, const Rect& max_rect, const Rect& clip_rect,
       Layout layout)
    : ctx_(std::move(ctx)),
      id_(id),
      layer_(layer),
      style_(ctx_.style()),
      layout_(layout),
      max_rect_(max_rect),
      clip_rect_(clip_rect) {
  // The bounding rectangle starts as a point at the layout's starting corner.
  Pos2 start;
  // Aligning a size of zero gives a point that aligned items will cover: in a centred column from
  // 0 to 100 it is x = 50, inside a 20 wide item at 40 to 60. Starting at the left edge would
  // stretch the used bounds to it.
  switch (layout_.main_dir) {
    case Direction::TopDown:
      cursor_ = max_rect_.min.y;
      start = {align_1d(layout_.cross_align, max_rect_.min.x, max_rect_.max.x, 0), cursor_};
      break;
    case Direction::BottomUp:
      cursor_ = max_rect_.max.y;
      start = {align_1d(layout_.cross_align, max_rect_.min.x, max_rect_.max.x, 0), cursor_};
      break;
    case Direction::LeftToRight:
      cursor_ = max_rect_.min.x;
      start = {cursor_, align_1d(layout_.cross_align, max_rect_.min.y, max_rect_.max.y, 0)};
      break;
    case Direction::RightToLeft:
      cursor_ = max_rect_.max.x;
      start = {cursor_, align_1d(layout_.cross_align, max_rect_.min.y, max_rect_.max.y, 0)};
      break;
  }
  min_rect_ = {start, start};
}

Ui Ui::root(Context ctx) {
  Rect r = ctx.available_rect();
  return Ui(ctx, LayerId::background(), Id::make("root"), r, r);
}

// Each call uses up a number, as does new_child when given neither id nor salt. An extra widget or
// child therefore shifts the automatic ids of those after it.
Id Ui::next_auto_id() {
  return id_.with("auto").with(auto_id_counter_++);
}

// Every call makes a new copy, not just the first. A reference from an earlier call no longer
// reaches this Ui's style and may outlive its object, so don't hold it across another call,
// including visuals_mut and spacing_mut.
Style& Ui::style_mut() {
  // Copy on write: the context's style and the parent's stay untouched.
  auto own = std::make_shared<Style>(*style_);
  Style& ref = *own;
  style_ = std::move(own);
  return ref;
}

Painter Ui::painter() const {
  Painter p = ctx_.layer_painter(layer_);
  p.set_clip_rect(clip_rect_);
  if (!enabled_) p.multiply_opacity(style_->visuals.disabled_alpha);
  return p;
}

Pos2 Ui::next_widget_position() const {
  Rect a = available_rect_before_wrap();
  switch (layout_.main_dir) {
    case Direction::TopDown:
      return {a.min.x, cursor_};
    case Direction::BottomUp:
      return {a.min.x, cursor_};
    case Direction::LeftToRight:
      return {cursor_, a.min.y};
    case Direction::RightToLeft:
      return {cursor_, a.min.y};
  }
  return a.min;
}

// The cursor is clamped to the far edge, so a full region yields an empty rectangle, not an
// inverted one: with max.y 100 and the cursor at 110, a column has height 0.
Rect Ui::available_rect_before_wrap() const {
  Rect r = max_rect_;
  switch (layout_.main_dir) {
    case Direction::TopDown:
      r.min.y = std::min(cursor_, r.max.y);
      break;
    case Direction::BottomUp:
      r.max.y = std::max(cursor_, r.min.y);
      break;
    case Direction::LeftToRight:
      r.min.x = std::min(cursor_, r.max.x);
      // A row grows to its tallest item.
      r.max.y = std::max(r.max.y, min_rect_.max.y);
      break;
    case Direction::RightToLeft:
      r.max.x = std::max(cursor_, r.min.x);
      r.max.y = std::max(r.max.y, min_rect_.max.y);
      break;
  }
  return r;
}

// Grows the used bounds away from the aligned edge and never shrinks them. For bounds 10 to 30 and
// w = 50, right alignment gives -20 to 30, otherwise 10 to 60. The maximum rectangle is then
// widened to contain the result.
void Ui::set_min_width(float w) {
  float right = min_rect_.min.x + w;
  if (layout_.horizontal_align() == Align::Max) {
    min_rect_.min.x = std::min(min_rect_.min.x, min_rect_.max.x - w);
  } else {
    min_rect_.max.x = std::max(min_rect_.max.x, right);
  }
  max_rect_ = max_rect_.union_with(min_rect_);
}

void Ui::set_min_height(float h) {
  min_rect_.max.y = std::max(min_rect_.max.y, min_rect_.min.y + h);
  max_rect_ = max_rect_.union_with(min_rect_);
}

// The aligned edge stays put: 0 to 200 limited to 80 becomes 120 to 200 when right-aligned, else 0
// to 80. The used bounds are not touched.
void Ui::set_max_width(float w) {
  if (layout_.horizontal_align() == Align::Max) {
    max_rect_.min.x = max_rect_.max.x - w;
  } else {
    max_rect_.max.x = max_rect_.min.x + w;
  }
}

// The bounds are extended to the cursor so that the space counts when a parent allocates this Ui's
// used room. That takes in the gap already left by the previous item: one ending at 20 with a gap
// of 4 puts the cursor at 24, and adding 10 moves cursor and bounds to 34.
void Ui::add_space(float amount) {
  switch (layout_.main_dir) {
    case Direction::TopDown:
      cursor_ += amount;
      min_rect_ = min_rect_.extended({min_rect_.min.x, cursor_});
      break;
    case Direction::BottomUp:
      cursor_ -= amount;
      min_rect_ = min_rect_.extended({min_rect_.min.x, cursor_});
      break;
    case Direction::LeftToRight:
      cursor_ += amount;
      min_rect_ = min_rect_.extended({cursor_, min_rect_.min.y});
      break;
    case Direction::RightToLeft:
      cursor_ -= amount;
      min_rect_ = min_rect_.extended({cursor_, min_rect_.min.y});
      break;
  }
}

// Across the main direction the frame spans the available room, or just the item's size where that
// room is infinite. Along it the frame starts at the raw cursor, not the clamped edge, so items
// past the end overflow in sequence and don't pile up. A 50 by 20 item in a 200 wide column with
// the cursor at 30 gets a frame 200 wide from y = 30 to 50.
Rect Ui::next_frame(Vec2 size) const {
  Rect a = available_rect_before_wrap();
  if (layout_.is_vertical()) {
    float h = size.y;
    if (layout_.main_justify && std::isfinite(a.height())) h = std::max(h, a.height());
    float w = finite_or(a.width(), size.x);
    float top = layout_.main_dir == Direction::TopDown ? cursor_ : cursor_ - h;
    float left = std::isfinite(a.min.x) ? a.min.x : a.max.x - w;
    return Rect::from_min_size({left, top}, {std::max(w, size.x), h});
  }
  float w = size.x;
  if (layout_.main_justify && std::isfinite(a.width())) w = std::max(w, a.width());
  // The available height includes the tallest item so far. After a 30 high item in a 20 high row,
  // the next frame is 30 high, and a centred 10 high item sits 10 below its top; items placed
  // earlier do not move.
  float h = std::max(size.y, finite_or(a.height(), size.y));
  float left = layout_.main_dir == Direction::LeftToRight ? cursor_ : cursor_ - w;
  return Rect::from_min_size({left, a.min.y}, {w, h});
}

Rect Ui::align_in_frame(const Rect& frame, Vec2 size) const {
  // Along the main direction the frame already has the item's size unless the layout justifies,
  // and then the item takes the whole frame.
  float w = size.x, h = size.y;
  // Justifying stretches the item to the frame before it is aligned, so the alignment then has no
  // slack left. Without it, a 50 wide item centred in a 200 wide frame starts 75 from the left.
  if (layout_.is_vertical()) {
    if (layout_.cross_justify) w = std::max(w, frame.width());
    if (layout_.main_justify) h = std::max(h, frame.height());
    float x = align_1d(layout_.cross_align, frame.min.x, frame.max.x, w);
    return Rect::from_min_size({x, frame.min.y}, {w, h});
  }
  if (layout_.cross_justify) h = std::max(h, frame.height());
  if (layout_.main_justify) w = std::max(w, frame.width());
  float y = align_1d(layout_.cross_align, frame.min.y, frame.max.y, h);
  return Rect::from_min_size({frame.min.x, y}, {w, h});
}

// The cursor moves past the whole frame, but the bounds grow only by the widget, so unused room
// beside a narrow item is not reported as used. The gap after the last item also stays out of the
// bounds.
void Ui::advance_after(const Rect& frame, const Rect& widget_rect) {
  const Vec2 gap = style_->spacing.item_spacing;
  switch (layout_.main_dir) {
    case Direction::TopDown:
      cursor_ = frame.max.y + gap.y;
      break;
    case Direction::BottomUp:
      cursor_ = frame.min.y - gap.y;
      break;
    case Direction::LeftToRight:
      cursor_ = frame.max.x + gap.x;
      break;
    case Direction::RightToLeft:
      cursor_ = frame.min.x - gap.x;
      break;
  }
  min_rect_ = min_rect_.union_with(widget_rect);
}

Response Ui::allocate_response(Vec2 desired, Sense sense) {
  // Both rectangles must be worked out before advance_after, because next_frame reads the cursor
  // it moves.
  Rect frame = next_frame(desired);
  Rect rect = align_in_frame(frame, desired);
  advance_after(frame, rect);
  return interact(rect, next_auto_id(), sense);
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 size, Sense sense) {
  Response r = allocate_response(size, sense);
  // In a justified layout the room is larger than the item; place the item in it by the
  // layout's alignment.
  Align hx, vy;
  // On a main axis that is not justified the room already has the item's size, so the edge chosen
  // there makes no difference.
  if (layout_.is_vertical()) {
    hx = layout_.cross_align;
    vy = layout_.main_justify                     ? layout_.main_align
         : layout_.main_dir == Direction::TopDown ? Align::Min
                                                  : Align::Max;
  } else {
    vy = layout_.cross_align;
    hx = layout_.main_justify                         ? layout_.main_align
         : layout_.main_dir == Direction::LeftToRight ? Align::Min
                                                      : Align::Max;
  }
  auto pick = [](Align a, float min, float max) {
    return a == Align::Min ? min : a == Align::Center ? (min + max) * 0.5f : max;
  };
  Pos2 anchor{pick(hx, r.rect.min.x, r.rect.max.x), pick(vy, r.rect.min.y, r.rect.max.y)};
  // The response covers the whole room while the returned rectangle has the exact size, so in a
  // justified layout the reacting area can be larger than the drawn one.
  return {Align2{hx, vy}.anchor_size(anchor, size), r};
}

// Takes no automatic id and registers nothing, so adding such room leaves later widgets' ids
// unchanged.
Rect Ui::allocate_space(Vec2 desired) {
  Rect frame = next_frame(desired);
  Rect rect = align_in_frame(frame, desired);
  advance_after(frame, rect);
  return rect;
}

// The rectangle serves as its own frame, and the cursor is set from it wherever it lies. In a
// column with a gap of 4, one ending at 40 puts the cursor at 44 even if it was at 100.
Response Ui::allocate_rect(const Rect& rect, Sense sense) {
  advance_after(rect, rect);
  return interact(rect, next_auto_id(), sense);
}

Response Ui::interact(const Rect& rect, Id id, Sense sense) {
  return ctx_.interact(clip_rect_, layer_, id, rect, sense, enabled_);
}

bool Ui::rect_contains_pointer(const Rect& rect) const {
  auto p = ctx_.pointer_hover_pos();
  // A pointer over a clipped-off part does not count, and neither does a missing pointer.
  return p && rect.intersect(clip_rect_).contains(*p);
}

Ui Ui::new_child(const UiBuilder& b) {
  // An explicit id is used as it is, without this Ui's id mixed in. A salted one depends on this
  // Ui's id but not on the counter, so it survives changes among the siblings before it.
  Id child_id = b.explicit_id     ? *b.explicit_id
                : b.id_salt_value ? id_.with(Id::from_value(*b.id_salt_value))
                                  : id_.with("child").with(auto_id_counter_++);
  Rect max = b.max_rect_value.value_or(available_rect_before_wrap());
  Rect clip = b.clip_value ? clip_rect_.intersect(*b.clip_value) : clip_rect_;
  Ui child(ctx_, b.layer_value.value_or(layer_), child_id, max, clip,
           b.layout_value.value_or(layout_));
  // The constructor took the context's style; this replaces it with the parent's, including
  // changes made through style_mut.
  child.style_ = style_;
  // A child of a disabled Ui is disabled whatever the builder says.
  child.enabled_ = enabled_ && !b.disabled_value;
  return child;
}

Response Ui::label(WidgetText text) {
  return add(Label(std::move(text)));
}

Response Ui::heading(std::string text) {
  return add(Label(RichText(std::move(text)).text_style(TextStyle::Heading)));
}

Response Ui::button(WidgetText text) {
  return add(Button(std::move(text)));
}

Response Ui::text_edit_singleline(std::string& text) {
  return add(TextEdit::singleline(text));
}

Response Ui::text_edit_multiline(std::string& text) {
  return add(TextEdit::multiline(text));
}

Response Ui::separator() {
  bool vertical = layout_.is_vertical();
  Vec2 size = vertical ? Vec2{available_width(), 6} : Vec2{6, available_height()};
  auto [rect, resp] = allocate_exact_size(size, Sense::hover());
  Stroke s = style_->visuals.widgets.noninteractive.bg_stroke;
  if (vertical) {
    painter().hline(rect.min.x, rect.max.x, rect.center().y, s);
  } else {
    painter().vline(rect.center().x, rect.min.y, rect.max.y, s);
  }
  return resp;
}

void Ui::scroll_to_rect(const Rect& rect, std::optional<Align> align) {
  ctx_.set_scroll_target({rect, align});
}

void Ui::scroll_to_cursor(std::optional<Align> align) {
  Pos2 p = next_widget_position();
  // An empty rectangle marks the spot where the next widget would start, so calling this after the
  // last item targets the end of the contents.
  ctx_.set_scroll_target({Rect{p, p}, align});
}

}  // namespace quill::gui
