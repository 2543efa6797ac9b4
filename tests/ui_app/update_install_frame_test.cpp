// The update banner of the About page and of the timer screen through a whole install that
// fails: the click, the worker loop's hand-off, the real install thread against the stand-in
// server, and the frames before and after.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "app_harness.h"
#include "core/worker.h"
#include "support/repaint_counter.h"
#include "support/test_server.h"
#include "ui/window_link.h"
#include "update/install.h"

namespace quill::ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kZipPath = "/downloads/Quillbloom-linux-x86_64.zip";
constexpr const char* kFailure = "Download failed: the server returned HTTP 404";

TEST(UpdateInstallFrames, BannerShowsTheInstallAndThenTheRetryWithItsMessage) {
  for (const bool about : {true, false}) {
    SCOPED_TRACE(about ? "About page" : "timer screen");
    AppHarness h;
    if (about) {
      h.app.page_open = true;
      h.app.page = Page::About;
    }
    quill::test::TestServer server;
    // Slow enough that the frame after the hand-off sees the install under way.
    server.script("GET", kZipPath, quill::test::ScriptedReply::of(404).after(300ms));
    const Release offer{"0.7.0", "https://quillbloom.app/releases/0.7.0",
                        server.base_url() + kZipPath};
    h.shared.lock()->update_state = update::Available{offer};

    InstallOptions options = default_install_options();
    options.temp_folder = h.home.home() / "tmp";
    options.executable = [exe = h.home.home() / "Quillbloom.app/Contents/MacOS/quillbloom"] {
      return std::variant<fs::path, std::string>(exe);
    };
    options.start = [](const std::vector<std::string>&) {
      return Status::failure("not in this test");
    };
    options.exit_process = [] {};
    const quill::test::RepaintCounter repaints(h.ctx);

    h.frame();
    const gui::Rect button = h.text_box("Update");
    h.click(button.center());

    WorkerTake take = worker_tick(*h.shared.lock(), h.now, test_today());
    ASSERT_TRUE(take.install_requested);
    WorkerHooks hooks = offline_worker_hooks([] {});
    hooks.start_update_install = [&](const SharedState& shared) {
      start_update_install(shared, window_repaint(h.ctx), options);
    };
    const int repaints_before = repaints.count();
    worker_hand_off(h.shared, std::move(take), hooks);

    h.frame();
    EXPECT_TRUE(h.shows_text("Updating to 0.7.0\u2026"));
    EXPECT_FALSE(h.shows_text("Update"));
    EXPECT_FALSE(h.shows_text("Retry"));

    // The install asks for one repaint as it starts and one when it has failed.
    ASSERT_TRUE(repaints.wait_for(repaints_before + 2, 20s));
    ASSERT_TRUE(std::holds_alternative<update::Failed>(h.shared.lock()->update_state));
    h.frame();
    EXPECT_FALSE(h.shows_text("Updating to 0.7.0\u2026"));
    EXPECT_TRUE(h.shows_text("Retry"));
    if (about) {
      EXPECT_TRUE(h.shows_text(kFailure));
    } else {
      // The timer screen keeps the message for the button's hover text.
      EXPECT_FALSE(h.shows_text(kFailure));
      h.frame({gui::event::PointerMoved{h.text_box("Retry").center()}});
      for (int i = 0; i < 7; ++i) h.frame();
      EXPECT_TRUE(h.shows_text(kFailure));
    }
    // The failed install's work folder is gone: nothing is left in its temporary folder.
    EXPECT_TRUE(!fs::exists(options.temp_folder) || fs::is_empty(options.temp_folder));
  }
}

}  // namespace
}  // namespace quill::ui
