// The About page in the whole frame: the update banner for each update state, the two addresses
// it hands to the desktop, the icon texture and the shortcut key caps; and, once, the whole way
// from a click to the program that the desktop opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "core/program_info.h"
#include "gui/open_url.h"
#include "records/catalogue.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "ui/kit/colors.h"
#include "ui/pages/about.h"

namespace quill::ui {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The box of a drawn shape, for the kinds this page draws.
std::optional<gui::Rect> shape_rect(const gui::Shape& s) {
  if (const auto* t = s.as<gui::TextShape>()) return text_rect(*t);
  if (const auto* r = s.as<gui::RectShape>()) return r->rect;
  if (const auto* m = s.as<gui::MeshShape>(); m && !m->mesh->vertices.empty()) {
    gui::Rect box = gui::Rect::nothing();
    for (const auto& v : m->mesh->vertices) box = box.extended(v.pos);
    return box;
  }
  return std::nullopt;
}

struct AboutHarness : AppHarness {
  explicit AboutHarness(const std::string& theme = "Milk Foam") : AppHarness(with_theme(theme)) {
    app.page_open = true;
    app.page = Page::About;
  }
  static Config with_theme(const std::string& theme) {
    Config c;
    c.theme = theme;
    return c;
  }
  // Clicks the middle of the text, which must be shown.
  void click_text(const std::string& text) {
    const gui::TextShape* t = AppHarness::find_text(text);
    ASSERT_NE(t, nullptr) << text;
    click(text_rect(*t).center());
  }
  std::vector<std::string> opened() const {
    std::vector<std::string> urls;
    for (const auto& u : output.platform_output.open_urls) {
      EXPECT_TRUE(u.new_tab) << u.url;
      urls.push_back(u.url);
    }
    return urls;
  }
};

TEST(AboutPage, UpdateBannerSitsBetweenVersionAndDescription) {
  const Release release{"0.7.0", "https://quillbloom.app/releases/0.7.0", std::nullopt};
  struct Case {
    const char* name;
    UpdateState state;
    // What shows between the version and the description, top to bottom.
    std::vector<std::string> between;
    std::optional<std::string> error;
    std::optional<std::string> button;
  };
  const Case cases[] = {
      {"none", update::NoUpdate{}, {}, std::nullopt, std::nullopt},
      {"available",
       update::Available{release},
       {"Version 0.7.0 is available", "Update"},
       std::nullopt,
       "Update"},
      {"installing",
       update::Installing{release},
       {"Updating to 0.7.0\u2026"},
       std::nullopt,
       std::nullopt},
      {"failed",
       update::Failed{release, "The download broke off."},
       {"The update did not install", "The download broke off.", "Retry"},
       "The download broke off.",
       "Retry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AboutHarness h;
    const Theme theme = active_theme(h.app.saved_config);
    h.shared.lock()->update_state = c.state;
    h.frame();
    const gui::TextShape* version = h.find_text("Version 0.6.0");
    const gui::TextShape* description = nullptr;
    for (const auto& s : h.shapes) {
      const auto* t = s.as<gui::TextShape>();
      if (t && t->galley->text().starts_with("Quillbloom is a small focus timer")) description = t;
    }
    ASSERT_NE(version, nullptr);
    ASSERT_NE(description, nullptr);
    const float top = text_rect(*version).max.y, bottom = text_rect(*description).min.y;

    std::vector<std::string> texts;
    std::size_t others = 0;
    for (const auto& s : h.shapes) {
      const std::optional<gui::Rect> r = shape_rect(s);
      if (!r || r->min.y < top || r->max.y > bottom) continue;
      if (const auto* t = s.as<gui::TextShape>()) {
        texts.push_back(t->galley->text());
      } else {
        ++others;
      }
    }
    EXPECT_EQ(texts, c.between);
    EXPECT_EQ(others, c.button ? 1u : 0u);  // the button's frame and nothing else

    if (c.error) {
      EXPECT_EQ(text_colour(*h.find_text(*c.error)), to_color32(theme.focus));
    }
    if (!c.button) continue;
    const gui::Rect label = text_rect(*h.find_text(*c.button));
    const gui::RectShape* frame = nullptr;
    for (const auto& s : h.shapes) {
      const auto* r = s.as<gui::RectShape>();
      if (r && r->rect.contains(label.center())) frame = r;
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->fill, to_color32(theme.accent));
    // At least 120 x 30, give or take the float error of its place on the page.
    EXPECT_GE(frame->rect.width(), 120.0f - 1e-3f);
    EXPECT_GE(frame->rect.height(), 30.0f - 1e-3f);
    EXPECT_EQ(text_colour(*h.find_text(*c.button)), to_color32(theme.surface));

    EXPECT_FALSE(h.shared.lock()->install_requested);
    h.click_text(*c.button);
    EXPECT_TRUE(h.shared.lock()->install_requested);
  }
}

TEST(AboutPage, ButtonsHandTheDesktopTheDataFolderAndAMailToTheFeedbackAddress) {
  const std::string address(kFeedbackAddress);
  struct Case {
    std::string label;
    bool folder;  // else the mail
  };
  for (const Case& c : {Case{"Open Data Folder", true}, Case{address, false}}) {
    SCOPED_TRACE(c.label);
    AboutHarness h;
    h.frame();
    // A first run: nothing saved yet, so the data folder does not exist.
    ASSERT_FALSE(fs::exists(h.home.data()));
    h.click_text(c.label);
    const std::string expected =
        c.folder ? "file://" + h.home.home().string() + "/Library/Application%20Support/brenvik"
                 : "mailto:" + address + "?subject=Quillbloom%20feedback";
    EXPECT_EQ(h.opened(), std::vector<std::string>{expected});
    if (c.folder) {
      EXPECT_TRUE(fs::is_directory(h.home.data()));
    }
    // The next frame opens nothing more.
    h.frame();
    EXPECT_TRUE(h.opened().empty());
  }
}

// The opener decodes the address, so characters of the path that mean something in an address
// are percent-encoded; path characters stay as they are.
TEST(AboutPage, DataFolderAddressKeepsAPercentInTheHomeFolder) {
  test::TempHome outer;
  const fs::path home = outer.home() / "a%41 b#c?d\xC3\xBC~(x)";
  fs::create_directories(home);
  test::ScopedEnv env("HOME", home.string());
  EXPECT_EQ(data_folder_url(),
            "file://" + outer.home().string() +
                "/a%2541%20b%23c%3Fd%C3%BC~(x)/Library/Application%20Support/brenvik");
}

TEST(AboutPage, IconTextureIsMadeOnceAndDrawnAt72Points) {
  AboutHarness h;
  h.frame();
  ASSERT_TRUE(h.app.about_icon.has_value());
  const gui::TextureHandle icon = *h.app.about_icon;
  const std::optional<gui::TextureMeta> meta = h.ctx.textures()->meta(icon.id());
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->name, "app-icon");
  EXPECT_EQ(meta->size, gui::Vec2(256, 256));
  EXPECT_EQ(meta->options.minification, gui::TextureFilter::Linear);
  EXPECT_EQ(meta->options.magnification, gui::TextureFilter::Linear);
  EXPECT_EQ(meta->options.mipmap_mode, std::optional(gui::TextureFilter::Linear));

  const std::size_t textures = h.ctx.textures()->size();
  for (int i = 0; i < 3; ++i) {
    h.frame();
    ASSERT_TRUE(h.app.about_icon.has_value());
    EXPECT_EQ(*h.app.about_icon, icon);
    EXPECT_TRUE(h.output.textures_delta.set.empty());
  }
  EXPECT_EQ(h.ctx.textures()->size(), textures);

  std::vector<gui::Rect> drawn;
  for (const auto& s : h.shapes) {
    if (const auto* m = s.as<gui::MeshShape>(); m && m->mesh->texture_id == icon.id()) {
      drawn.push_back(*shape_rect(s));
    }
  }
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].size(), gui::Vec2(72, 72));
  EXPECT_NEAR(drawn[0].center().x, 180.0f, 0.5f);  // centred in the window
}

