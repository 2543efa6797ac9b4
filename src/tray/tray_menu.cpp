/*
 * Matches a menu id against the stored ones and runs that entry, locking the shared state just for
 * the entries that change or save it.
 */
#include "tray/tray_menu.h"

#include "core/timer.h"
#include "records/config.h"
#include "records/history.h"

namespace quill {

void on_tray_menu_event(const TrayHandler& handler, TrayMenuId id, Instant now) {
  const TrayMenuIds& ids = handler.ids;
  // Tested first because ids that were not set are 0 as well and would match.
  if (id == 0) {
    // A separator's id: no entry.
  } else if (id == ids.show) {
    if (handler.actions.show_window) handler.actions.show_window();
  } else if (id == ids.start_pause) {
    SharedState::Lock state = handler.shared.lock();
    toggle_running(*state, now);
  } else if (id == ids.skip_round) {
    SharedState::Lock state = handler.shared.lock();
    // Must come before advance_phase, since the test is about the round being skipped.
    if (state->phase == Phase::Focus) clear_goal(*state);
    advance_phase(*state, state->running, now);
  } else if (id == ids.quit) {
    SharedState::Lock state = handler.shared.lock();
    if (state->persist) {
      save_config(state->config);
      save_history(state->history);
    }
    if (handler.actions.exit_process) {
      handler.actions.exit_process(0);
    } else {
      end_process(0);
    }
    return;
  }
  if (handler.actions.request_repaint) handler.actions.request_repaint();
}

}  // namespace quill
