#include "config/session_token.h"

namespace quill {

SessionTokenKeeper::SessionTokenKeeper(std::unique_ptr<platform::CredentialStore> store)
    : store_(std::move(store)) {}

std::string SessionTokenKeeper::load() {
  platform::StoreRead read = store_->read();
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
  if (known_ && *known_ == live_token) return;  // the store holds this already
  if (!live_token.empty()) {
    may_remove_ = true;  // from now on an empty token means this run signed out
    if (store_->write(live_token)) {
      known_ = live_token;
    } else {
      known_.reset();
    }
    return;
  }
  if (!may_remove_) return;
  if (store_->remove()) {
    known_ = std::string();
  } else {
    known_.reset();
  }
}

SessionTokenKeeper& default_token_keeper() {
  static SessionTokenKeeper keeper(std::make_unique<platform::SecretServiceStore>("quillbloom"));
  return keeper;
}

}  // namespace quill
