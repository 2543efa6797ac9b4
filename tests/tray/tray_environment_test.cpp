#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/tray.h"
#include "support/scoped_env.h"

namespace quill {
namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "(unset)" : value;
}

TEST(TrayEnvironment, KeepsGlAndTheAccessibilityBridgeOutUnlessTheUserSaidOtherwise) {
  struct Case {
    const char* name;
    const char* users;  // null: unset
    std::string expected;
  } cases[] = {
      {"GDK_GL", nullptr, "disable"}, {"GDK_GL", "always", "always"}, {"GDK_GL", "", ""},
      {"NO_AT_BRIDGE", nullptr, "1"}, {"NO_AT_BRIDGE", "0", "0"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv users(c.name, c.users);
    platform::prepare_tray_environment();
    EXPECT_EQ(env(c.name), c.expected) << c.name << "=" << (c.users ? c.users : "(unset)");
  }
}

}  // namespace
}  // namespace quill
