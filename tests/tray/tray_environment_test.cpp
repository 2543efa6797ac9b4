/*
 * Checks that preparing the tray's environment changes this process's variables without the change
 * showing in the environment built for child programs. Each case sets up the user's value, runs
 * the preparation, then compares both views.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/child_environment.h"
#include "platform/tray.h"
#include "support/scoped_env.h"

namespace quill {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  // Keeps an unset variable distinct from one set to the empty string, which the cases treat
  // differently.
  return value == nullptr ? "(unset)" : value;
}

// What a program started from here would see of `name`.
std::string child_env(const char* name) {
  platform::ChildEnvironment child;
  // The "=" stops a longer variable name that begins with `name` from matching.
  const std::string prefix = std::string(name) + "=";
  for (char* const* e = child.envp(); *e != nullptr; ++e) {
    if (std::string(*e).starts_with(prefix)) return std::string(*e).substr(prefix.size());
  }
  return "(unset)";
}

TEST(TrayEnvironment, GtkStartsLeanButTheUsersValuesWinAndChildrenSeeTheirs) {
  struct Case {
    const char* name;
    const char* users;  // null: unset
    std::string ours;
  } cases[] = {
      {"GDK_GL", nullptr, "disable"}, {"GDK_GL", "always", "always"}, {"GDK_GL", "", ""},
      {"NO_AT_BRIDGE", nullptr, "1"}, {"NO_AT_BRIDGE", "0", "0"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.name) + "=" + (c.users ? c.users : "(unset)");
    test::ScopedEnv users(c.name, c.users);
    test::ScopedEnv unrelated("QUILL_TEST_UNRELATED", "kept");
    platform::prepare_tray_environment();
    EXPECT_EQ(env(c.name), c.ours) << label;
    // With GDK_GL unset by the user, this process sees "disable" but a child must still see
    // "(unset)".
    EXPECT_EQ(child_env(c.name), c.users ? c.users : "(unset)") << label;
    EXPECT_EQ(child_env("QUILL_TEST_UNRELATED"), "kept") << label;
  }
}

}  // namespace
}  // namespace quill
