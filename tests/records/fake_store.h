#pragma once
// A credential store whose answers a test sets: for failures the real service cannot be made
// to produce on demand (a read error while writes and removals still work, a service that
// takes a call and does not answer until the test says so).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/credential_store.h"

namespace quill::test {

// Writes and removals come from the keeper's store thread; the test reads the fields below once
// the keeper has settled, and uses the members that lock while a call may be under way.
struct FakeStoreState {
  std::optional<std::string> entry;
  bool read_fails = false;
  bool write_fails = false;
  int reads = 0, writes = 0, removes = 0;
  std::vector<std::string> calls;  // "write <token>" or "remove", in the order they began

  // While held, writes and removals wait inside the store until `release`, like a service that
  // holds its bus name but does not answer.
  void hold() {
    std::lock_guard lock(mutex);
    held = true;
  }
  void release() {
    std::lock_guard lock(mutex);
    held = false;
    changed.notify_all();
  }
  // Waits until `count` writes or removals have begun (a held one is then under way).
  void wait_for_calls(size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return calls.size() >= count; });
  }
  std::vector<std::string> calls_so_far() {
    std::lock_guard lock(mutex);
    return calls;
  }

  // The thread that made the state: the test's own, which saves the settings.
  const std::thread::id saving_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
};

class FakeStore final : public platform::CredentialStore {
 public:
  explicit FakeStore(FakeStoreState& s) : s_(s) {}
  platform::StoreRead read() override {
    std::lock_guard lock(s_.mutex);
    ++s_.reads;
    if (s_.read_fails) return {platform::StoreStatus::Failed, {}};
    if (!s_.entry) return {platform::StoreStatus::NotFound, {}};
    return {platform::StoreStatus::Ok, *s_.entry};
  }
  bool write(const std::string& secret) override {
    std::unique_lock lock = begin("write " + secret);
    ++s_.writes;
    if (s_.write_fails) return false;
    s_.entry = secret;
    return true;
  }
  bool remove() override {
    std::unique_lock lock = begin("remove");
    ++s_.removes;
    s_.entry.reset();
    return true;
  }

 private:
  std::unique_lock<std::mutex> begin(const std::string& call) {
    std::unique_lock lock(s_.mutex);
    s_.calls.push_back(call);
    s_.changed.notify_all();
    if (std::this_thread::get_id() == s_.saving_thread) {
      // Holding here would hang the test for good: report it instead.
      ADD_FAILURE() << "the credential store was called (" << call << ") on the saving thread";
    } else {
      s_.changed.wait(lock, [&] { return !s_.held; });
    }
    return lock;
  }

  FakeStoreState& s_;
};

}  // namespace quill::test
