#pragma once
// The program's one secret entry in the desktop's credential store (Secret Service).
// Every call is bounded in time: an absent, locked or hung service never blocks the caller
// for longer than the time-out.
#include <chrono>
#include <optional>
#include <string>

namespace quill::platform {

enum class StoreStatus { Ok, NotFound, Failed };

struct StoreRead {
  StoreStatus status = StoreStatus::Failed;
  std::string secret;  // when Ok
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual StoreRead read() = 0;
  virtual bool write(const std::string& secret) = 0;  // create or replace
  virtual bool remove() = 0;                          // true also when there was no entry
};

// The Secret Service through libsecret; the entry is told apart by its `service` attribute.
class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service,
                              std::chrono::milliseconds timeout = std::chrono::seconds(3));
  StoreRead read() override;
  bool write(const std::string& secret) override;
  bool remove() override;

 private:
  std::string service_;
  std::chrono::milliseconds timeout_;
};

}  // namespace quill::platform
