/*
 * Lays out, edits and paints a text field bound to a caller's std::string, one pass per frame. The
 * pass first measures the text as it stood, places the caret from the pointer against that layout,
 * then runs the frame's events through Editor, which changes the bound string in place. If
 * something changed, the text is laid out again before scrolling and painting, so the picture
 * matches the new text. Caret, scroll offset and blink time live in TextEditState under the
 * field's id and are written back once the offset is settled. Positions are character indices
 * throughout, which lets the text, its masked form and the galley share one numbering.
 */
#include "gui/widgets/text_edit.h"

#include <algorithm>
#include <cmath>

namespace quill::gui {
namespace {

// One bullet per character keeps the masked galley's indices equal to the text's, so carets and
// selections need no conversion. A bullet takes three bytes in UTF-8: four characters reserve 12.
std::string bullets(std::size_t n) {
  std::string s;
  s.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) s += "\u2022";
  return s;
}

// What typed or pasted text may put into the field: no control characters; a single-line
// field turns line breaks and tabs into spaces.
std::string filter_input(std::string_view in, bool multiline) {
  // Dropping the carriage return makes a pasted "a\r\nb" hold one line break: "a\nb" in a
  // multi-line field, "a b" in a single-line one.
  std::string out;
  for (char32_t c : utf8_to_u32(in)) {
    if (c == '\r') continue;
    // This test has to come before the control range below, which contains both line feed and tab
    // and would drop them.
    if (c == '\n' || c == '\t') {
      append_utf8(out, multiline ? c : U' ');
      continue;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
    append_utf8(out, c);
  }
  return out;
}

// Right edge of the last stored glyph, or the row's left edge when it has none. The last glyph is
// the rightmost in left-to-right text, and the caller handles rows with right-to-left glyphs
// before getting here.
float row_end_x(const Row& row) {
  if (row.glyphs.empty()) return row.rect.min.x;
  return row.glyphs.back().x + row.glyphs.back().advance;
}

// The editing operations on the bound text, in characters.
class Editor {
 public:
  // The program may have shortened the string since the cursor was stored, so both ends are
  // clamped: a stored {5, 2} on three characters becomes {3, 2}. The string is held by reference
  // and must outlive the Editor.
  Editor(std::string& text, CursorRange cursor, std::optional<std::size_t> limit, bool multiline)
      : text_(text), cursor_(cursor), limit_(limit), multiline_(multiline) {
    std::size_t n = char_count(text_);
    cursor_.primary = std::min(cursor_.primary, n);
    cursor_.secondary = std::min(cursor_.secondary, n);
  }

  CursorRange cursor() const { return cursor_; }
  bool changed() const { return changed_; }
  std::size_t len() const { return char_count(text_); }

  void delete_selection() {
    if (cursor_.is_empty()) return;
    erase_chars(text_, cursor_.min(), cursor_.max());
    cursor_ = CursorRange::at(cursor_.min());
    changed_ = true;
  }

  // Replaces the selection with the filtered text. Input that filters down to nothing returns
  // early and leaves the selection as it was.
  void insert(std::string_view raw) {
    std::string add = filter_input(raw, multiline_);
    if (add.empty()) return;
    std::size_t n_add = char_count(add);
    if (limit_) {
      // Selected characters are about to be replaced, so they don't count against the limit. With
      // limit 10, length 9 and 3 selected, 6 are kept and 4 fit; a paste of 6 is cut to its first
      // 4.
      std::size_t kept = len() - (cursor_.max() - cursor_.min());
      // The comparison guards the unsigned subtraction: a text the program made longer than the
      // limit gives room 0, not a huge number. The return that follows comes before the deletion,
      // so the selection survives.
      std::size_t room = *limit_ > kept ? *limit_ - kept : 0;
      if (room == 0) return;
      if (n_add > room) {
        add = first_chars(add, room);
        n_add = room;
      }
    }
    // Deleting first collapses the cursor to the start of the selection, which is where the new
    // text goes in.
    delete_selection();
    insert_at_char(text_, cursor_.primary, add);
    cursor_ = CursorRange::at(cursor_.primary + n_add);
    changed_ = true;
  }

  // Erases between the caret and an index on either side, and leaves the caret at the lower one:
  // from 5, Backspace passes 4 and ends at 4, Delete passes 6 and ends at 5. The selection is
  // ignored here, so callers delete one first.
  void erase_to(std::size_t to) {
    std::size_t from = cursor_.primary;
    if (to == from) return;
    erase_chars(text_, from, to);
    cursor_ = CursorRange::at(std::min(from, to));
    changed_ = true;
  }

  // Clamping here lets callers pass p + 1 at the end of the text. Extending leaves secondary in
  // place, so the selection grows or shrinks around where it began.
  void move_to(std::size_t c, bool extend) {
    c = std::min(c, len());
    cursor_.primary = c;
    if (!extend) cursor_.secondary = c;
  }

  void select_all() { cursor_ = {len(), 0}; }
  std::string selected() const { return char_slice(text_, cursor_.min(), cursor_.max()); }
  const std::string& text() const { return text_; }

 private:
  std::string& text_;
  CursorRange cursor_;
  std::optional<std::size_t> limit_;
  bool multiline_;
  bool changed_ = false;
};

}  // namespace

TextEditOutput TextEdit::show_with_output(Ui& ui) && {
  Context ctx = ui.ctx();
  const Style& style = ui.style();
  const Visuals& visuals = style.visuals;
  std::string& text = *text_;
  // Focus and the stored state are looked up by this id, so it must stay the same from frame to
  // frame. An explicit id wins over a salt, and a salt over the automatic id.
  const Id id = id_ ? *id_ : id_salt_ ? ui.make_persistent_id(*id_salt_) : ui.next_auto_id();
  const FontId font = font_.value_or(style.font(TextStyle::Body));
  auto fonts = ctx.fonts();
  const float row_height = fonts->row_height(font);
  const Margin margin = margin_.value_or(Margin::symmetric(4, 2));
  const Color32 color = text_color_.value_or(
      visuals.override_text_color.value_or(visuals.widgets.inactive.text_color()));

  float width = desired_width_.value_or(style.spacing.text_edit_width);
  float room = ui.available_width();
  if (std::isfinite(room)) width = std::min(width, room);
  // Still infinite here means that neither the wish nor the room is bounded, so the style's width
  // steps in. An infinite wish in a room of 300 has already become 300.
  if (!std::isfinite(width)) width = style.spacing.text_edit_width;
  const float inner_width = std::max(width - margin.left - margin.right, 0.0f);

  auto layout = [&](const std::string& t) {
    LayoutJob job;
    TextFormat format = TextFormat::simple(font, color);
    format.as_written = true;  // what the user typed, character for character
    job.append(password_ ? bullets(char_count(t)) : t, 0, format);
    // A single-line text is not wrapped; when too wide it scrolls by state.offset instead.
    if (multiline_) job.wrap.max_width = inner_width;
    job.halign = halign_;
    return fonts->layout_job(job);
  };
  auto galley = layout(text);

  // The height comes from the text before this frame's keys, so a line typed now makes the field
  // taller in the next frame.
  float text_height = std::max(galley->size().y, row_height * static_cast<float>(desired_rows_));
  Rect rect = ui.allocate_space({width, text_height + margin.top + margin.bottom});
  Response response = ui.interact(rect, id, interactive_ ? Sense::text_field() : Sense::hover());
  const Rect inner = shrink_by(response.rect, margin);

  TextEditState state = ctx.data_get<TextEditState>(id).value_or(TextEditState{});
  auto galley_pos = [&](const Galley& g, float offset) -> Pos2 {
    float w = g.size().x;
    float x;
    // Overflowing single-line text ignores the alignment and follows the scroll: with the inner
    // edge at 10 and an offset of 30 it starts at -20.
    if (!multiline_ && w > inner.width()) {
      x = inner.min.x - offset;
    } else if (halign_ == Align::Center) {
      x = inner.center().x - w * 0.5f;
    } else if (halign_ == Align::Max) {
      x = inner.max.x - w;
    } else {
      x = inner.min.x;
    }
    float y = multiline_ ? inner.min.y : inner.center().y - std::max(g.size().y, row_height) * 0.5f;
    return {x, y};
  };
  // Uses the offset stored by the last frame, so a press is matched against the text where the
  // user saw it. The position is worked out again after editing and scrolling.
  Pos2 pos = galley_pos(*galley, state.offset);
  const double now = ctx.time();

  bool focused = ctx.focused() == id;
  if (interactive_) {
    if (response.hovered) ctx.set_cursor_icon(CursorIcon::Text);
    auto pointer = ctx.pointer_interact_pos();
    // any_pressed limits this to the frame of a press; while the button is held, the drag branch
    // below moves the caret instead.
    bool pressed_now = response.is_pointer_button_down_on &&
                       ctx.input([](const InputState& in) { return in.pointer.any_pressed(); });
    if (pressed_now && pointer) {
      ctx.request_focus(id);
      // The flag was read before the request, so it is set by hand; keys arriving in the same
      // frame then reach the editing step.
      focused = true;
      std::size_t c = galley_char_at(*galley, *pointer - pos);
      bool shift = ctx.input([](const InputState& in) { return in.modifiers.shift; });
      // Shift moves the caret end alone and keeps secondary, extending the selection to the press.
      // With no stored cursor there is nothing to extend.
      if (shift && state.cursor) {
        state.cursor->primary = c;
      } else {
        state.cursor = CursorRange::at(c);
      }
      state.last_change_time = now;
    } else if (response.dragged && pointer && state.cursor && focused) {
      state.cursor->primary = galley_char_at(*galley, *pointer - pos);
    }
    if (response.double_clicked && state.cursor && !password_) {
      std::size_t c = state.cursor->primary;
      // The caret end goes after the word and the other end before it. Masked fields are left out,
      // since this would show where the words lie.
      state.cursor = CursorRange{next_word_boundary(text, c), previous_word_boundary(text, c)};
    }
  }

  // The keyboard arriving by Tab or from the program puts the caret at the end, as for a field
  // never focused; a press has just placed it.
  const bool pressed_here =
      response.is_pointer_button_down_on &&
      ctx.input([](const InputState& in) { return in.pointer.any_pressed(); });
  if (focused && !pressed_here && ctx.memory([&](const Memory& m) { return m.gained_focus(id); })) {
    // An empty cursor becomes the end of the text where the Editor is built below: {5, 5} for five
    // characters.
    state.cursor.reset();
  }

  // A press elsewhere in this frame took the keyboard as the frame began, yet the keys typed
  // before that press were still the field's.
  const bool let_go_by_press = !focused && ctx.memory([&](const Memory& m) {
    return m.lost_focus(id);
  }) && ctx.input([](const InputState& in) { return in.pointer.any_pressed(); });

  bool changed = false;
  bool submitted = false;
  if ((focused || let_go_by_press) && interactive_ && response.enabled) {
    Editor ed(text, state.cursor.value_or(CursorRange::at(char_count(text))), char_limit_,
              multiline_);
    // Copied out, so the loop can call back into the context without being inside the input
    // callback.
    auto events = ctx.input([](const InputState& in) { return in.events; });
    bool stale = false;  // the galley no longer matches the text
    // Lays out again just when a key needs rows after an edit, so a burst of typing costs no
    // layout per character. Keys that look at rows must go through this, or they would use indices
    // of the old text.
    auto current = [&]() -> const Galley& {
      if (stale) {
        galley = layout(text);
        stale = false;
      }
      return *galley;
    };
    // Pressed into this frame: what was typed before the press was the previous holder's.
    std::size_t first = 0;
    if (pressed_here &&
        !ctx.memory([&](const Memory& m) { return m.focus.focused_at_pass_start == id; })) {
      // Searches backwards for the last press. With events text "a", press, text "b", first
      // becomes 2 and just "b" goes in.
      for (std::size_t i = events.size(); i-- > 0;) {
        const auto* press = std::get_if<event::PointerButton>(&events[i]);
        if (press && press->pressed) {
          first = i + 1;
          break;
        }
      }
    }
    for (std::size_t i = first; i < events.size(); ++i) {
      const Event& e = events[i];
      if (let_go_by_press) {
        const auto* press = std::get_if<event::PointerButton>(&e);
        const auto* k = std::get_if<event::Key>(&e);
        // The opposite cut to the one above: for text "a", press, text "b", the field takes "a"
        // and stops at the press.
        if ((press && press->pressed) || (k && k->pressed && k->key == Key::Escape)) break;
      }
      if (auto* t = std::get_if<event::Text>(&e)) {
        ed.insert(t->text);
      } else if (auto* p = std::get_if<event::Paste>(&e)) {
        ed.insert(p->text);
      } else if (std::holds_alternative<event::Copy>(e)) {
        if (!ed.cursor().is_empty() && !password_) ctx.copy_text(ed.selected());
      } else if (std::holds_alternative<event::Cut>(e)) {
        // A masked field neither copies nor deletes on Cut, so no text is lost without reaching
        // the clipboard.
        if (!ed.cursor().is_empty() && !password_) {
          ctx.copy_text(ed.selected());
          ed.delete_selection();
        }
      } else if (auto* k = std::get_if<event::Key>(&e); k && k->pressed) {
        const bool shift = k->modifiers.shift;
        const bool word = k->modifiers.ctrl || k->modifiers.command;
        const CursorRange cur = ed.cursor();
        std::size_t p = cur.primary;
        switch (k->key) {
          case Key::Enter:
            if (multiline_) {
              ed.insert("\n");
            } else {
              // Enter submits a single-line field; the keyboard stays, so Tab goes on from here.
              submitted = true;
            }
            break;
          case Key::Backspace:
            if (!cur.is_empty()) {
              ed.delete_selection();
            } else if (p > 0) {
              // p is above 0 here, so p - 1 cannot wrap around.
              ed.erase_to(word ? previous_word_boundary(text, p) : p - 1);
            }
            break;
          case Key::Delete:
            if (!cur.is_empty()) {
              ed.delete_selection();
            } else if (p < ed.len()) {
              ed.erase_to(word ? next_word_boundary(text, p) : p + 1);
            }
            break;
          case Key::ArrowLeft:
            // A plain arrow collapses a selection to its edge instead of stepping: with 2 to 5
            // selected, Left goes to 2 and Right to 5. With the word modifier the move starts from
            // the caret.
            if (!shift && !cur.is_empty() && !word) {
              ed.move_to(cur.min(), false);
            } else {
              ed.move_to(word ? previous_word_boundary(text, p) : (p > 0 ? p - 1 : 0), shift);
            }
            break;
          case Key::ArrowRight:
            if (!shift && !cur.is_empty() && !word) {
              ed.move_to(cur.max(), false);
            } else {
              ed.move_to(word ? next_word_boundary(text, p) : p + 1, shift);
            }
            break;
          case Key::Home:
            // In a multi-line field Home and End work on the row as shown, wrapped rows included;
            // with the word modifier they go to the ends of the whole text.
            if (multiline_ && !word) {
              const Galley& g = current();
              ed.move_to(galley_row_start(g, galley_cursor(g, p).row), shift);
            } else {
              ed.move_to(0, shift);
            }
            break;
          case Key::End:
            if (multiline_ && !word) {
              const Galley& g = current();
              ed.move_to(galley_row_end(g, galley_cursor(g, p).row), shift);
            } else {
              ed.move_to(ed.len(), shift);
            }
            break;
          case Key::ArrowUp:
          case Key::ArrowDown:
            if (multiline_) {
              const Galley& g = current();
              // Up and Down aim for the caret's present x on the neighbouring row. From the first
              // row Up goes to the start of the text, and from the last row Down goes to its end.
              GalleyCursor gc = galley_cursor(g, p);
              bool up = k->key == Key::ArrowUp;
              if (up && gc.row == 0) {
                ed.move_to(0, shift);
              } else if (!up && gc.row + 1 >= g.rows.size()) {
                ed.move_to(ed.len(), shift);
              } else {
                ed.move_to(galley_char_on_row(g, up ? gc.row - 1 : gc.row + 1, gc.x), shift);
              }
            }
            break;
          case Key::A:
            if (word) ed.select_all();
            break;
          default:
            break;
        }
      }
      if (ed.changed()) stale = true;
    }
    // An empty stored cursor counts as different, so the blink also restarts when the field first
    // gets a caret.
    if (ed.cursor() != state.cursor) state.last_change_time = now;
    state.cursor = ed.cursor();
    changed = ed.changed();
  }
  if (changed) {
    // Needed even if current() has laid out during the loop, because later events may have edited
    // the text since.
    galley = layout(text);
    response.changed = true;
  }

  // A single-line text wider than the field scrolls to keep the caret in view.
  if (!multiline_ && galley->size().x > inner.width()) {
    if (focused && state.cursor) {
      float cx = galley_cursor(*galley, state.cursor->primary).x;
      // Scrolls by the least that shows the caret: in a field 100 wide, a caret at 130 moves the
      // offset from 0 to 30, and a caret at 20 then brings it back to 20.
      if (cx - state.offset > inner.width()) state.offset = cx - inner.width();
      if (cx < state.offset) state.offset = cx;
    }
    // After a deletion the old offset may lie past the shorter text; the clamp keeps its end at
    // the field's right edge. The upper bound is positive because this branch requires text wider
    // than the field.
    state.offset = std::clamp(state.offset, 0.0f, galley->size().x - inner.width());
    // Let go, the field shows where its text starts: the right end of right-to-left text.
    if (!focused) {
      const bool right_to_left = !galley->rows.empty() && galley->rows.front().right_to_left;
      state.offset = right_to_left ? galley->size().x - inner.width() : 0.0f;
    }
  } else {
    state.offset = 0;
  }
  pos = galley_pos(*galley, state.offset);
  ctx.data_insert(id, state);

  // Keyboard activation is for buttons; a field is clicked only by the pointer.
  if (response.clicked) {
    response.clicked = ctx.input([](const InputState& in) { return in.pointer.any_released(); });
  }
  response.has_focus = ctx.focused() == id;
  response.lost_focus = ctx.memory([&](const Memory& m) { return m.lost_focus(id); });
  response.gained_focus = ctx.memory([&](const Memory& m) { return m.gained_focus(id); });

  if (ui.is_rect_visible(response.rect)) {
    Painter painter = ui.painter();
    if (frame_) {
      Stroke outline = !interactive_        ? visuals.widgets.noninteractive.bg_stroke
                       : response.has_focus ? visuals.selection.stroke
                       : response.hovered   ? visuals.widgets.hovered.bg_stroke
                                            : visuals.widgets.inactive.bg_stroke;
      painter.rect(response.rect, visuals.widgets.inactive.corner_radius, visuals.extreme_bg_color,
                   outline, StrokeKind::Inside);
    }
    // The text stays inside the margins; the caret at either end still shows whole.
    Painter text_painter = painter.with_clip_rect(
        multiline_ ? response.rect
                   : Rect{{inner.min.x - visuals.text_cursor.stroke.width, response.rect.min.y},
                          {inner.max.x + visuals.text_cursor.stroke.width, response.rect.max.y}}
                         .intersect(response.rect));
    // In a centred field the caret of an empty text would stand in the middle of the hint's
    // words: the hint gives way while the field holds the keyboard, and the caret alone shows
    // where typing starts. A left-aligned hint starts at the caret and stays.
    const bool caret_in_hint = response.has_focus && interactive_ && halign_ != Align::Min;
    if (text.empty() && hint_ && !caret_in_hint) {
      auto hint = hint_->into_galley(ui, multiline_, inner_width, TextStyle::Body, font);
      text_painter.galley(galley_pos(*hint, 0), hint, visuals.weak_text_color());
    }
    // Painted before the text, so the glyphs stand on top of the highlight.
    if (response.has_focus && state.cursor && !state.cursor->is_empty()) {
      GalleyCursor a = galley_cursor(*galley, state.cursor->min());
      GalleyCursor b = galley_cursor(*galley, state.cursor->max());
      auto fill = [&](const Row& row, float x0, float x1) {
        text_painter.rect_filled(
            Rect{{pos.x + x0, pos.y + row.rect.min.y}, {pos.x + x1, pos.y + row.rect.max.y}}, {},
            visuals.selection.bg_fill);
      };
      for (std::size_t r = a.row; r <= b.row && r < galley->rows.size(); ++r) {
        const Row& row = galley->rows[r];
        if (std::any_of(row.glyphs.begin(), row.glyphs.end(),
                        [](const Glyph& g) { return g.right_to_left(); })) {
          // Where directions mix, the selected characters need not show side by side.
          for (auto [x0, x1] :
               galley_spans_on_row(*galley, r, state.cursor->min(), state.cursor->max())) {
            fill(row, x0, x1);
          }
          continue;
        }
        // The first row starts at the selection's start, the last stops at its end, and rows
        // between are filled whole.
        float x0 = r == a.row ? a.x : row.rect.min.x;
        // The small tail stands for a selected line feed. Without it an empty line inside the
        // selection would have no width and be skipped below.
        float x1 =
            r == b.row ? b.x : row_end_x(row) + (row.ends_with_newline ? font.size * 0.3f : 0);
        if (x1 <= x0) continue;
        fill(row, x0, x1);
      }
    }
    text_painter.galley(pos, galley, color);
    if (response.has_focus && interactive_ && response.enabled) {
      bool visible = true;
      const TextCursorStyle& caret = visuals.text_cursor;
      if (caret.blink) {
        double period = caret.on_duration + caret.off_duration;
        // With 0.5 on and 0.5 off, 0.7 after the last change the phase is 0.7: the caret is hidden
        // and the next repaint is due in 0.3. Asking for just that moment lets an idle field blink
        // without constant redrawing.
        double phase = std::fmod(std::max(now - state.last_change_time, 0.0), period);
        visible = phase < caret.on_duration;
        double next = visible ? caret.on_duration - phase : period - phase;
        ctx.request_repaint_after(std::chrono::duration<double>(next));
      }
      if (visible) {
        GalleyCursor c = galley_cursor(*galley, state.cursor ? state.cursor->primary : 0);
        float x = pos.x + c.x;
        text_painter.line_segment({x, pos.y + c.top}, {x, pos.y + c.bottom}, caret.stroke);
      }
    }
  }

  return {response, galley, pos, state.cursor, submitted};
}

}  // namespace quill::gui
