#pragma once
// A region of the screen that widgets are added to one after another, following a layout.
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "gui/context.h"
#include "gui/layout.h"
#include "gui/response.h"
#include "gui/widget_text.h"

namespace quill::gui {

template <class R>
struct InnerResponse {
  R inner;
  Response response;
};
template <>
struct InnerResponse<void> {
  Response response;
};

// Settings of a child Ui; unset values are taken from the parent.
struct UiBuilder {
  std::optional<std::uint64_t> id_salt_value;
  std::optional<Id> explicit_id;
  std::optional<Rect> max_rect_value;
  std::optional<Layout> layout_value;
  std::optional<LayerId> layer_value;
  std::optional<Rect> clip_value;
  bool disabled_value = false;

  UiBuilder& id(Id id) {
    explicit_id = id;
    return *this;
  }
  template <class T>
  UiBuilder& id_salt(const T& salt) {
    id_salt_value = Id::make(salt).value();
    return *this;
  }
  UiBuilder& max_rect(const Rect& r) {
    max_rect_value = r;
    return *this;
  }
  UiBuilder& layout(Layout l) {
    layout_value = l;
    return *this;
  }
  UiBuilder& layer(LayerId l) {
    layer_value = l;
    return *this;
  }
  // Further clipping (intersected with the parent's clip).
  UiBuilder& clip(const Rect& r) {
    clip_value = r;
    return *this;
  }
  UiBuilder& disabled(bool on = true) {
    disabled_value = on;
    return *this;
  }
};

class Ui {
 public:
  Ui(Context ctx, LayerId layer, Id id, const Rect& max_rect, const Rect& clip_rect,
     Layout layout = Layout::top_down());
  // A top-down Ui over the context's available rectangle, on the background layer.
  static Ui root(Context ctx);

  // ---- Identity ----
  Id id() const { return id_; }
  template <class T>
  Id make_persistent_id(const T& salt) const {
    return id_.with(salt);
  }
  // An id for a widget that names none: stable while the widgets before it stay the same.
  Id next_auto_id();
  Context& ctx() { return ctx_; }
  const Context& ctx() const { return ctx_; }
  LayerId layer_id() const { return layer_; }

  // ---- Style ----
  const Style& style() const { return *style_; }
  // This Ui's own copy (children inherit it).
  Style& style_mut();
  std::shared_ptr<const Style> style_ptr() const { return style_; }
  void set_style(std::shared_ptr<const Style> style) { style_ = std::move(style); }
  const Visuals& visuals() const { return style_->visuals; }
  Visuals& visuals_mut() { return style_mut().visuals; }
  const Spacing& spacing() const { return style_->spacing; }
  Spacing& spacing_mut() { return style_mut().spacing; }

  bool is_enabled() const { return enabled_; }
  // Widgets added from now on are greyed out and do not react.
  void disable() { enabled_ = false; }

  // ---- Painting ----
  // Paints on this Ui's layer inside its clip rectangle (faded when disabled).
  Painter painter() const;
  const Rect& clip_rect() const { return clip_rect_; }
  void set_clip_rect(const Rect& r) { clip_rect_ = r; }
  bool is_rect_visible(const Rect& r) const { return r.intersects(clip_rect_); }

  // ---- Layout ----
  const Layout& layout() const { return layout_; }
  const Rect& max_rect() const { return max_rect_; }
  // The bounding rectangle of everything added so far.
  const Rect& min_rect() const { return min_rect_; }
  // Where the next widget would start.
  Pos2 next_widget_position() const;
  Rect available_rect_before_wrap() const;
  Vec2 available_size() const { return available_rect_before_wrap().size(); }
  float available_width() const { return available_size().x; }
  float available_height() const { return available_size().y; }
  void set_min_width(float w);
  void set_min_height(float h);
  void set_max_width(float w);
  void expand_to_include_rect(const Rect& r) { min_rect_ = min_rect_.union_with(r); }
  // Empty room along the layout's direction (no item spacing added).
  void add_space(float amount);

  // ---- Allocation ----
  // Room of at least `desired` size placed by the layout (more when the layout justifies).
  Response allocate_response(Vec2 desired, Sense sense);
  // Room of exactly `size`, aligned in the space the layout gives.
  std::pair<Rect, Response> allocate_exact_size(Vec2 size, Sense sense);
  Rect allocate_space(Vec2 desired);
  // A given rectangle: registered, and the layout's cursor moved past it.
  Response allocate_rect(const Rect& rect, Sense sense);
  // Registers a rectangle without moving the cursor.
  Response interact(const Rect& rect, Id id, Sense sense);
  bool rect_contains_pointer(const Rect& rect) const;

