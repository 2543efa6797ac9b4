#pragma once
// Keeps the session token out of config.json: it lives in the credential store.
#include <memory>
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace quill {

class SessionTokenKeeper {
 public:
  explicit SessionTokenKeeper(std::unique_ptr<platform::CredentialStore> store);

  // The stored token; empty when there is none or the store could not be read.
  std::string load();
  // Brings the store in line with the live token. An empty token removes the entry only when
  // that cannot destroy a session we merely failed to read: after a successful read, or once
  // this run has held a token of its own.
  void store(const std::string& live_token);

 private:
  std::unique_ptr<platform::CredentialStore> store_;
  bool may_remove_ = true;
  std::optional<std::string> known_;  // what the store holds, when we know it
};

// The process-wide keeper on the desktop's Secret Service.
SessionTokenKeeper& default_token_keeper();

}  // namespace quill
