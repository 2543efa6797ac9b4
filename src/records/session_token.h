#pragma once
// Keeps the session token out of config.json: it lives in the credential store.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/credential_store.h"

namespace quill {

// Settings are saved with the shared state locked, and a keyring that holds its bus name but
// does not answer would stall every save for the store's whole time-out. So the keeper only
// reads on the caller's thread (once, at start-up, when the token is needed); every write and
// removal runs on a store thread of its own, which starts at the first token given.
class SessionTokenKeeper {
 public:
  explicit SessionTokenKeeper(std::unique_ptr<platform::CredentialStore> store);
  // Lets a store call under way finish, drops any token still waiting and ends the thread.
  ~SessionTokenKeeper();
  SessionTokenKeeper(const SessionTokenKeeper&) = delete;
  SessionTokenKeeper& operator=(const SessionTokenKeeper&) = delete;

  // The stored token; empty when there is none or the store could not be read. Runs on the
  // caller's thread, bounded by the store's time-out; call it before the first `store`.
  std::string load();

  // Hands the live token to the store thread and returns at once. The store is brought in line
  // with the newest token given: tokens given while a call is under way replace each other, and
  // the last one is handled next. A token the store already holds is not written again. An
  // empty token removes the entry only when that cannot destroy a session we merely failed to
  // read: after a successful read, or once this run has held a token of its own.
  void store(const std::string& live_token);

  // Waits until every token given so far is handled; as long as the store's time-out per call.
  void settle();

 private:
  void run();

  std::unique_ptr<platform::CredentialStore> store_;
  std::mutex mutex_;
  std::condition_variable wake_;     // the store thread: a token to handle, or the end
  std::condition_variable settled_;  // settle(): nothing waits and no call is under way
  std::optional<std::string> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  bool may_remove_ = true;
  std::optional<std::string> known_;  // what the store holds, when we know it
  std::thread thread_;
};

// The process-wide keeper on the desktop's Secret Service. It lives as long as the process, so
// its store thread is never joined.
SessionTokenKeeper& default_token_keeper();

}  // namespace quill
