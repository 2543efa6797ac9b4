#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/context.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "ui/app.h"

namespace quill::ui {
namespace {

// The app object starts the checker it is given, with its own state and context, except in
// capture mode, where it starts none.
TEST(AppUpdateChecker, StartedOnceUnlessCapturing) {
  for (const char* capture : {static_cast<const char*>(nullptr), "/tmp/quill-never-written.png"}) {
    SCOPED_TRACE(capture ? "capture" : "normal run");
    test::TempHome home;
    test::ScopedEnv env{"VANT_CAPTURE", capture};
    SharedState shared(new_app_state(Config{}, History{}, std::nullopt));
    gui::Context ctx;
    std::vector<std::pair<SharedState, gui::Context>> started;
    AppServices services;
    services.tray = false;
    services.worker = false;
    services.update_checker = [&](SharedState s, gui::Context c) { started.emplace_back(s, c); };

    const auto app = create_app(ctx, /*has_native_window=*/false, shared, services);

    if (capture) {
      EXPECT_TRUE(started.empty());
    } else {
      ASSERT_EQ(started.size(), 1u);
      EXPECT_TRUE(started[0].second == ctx);
      // The same shared state: what the checker stores, the app sees.
      started[0].first.lock()->config.update_notified = "0.7";
      EXPECT_EQ(shared.lock()->config.update_notified, "0.7");
    }
  }
}

}  // namespace
}  // namespace quill::ui
