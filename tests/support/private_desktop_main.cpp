// The main of the test programs that save settings through the process-wide session-token
// keeper, whose entry lives in the desktop's real keyring: outside the private desktop every case
// is skipped at once (status 77, as the end-to-end scripts do).
#include <gtest/gtest.h>

#include <cstdio>

#include "support/private_desktop.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the cases, as the build does, runs none of them.
  if (!quill::test::inside_private_desktop() && !GTEST_FLAG_GET(list_tests)) {
    std::printf("%s\n", quill::test::kNeedsPrivateDesktop);
    return 77;
  }
  return RUN_ALL_TESTS();
}
