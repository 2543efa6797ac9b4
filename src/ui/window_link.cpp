/*
 * Turns a GUI context into callbacks that own their copy of it, so they stay callable after the
 * function that built them has returned.
 */
#include "ui/window_link.h"

#include <memory>
#include <utility>

#include "gui/texture_store.h"
#include "update/install.h"

namespace quill::ui {

std::function<void()> window_repaint(gui::Context ctx) {
  return [ctx]() mutable { ctx.request_repaint(); };
}

WindowLink window_link(gui::Context ctx) {
  WindowLink link;
  link.repaint = window_repaint(ctx);
  link.open_address = [ctx](std::string address) mutable {
    ctx.open_url(gui::OpenUrl{std::move(address), /*new_tab=*/true});
  };
  link.register_texture = [ctx](std::string name, const gui::ColorImage& picture) mutable {
    gui::TextureHandle handle =
        ctx.load_texture(std::move(name), picture, gui::TextureOptions::linear());
    // The core's handle keeps the toolkit's alive; the texture goes when the last copy does.
    const std::uint64_t id = handle.id();
    // The id is read before this line because the move leaves `handle` without its texture.
    return TextureHandle{id, std::make_shared<gui::TextureHandle>(std::move(handle))};
  };
  return link;
}

WorkerHooks program_worker_hooks(gui::Context ctx, RequestTiming timing) {
  WorkerHooks hooks = online_worker_hooks(window_link(ctx), timing);
  // Added on top of the online client's hooks; the install runs on a detached thread, so this call
  // returns without waiting for the download.
  hooks.start_update_install = [repaint = window_repaint(ctx)](const SharedState& shared) {
    start_update_install(shared, repaint);
  };
  return hooks;
}

}  // namespace quill::ui
