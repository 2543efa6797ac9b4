/*
 * Flushes the C output streams first, since _Exit may not.
 */
#include "core/end_process.h"

#include <cstdio>
#include <cstdlib>

namespace quill {

void end_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quill
