// Names the picture reader for the program's code in a test program, which does not live beside
// it; a reader named from outside (the environment) is left as it is.
#include <stdlib.h>

namespace {

[[maybe_unused]] const bool kNamed =
    ::setenv("QUILL_PICTURE_READER", QUILL_PICTURE_READER_PATH, 0) == 0;

}  // namespace
