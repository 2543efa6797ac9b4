#pragma once
// The window's side of the seam to the threads behind it: repaints, addresses and picture
// textures go to the GUI shell, and the worker loop gets the program's hooks.
#include <functional>

#include "api/dispatcher.h"
#include "api/window_link.h"
#include "core/worker.h"
#include "gui/context.h"

namespace quill::ui {

// Repaints of `ctx`'s current viewport, from any thread.
std::function<void()> window_repaint(gui::Context ctx);
// The request threads' link to the window of `ctx`.
WindowLink window_link(gui::Context ctx);
// The worker loop's hooks of the program: the online client's dispatcher and the update install,
// both reporting to the window of `ctx`.
WorkerHooks program_worker_hooks(gui::Context ctx, RequestTiming timing = {});

}  // namespace quill::ui
