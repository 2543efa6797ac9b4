#pragma once
// What a child that reads untrusted data does first: from then on it may only compute, allocate
// memory and use the descriptors it already holds. Any other system call (opening a file, making
// a socket, starting a process) kills it on the spot.
#include "platform/status.h"

namespace quill::platform {

// Also ends the calling process with its parent. Done, or why the filter could not be loaded (the
// caller must then not go on).
Status confine_to_computing();

// Makes the filter ahead, in a process that forks children which then confine themselves: each
// then only loads it (making it takes a millisecond or two).
Status prepare_computing_filter();

}  // namespace quill::platform