TEST(AboutPage, ShortcutKeyCapsCarryTheStyleInk) {
  struct Case {
    const char* theme;
    std::optional<gui::Color32> ink;
  };
  const Case cases[] = {{"Milk Foam", std::nullopt},
                        {"Sketch Light", std::nullopt},
                        {"Sunny Sketch", PENCIL_INK},
                        {"Editorial", EDITORIAL_INK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    AboutHarness h(c.theme);
    const Theme theme = active_theme(h.app.saved_config);
    h.frame();
    for (const char* action : {"Start or pause the timer", "Show, start, skip, quit"}) {
      ASSERT_NE(h.find_text(action), nullptr) << action;
      EXPECT_EQ(text_colour(*h.find_text(action)), to_color32(theme.text_dim));
    }
    for (const char* key : {"Space", "Tray menu"}) {
      const gui::TextShape* label = h.find_text(key);
      ASSERT_NE(label, nullptr) << key;
      const gui::RectShape* cap = nullptr;
      for (const auto& s : h.shapes) {
        const auto* r = s.as<gui::RectShape>();
        if (r && r->rect.contains(text_rect(*label).center())) cap = r;
      }
      ASSERT_NE(cap, nullptr) << key;
      EXPECT_EQ(cap->rect.size(), gui::Vec2(84, 20));
      EXPECT_EQ(cap->fill, mix_color(theme.surface, theme.muted, 0.25f));
      if (c.ink) {
        EXPECT_EQ(cap->stroke, gui::Stroke(1.3f, *c.ink));
      } else {
        EXPECT_TRUE(cap->stroke.is_empty());
      }
    }
  }
}

// Environment variables set for one test and put back afterwards.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// What the recording handler was asked to open, one call per file.
std::multiset<std::string> recorded_calls(const fs::path& dir) {
  std::multiset<std::string> calls;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::ifstream in(entry.path());
    calls.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return calls;
}

// The desktop's own opener (xdg-open), with a recording program registered as the handler of
// folders and of mailto addresses. xdg-open only looks for handlers when there is a display, so
// the test runs a private Xvfb.
TEST(AboutPageOpener, DesktopHandlerReceivesTheDataFolderAndTheMailAddress) {
  if (!test::on_path("Xvfb") || !test::on_path("xdg-open")) {
    GTEST_SKIP() << "needs Xvfb and xdg-open";
  }
  AboutHarness h;
  std::string display;
  test::Child xvfb = test::start_xvfb(display);
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";

  const fs::path root = h.home.home();
  const fs::path calls = root / "calls";
  fs::create_directories(calls);
  fs::create_directories(root / "xdg-data" / "applications");
  fs::create_directories(root / "xdg-config");
  const fs::path recorder = root / "record.sh";
  {
    std::ofstream s(recorder);
    // One file per call, written whole beside the folder and then moved in, so that the test
    // never reads half a call.
    const std::string pending = (root / "pending.$$").string();
    s << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << pending << "\" && mv \"" << pending << "\" \""
      << calls.string() << "/$$\"\n";
  }
  fs::permissions(recorder, fs::perms::owner_all);
  {
    std::ofstream d(root / "xdg-data" / "applications" / "quill-recorder.desktop");
    d << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
      << " %u\nMimeType=inode/directory;x-scheme-handler/mailto;\nNoDisplay=true\n";
  }
  {
    std::ofstream m(root / "xdg-config" / "mimeapps.list");
    m << "[Default Applications]\ninode/directory=quill-recorder.desktop\n"
         "x-scheme-handler/mailto=quill-recorder.desktop\n";
  }

  ScopedEnv env;
  env.set("DISPLAY", display);
  env.set("XDG_DATA_HOME", (root / "xdg-data").string());
  env.set("XDG_CONFIG_HOME", (root / "xdg-config").string());
  // A home folder whose path holds a percent sign and a space: the handler gets it as it is.
  const fs::path home = root / "a%41 b";
  fs::create_directories(home);
  env.set("HOME", home.string());
  // No desktop to defer to, and no web browser to fall back on: only the handler above.
  env.set("BROWSER", "false");
  for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                           "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
    env.set(name, std::nullopt);
  }

  h.frame();
  std::vector<std::string> urls;
  for (const std::string& label :
       {std::string("Open Data Folder"), std::string(kFeedbackAddress)}) {
    h.click_text(label);
    const std::vector<std::string> opened = h.opened();
    urls.insert(urls.end(), opened.begin(), opened.end());
  }
  ASSERT_EQ(urls.size(), 2u);
  // As the window shell hands them on.
  for (const std::string& url : urls) EXPECT_TRUE(gui::open_url_with_system(url)) << url;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (recorded_calls(calls).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // xdg-open hands a folder over as its path.
  const std::multiset<std::string> expected = {
      (home / "Library/Application Support/brenvik").string() + "\n",
      "mailto:" + std::string(kFeedbackAddress) + "?subject=Quillbloom%20feedback\n"};
  EXPECT_EQ(recorded_calls(calls), expected);
}

}  // namespace
}  // namespace quill::ui
