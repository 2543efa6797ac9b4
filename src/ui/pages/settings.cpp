#include "ui/pages/settings.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/sound.h"
#include "gui/galley.h"
#include "gui/layout.h"
#include "gui/painter.h"
#include "gui/sense.h"
#include "gui/widget_text.h"
#include "records/config.h"
#include "ui/kit/colors.h"
#include "ui/kit/widgets.h"

namespace quill::ui {
namespace {

void heading(gui::Ui& ui, std::string_view text, const Theme& theme) {
  ui.label(gui::RichText(std::string(text)).size(12.0f).color(to_color32(theme.text_dim)));
}

void value_pill(gui::Ui& ui, const Theme& theme, const std::string& text) {
  gui::Painter painter = ui.painter();
  const gui::Color32 ink = to_color32(theme.text);
  auto galley = painter.layout_no_wrap(text, gui::FontId::proportional(13.0f), ink);
  auto [pill, response] =
      ui.allocate_exact_size(galley->size() + gui::Vec2{14.0f, 6.0f}, gui::Sense::hover());
  (void)response;
  painter.rect_filled(pill, gui::CornerRadius::same(5), to_color32(theme.background));
  if (auto outline = style_ink(theme.style)) {
    painter.rect_stroke(pill, gui::CornerRadius::same(5), gui::Stroke(1.3f, *outline));
  }
  painter.galley(pill.center() - galley->size() * 0.5f, galley, ink);
}

// How long the volume keys must rest before the chime previews where they left it.
constexpr double kPreviewAfterKeys = 0.4;

// Volume keys waiting for the preview: when the last one came, and the last frame that drew the
// page.
struct PendingPreview {
  double keyed_at = 0;
  std::uint64_t frame = 0;
};

// Whether the volume preview sounds this frame: at once for a click or the end of a drag, and
// for keys once they have rested for a while (by the frame's clock), not on every step. Keys
// whose page was left before they rested preview nothing, then or on a later visit.
bool volume_preview_due(gui::Context& ctx, gui::Id id, const SliderChange& change) {
  const double now = ctx.time();
  const std::uint64_t frame = ctx.frame_nr();
  if (change.keyed) {
    ctx.data_insert(id, PendingPreview{now, frame});
    ctx.request_repaint_after(std::chrono::duration<double>(kPreviewAfterKeys));
    return false;
  }
  const std::optional<PendingPreview> stored = ctx.data_get<PendingPreview>(id);
  // Keys from before the page was last left count for nothing.
  const bool pending = stored && stored->frame + 1 == frame;
  if (change.committed || !pending) {
    if (stored) ctx.memory_mut([&](gui::Memory& m) { m.remove<PendingPreview>(id); });
    return change.committed;
  }
  const PendingPreview& keys = *stored;
  const double rested = now - keys.keyed_at;
  if (rested < kPreviewAfterKeys) {
    ctx.data_insert(id, PendingPreview{keys.keyed_at, frame});
    ctx.request_repaint_after(std::chrono::duration<double>(kPreviewAfterKeys - rested));
    return false;
  }
  ctx.memory_mut([&](gui::Memory& m) { m.remove<PendingPreview>(id); });
  return true;
}

}  // namespace

std::string setting_value_text(std::uint32_t value, bool minutes) {
  return minutes ? std::to_string(value) + ":00" : std::to_string(value);
}

std::uint32_t volume_percent(float volume) {
  const float v = std::round(volume * 100.0f);  // halves away from zero
  if (!(v > 0.0f)) return 0;                    // negatives and NaN
  if (v >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

void setting_slider_row(gui::Ui& ui, const Theme& theme, std::string_view title,
                        std::uint32_t& value, std::uint32_t maximum, bool minutes,
                        gui::Color32 color) {
  ui.vertical_centered([&](gui::Ui& column) {
    column.label(gui::RichText(std::string(title)).size(15.0f).color(to_color32(theme.text_dim)));
    value_pill(column, theme, setting_value_text(value, minutes));
  });
  // Page Up/Down move the minutes by five, the rounds by two.
  int_slider(ui, value, 1, maximum, color, theme, minutes ? 5 : 2);
  ui.add_space(4.0f);
}

void timer_settings_page(gui::Ui& ui, AppState& state, const Theme& theme) {
  Config& c = state.config;
  setting_slider_row(ui, theme, "Focus", c.focus_min, 90, true, to_color32(theme.focus));
  setting_slider_row(ui, theme, "Short Break", c.short_break_min, 30, true,
                     to_color32(theme.short_break));
  setting_slider_row(ui, theme, "Long Break", c.long_break_min, 60, true,
                     to_color32(theme.long_break));
  setting_slider_row(ui, theme, "Rounds", c.rounds, 12, false, to_color32(theme.muted));
  ui.vertical_centered([&](gui::Ui& column) {
    if (text_button(column, "Reset Defaults", theme, 15.0f).clicked) reset_durations(c);
  });
}

void options_page(gui::Ui& ui, AppState& state, const Theme& theme) {
  Config& c = state.config;
  switch_row(ui, "Always on Top", c.always_on_top, theme);
  switch_row(ui, "Auto-start Focus Timer", c.auto_start_focus, theme);
  switch_row(ui, "Auto-start Break Timer", c.auto_start_break, theme);

  ui.add_space(8.0f);
  heading(ui, "SOUND", theme);
  switch_row(ui, "Tick Sounds \u2013 Focus", c.tick_sound_focus, theme);
  switch_row(ui, "Tick Sounds \u2013 Break", c.tick_sound_break, theme);

  std::uint32_t percent = volume_percent(c.volume);
  ui.horizontal([&](gui::Ui& row) {
    row.label(gui::RichText("Volume").size(14.5f));
    row.with_layout(gui::Layout::right_to_left(), [&](gui::Ui& right) {
      right.label(gui::RichText(std::to_string(percent) + "%")
                      .size(12.0f)
                      .color(to_color32(theme.text_dim)));
    });
  });
  const SliderChange change = int_slider(ui, percent, 0, 100, to_color32(theme.accent), theme, 10);
  // Written back every frame, so a stored volume between two percentages snaps to one.
  c.volume = static_cast<float>(percent) / 100.0f;
  if (change.committed || change.keyed) c.muted = false;
  if (volume_preview_due(ui.ctx(), ui.id().with("volume-preview"), change)) {
    // A preview at the chosen volume, also when the knob did not move; none while dragging.
    play_sound(state, SoundKind::FocusComplete);
  }

  ui.add_space(8.0f);
  heading(ui, "DESKTOP NOTIFICATIONS", theme);
  switch_row(ui, "Focus Round End", c.notify_focus_end, theme);
  switch_row(ui, "Break Round End", c.notify_break_end, theme);

  ui.add_space(8.0f);
  heading(ui, "TRAY", theme);
  switch_row(ui, "Minimize to Tray", c.minimize_to_tray, theme);
  switch_row(ui, "Minimize to Tray on Close", c.close_to_tray, theme);
}

}  // namespace quill::ui
