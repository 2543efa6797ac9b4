// Saves config.json, history.json and goals.json in the data folder over and over, each round a
// little larger than the last, until it is killed. Round n writes records that say n throughout
// (see save_loop_records.h), so a reader can tell a whole file from a torn one.
// Usage: quill_save_loop FIRST_ROUND READY_FD — one byte goes to READY_FD just before the first
// save, so that a kill timed from it lands among the saves rather than in the program's start.
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "records/config.h"
#include "records/history.h"
#include "records/session_token.h"
#include "save_loop_records.h"

namespace {

// The session token is not what is under test: nothing reaches the desktop's keyring.
class NoStore final : public quill::platform::CredentialStore {
 public:
  quill::platform::StoreRead read() override {
    return {quill::platform::StoreStatus::NotFound, {}};
  }
  bool write(const std::string&) override { return true; }
  bool remove() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int round = std::atoi(argv[1]);
  const int ready_fd = std::atoi(argv[2]);
  quill::SessionTokenKeeper keeper{std::make_unique<NoStore>()};
  const char byte = 1;
  if (::write(ready_fd, &byte, 1) != 1) return 1;
  ::close(ready_fd);
  for (;; ++round) {
    if (round < 1 || round > quill::test::kMaxRound) round = 1;
    quill::save_config(quill::test::config_of_round(round), keeper);
    quill::save_history(quill::test::history_of_round(round));
    quill::save_goals(quill::test::goals_of_round(round));
  }
}
