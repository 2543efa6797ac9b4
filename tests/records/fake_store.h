#pragma once
// A credential store whose answers a test sets: for failures the real service cannot be made
// to produce on demand (a read error while writes and removals still work).
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace quill::test {

struct FakeStoreState {
  std::optional<std::string> entry;
  bool read_fails = false;
  bool write_fails = false;
  int reads = 0, writes = 0, removes = 0;
};

class FakeStore final : public platform::CredentialStore {
 public:
  explicit FakeStore(FakeStoreState& s) : s_(s) {}
  platform::StoreRead read() override {
    ++s_.reads;
    if (s_.read_fails) return {platform::StoreStatus::Failed, {}};
    if (!s_.entry) return {platform::StoreStatus::NotFound, {}};
    return {platform::StoreStatus::Ok, *s_.entry};
  }
  bool write(const std::string& secret) override {
    ++s_.writes;
    if (s_.write_fails) return false;
    s_.entry = secret;
    return true;
  }
  bool remove() override {
    ++s_.removes;
    s_.entry.reset();
    return true;
  }

 private:
  FakeStoreState& s_;
};

}  // namespace quill::test
