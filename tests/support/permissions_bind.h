#pragma once
// File permissions that bind a test as they bind a user, also when the tests run as root.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quill::test {

// While it lives, the calling thread (only that one: capabilities are per thread) lacks the powers
// that let root pass over file permissions, so that a read-only folder stops it as it stops a
// user. For a user, who never had them, it changes nothing.
class PermissionsBind {
 public:
  PermissionsBind() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~PermissionsBind() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  PermissionsBind(const PermissionsBind&) = delete;
  PermissionsBind& operator=(const PermissionsBind&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace quill::test
