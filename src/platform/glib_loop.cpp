/*
 * Hands jobs to one background GLib loop, each boxed on the heap and wrapped in a one-shot idle
 * source.
 */
#include "platform/glib_loop.h"

#include <glib.h>

#include <utility>

#include "platform/threads.h"

namespace quill::platform {

namespace {

// The context made at first use; its thread runs it until the process ends.
GMainContext* loop_context() {
  static GMainContext* context = [] {
    GMainContext* made = g_main_context_new();
    spawn_detached([made] {
      // Pushed before the loop runs, so that GDBus calls made inside a job pick this context, not
      // the global default.
      g_main_context_push_thread_default(made);
      GMainLoop* loop = g_main_loop_new(made, FALSE);
      g_main_loop_run(loop);  // never quit
    });
    return made;
  }();
  return context;
}

}  // namespace

void post_to_glib_loop(std::function<void()> job) {
  auto* box = new std::function<void()>(std::move(job));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where busy D-Bus traffic could hold jobs back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, loop_context());
  // The attached context keeps its own reference, so the source lives until its job has run.
  g_source_unref(source);
}

}  // namespace quill::platform
