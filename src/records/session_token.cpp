#include "records/session_token.h"

#include <utility>

#include "platform/threads.h"

namespace quill {

SessionTokenKeeper::SessionTokenKeeper(std::unique_ptr<platform::CredentialStore> store)
    : store_(std::move(store)) {}

SessionTokenKeeper::~SessionTokenKeeper() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

std::string SessionTokenKeeper::load() {
  platform::StoreRead read = store_->read();
  std::lock_guard lock(mutex_);
  switch (read.status) {
    case platform::StoreStatus::Ok:
      known_ = read.secret;
      return read.secret;
    case platform::StoreStatus::NotFound:
      known_ = std::string();
      return {};
    case platform::StoreStatus::Failed:
      // The entry may hold a good session we could not see: never remove it on that ground.
      may_remove_ = false;
      known_.reset();
      return {};
  }
  return {};
}

void SessionTokenKeeper::store(const std::string& live_token) {
  std::lock_guard lock(mutex_);
  // From now on an empty token means this run signed out, even when the store thread never
  // gets to write this token because a newer one replaced it.
  if (!live_token.empty()) may_remove_ = true;
  // Only when nothing is in flight does `known_` tell what the store will end up holding.
  if (!pending_ && !busy_ && known_ == live_token) return;
  pending_ = live_token;
  if (!thread_.joinable()) {
    thread_ = platform::spawn_owned([this] { run(); });
  }
  wake_.notify_one();
}

void SessionTokenKeeper::settle() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [&] { return !pending_ && !busy_; });
}

void SessionTokenKeeper::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || pending_; });
    if (stopping_) return;
    std::string token = std::move(*pending_);
    pending_.reset();
    const bool needs_call = known_ != token && (!token.empty() || may_remove_);
    if (needs_call) {
      busy_ = true;
      lock.unlock();
      const bool ok = token.empty() ? store_->remove() : store_->write(token);
      lock.lock();
      busy_ = false;
      if (ok) {
        known_ = std::move(token);
      } else {
        known_.reset();
      }
    }
    if (!pending_) settled_.notify_all();
  }
}

SessionTokenKeeper& default_token_keeper() {
  // Never destroyed: the process ends without running static destructors under its threads.
  static auto* keeper =
      new SessionTokenKeeper(std::make_unique<platform::SecretServiceStore>("quillbloom"));
  return *keeper;
}

}  // namespace quill
