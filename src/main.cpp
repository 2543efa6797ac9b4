// Quillbloom: start-up, then the window's event loop on the main thread.
#include <cstdio>

#include "capture/capture_config.h"
#include "core/end_process.h"
#include "core/notify.h"
#include "core/start_up.h"
#include "gui/shell.h"
#include "icon/embedded_icons.h"
#include "icon/png_decode.h"
#include "platform/audio_output.h"
#include "ui/app.h"

int main() {
  // Capture mode is the one run that may draw with no display: it only writes a picture, and
  // plays no sound.
  const bool capture = quill::capture_config_from_env().has_value();
  quill::SharedState shared = quill::start_up();

  quill::gui::NativeOptions options;
  options.title = "Quillbloom";
  options.inner_size = {360, 480};
  options.resizable = false;
  options.decorations = false;
  options.icon = quill::decode_embedded_png(quill::window_icon_png());
  options.allow_headless = capture;

  auto error = quill::gui::run_native(
      "Quillbloom", std::move(options), [shared, capture](quill::gui::CreationContext& cc) {
        // The window's video system is up: audio may start at the first sound. Without a
        // driver sounds are simply skipped.
        if (!capture) quill::platform::allow_audio(quill::kAppName);
        auto app = quill::ui::create_app(cc.ctx, cc.native_window != nullptr, shared);
        return std::make_unique<quill::ui::ShellApp>(std::move(app));
      });
  if (error) {
    std::fprintf(stderr, "Error: %s\n", error->c_str());
    quill::end_process(1);
  }
  // The worker, sound and tray threads run to the end of the process: end it here rather than
  // run the static destructors under their feet.
  quill::end_process(0);
}
