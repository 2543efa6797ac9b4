#include "core/spawn.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

namespace quill {
namespace {

TEST(SpawnDeathTest, RefusedThreadEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        // Every new thread asks for a stack the system cannot give.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, std::size_t{1} << 50);
        pthread_setattr_default_np(&attr);
        spawn_detached([] {});
      },
      "failed to spawn thread");
}

}  // namespace
}  // namespace quill