  // ---- Children ----
  // A child that does not take room in this Ui.
  Ui new_child(const UiBuilder& builder);
  // A child placed in this Ui's layout; afterwards the room it used is allocated here.
  template <class F>
  auto scope_builder(const UiBuilder& builder, F&& add_contents)
      -> InnerResponse<std::invoke_result_t<F, Ui&>>;
  template <class F>
  auto scope(F&& f) {
    return scope_builder(UiBuilder{}, std::forward<F>(f));
  }
  template <class F>
  auto with_layout(Layout layout, F&& f) {
    return scope_builder(UiBuilder().layout(layout), std::forward<F>(f));
  }
  template <class F>
  auto vertical(F&& f) {
    return with_layout(Layout::top_down(), std::forward<F>(f));
  }
  // Top to bottom, each item centred horizontally.
  template <class F>
  auto vertical_centered(F&& f) {
    return with_layout(Layout::top_down(Align::Center), std::forward<F>(f));
  }
  template <class F>
  auto vertical_centered_justified(F&& f) {
    return with_layout(Layout::top_down_justified(Align::Center), std::forward<F>(f));
  }
  // A left-to-right row as high as an interactive widget (or its tallest item).
  template <class F>
  auto horizontal(F&& f) {
    return row_with_layout(Layout::left_to_right(Align::Center), std::forward<F>(f));
  }
  template <class F>
  auto right_to_left_row(F&& f) {
    return row_with_layout(Layout::right_to_left(Align::Center), std::forward<F>(f));
  }
  // A child over a given rectangle, allocated here afterwards.
  template <class F>
  auto allocate_ui_at_rect(const Rect& rect, F&& f) {
    return scope_builder(UiBuilder().max_rect(rect), std::forward<F>(f));
  }
  template <class F>
  auto add_enabled_ui(bool enabled, F&& f) {
    return scope_builder(UiBuilder().disabled(!enabled), std::forward<F>(f));
  }

  // ---- Widgets ----
  template <class W>
  Response add(W&& widget) {
    return std::forward<W>(widget).show(*this);
  }
  template <class W>
  Response add_enabled(bool enabled, W&& widget) {
    bool was = enabled_;
    if (!enabled) enabled_ = false;
    Response r = std::forward<W>(widget).show(*this);
    enabled_ = was;
    return r;
  }
  // The widget placed so that it fills the rectangle (its contents centred).
  template <class W>
  Response put(const Rect& rect, W&& widget) {
    Ui child = new_child(UiBuilder().max_rect(rect).layout(Layout::centered_and_justified()));
    Response r = std::forward<W>(widget).show(child);
    expand_to_include_rect(rect);
    return r;
  }
  Response label(WidgetText text);
  Response heading(std::string text);
  Response button(WidgetText text);
  Response text_edit_singleline(std::string& text);
  Response text_edit_multiline(std::string& text);
  Response separator();

  // ---- Scrolling ----
  // Asks the enclosing scroll area to bring the rectangle into view.
  void scroll_to_rect(const Rect& rect, std::optional<Align> align);
  void scroll_to_cursor(std::optional<Align> align);

 private:
  template <class F>
  auto row_with_layout(Layout layout, F&& f) {
    Rect frame = next_frame({available_width(), spacing().interact_size.y});
    return scope_builder(UiBuilder().layout(layout).max_rect(frame), std::forward<F>(f));
  }
  // The room the layout gives an item of the size, and the item's rectangle inside it.
  Rect next_frame(Vec2 size) const;
  Rect align_in_frame(const Rect& frame, Vec2 size) const;
  void advance_after(const Rect& frame, const Rect& widget_rect);

  Context ctx_;
  Id id_;
  LayerId layer_;
  std::shared_ptr<const Style> style_;
  Layout layout_;
  Rect max_rect_;
  Rect min_rect_;
  Rect clip_rect_;
  // Position of the next item along the main direction.
  float cursor_ = 0;
  std::uint64_t auto_id_counter_ = 0;
  bool enabled_ = true;
};

// Runs the contents in `child`, then `finish` (which gives the Response), and pairs the two.
template <class F, class Finish>
auto inner_response(Ui& child, F&& add_contents, Finish&& finish)
    -> InnerResponse<std::invoke_result_t<F, Ui&>> {
  using R = std::invoke_result_t<F, Ui&>;
  if constexpr (std::is_void_v<R>) {
    add_contents(child);
    return {finish()};
  } else {
    R inner = add_contents(child);
    Response r = finish();
    return {std::move(inner), std::move(r)};
  }
}

template <class F>
auto Ui::scope_builder(const UiBuilder& builder, F&& add_contents)
    -> InnerResponse<std::invoke_result_t<F, Ui&>> {
  UiBuilder b = builder;
  if (!b.max_rect_value) b.max_rect_value = available_rect_before_wrap();
  Ui child = new_child(b);
  auto finish = [&]() {
    Rect used = child.min_rect();
    advance_after(used, used);
    return ctx_.interact(clip_rect_, layer_, child.id(), used, Sense::hover(), enabled_);
  };
  return inner_response(child, std::forward<F>(add_contents), finish);
}

}  // namespace quill::gui
