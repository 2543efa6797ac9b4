// The profile picture dialog as the Account page runs it: a fake `zenity` first on PATH stands
// in for the user's answer and records how it was asked. No thread of the program runs here, so
// the environment can change between cases.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_harness.h"
#include "platform/file_dialog.h"
#include "support/scoped_env.h"

namespace quill::ui {
namespace {

using namespace testing;
using test::ScopedEnv;
namespace fs = std::filesystem;

enum class Dialog { Chooses, Cancels, Missing };

struct Case {
  const char* name;
  Dialog dialog;
  bool display;
  bool click_avatar;  // else the button under it
  bool expect_upload;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AccountPicture, OnlyAChosenFileQueuesAnUpload) {
  const std::vector<Case> cases{
      {"chosen from the button", Dialog::Chooses, true, false, true},
      {"chosen from the avatar", Dialog::Chooses, true, true, true},
      {"cancelled", Dialog::Cancels, true, false, false},
      {"no zenity", Dialog::Missing, true, false, false},
      {"no display", Dialog::Chooses, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    const fs::path bin = h.home.home() / "bin";
    const fs::path args = h.home.home() / "zenity-args";
    const fs::path picture = h.home.home() / "my picture.png";
    fs::create_directories(bin);
    if (c.dialog != Dialog::Missing) {
      std::ofstream script(bin / "zenity");
      script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args.string()
             << "'\n";
      if (c.dialog == Dialog::Chooses) {
        script << "printf '%s\\n' '" << picture.string() << "'\nexit 0\n";
      } else {
        script << "printf '/tmp/x\\n'; exit 1\n";
      }
      script.close();
      fs::permissions(bin / "zenity", fs::perms::owner_all);
    }
    ScopedEnv path("PATH", bin.string());
    ScopedEnv display("DISPLAY", c.display ? ":77" : "");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    {
      auto state = h.shared.lock();
      state->config.account.token = "token";
      state->config.account.display_name = "Ada";
    }
    h.app.account_form.account_refreshed = true;
    h.app.page_open = true;
    h.app.page = Page::Account;
    h.frame();
    ASSERT_TRUE(h.shows_text("Add a Picture"));
    h.shared.lock()->request_queue.clear();

    if (c.click_avatar) {
      // The 76-point disc centred in the 84-point row at the page's top.
      h.click({180, 40 + 12 + 42});
    } else {
      h.click(h.text_box("Add a Picture").center());
    }
    const std::deque<ApiRequest> queue = h.shared.lock()->request_queue;
    if (c.expect_upload) {
      EXPECT_EQ(queue, std::deque<ApiRequest>{request::UploadAvatar{picture}});
    } else {
      EXPECT_TRUE(queue.empty());
    }
    if (c.dialog != Dialog::Missing) {
      // Without a display the dialog is not tried at all.
      ASSERT_EQ(fs::exists(args), c.display);
      if (c.display) {
        EXPECT_EQ(read_file(args),
                  "--file-selection\n--modal\n--title=Choose a profile picture\n"
                  "--file-filter=Images | *.png *.jpg *.jpeg *.webp *.PNG *.JPG\n");
      }
    }
  }
}

}  // namespace
}  // namespace quill::ui
