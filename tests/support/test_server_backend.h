#pragma once
// What the stand-in server knows and how it answers each endpoint: accounts and sessions,
// browser sign-in tickets, the synced records, hearts and pictures. It does no I/O and takes no
// lock; TestServer serialises every call under its own mutex.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/history.h"
#include "support/test_server.h"

namespace quill::test {

struct HttpReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

class Backend {
 public:
  explicit Backend(std::string base_url);

  HttpReply answer(const RecordedRequest& request);

  std::string add_account(const std::string& email, const std::string& password,
                          const std::string& display_name, bool show_on_leaderboard);
  std::string issue_token(const std::string& email);
  void set_providers(bool email, bool google, bool facebook);
  void set_oauth_expires_in(std::string json_number);
  const std::string& last_ticket() const { return last_ticket_; }
  void make_ticket_ready(const std::string& ticket, const std::string& email);
  void fail_ticket(const std::string& ticket, std::optional<std::string> error);
  std::string synced_history(const std::string& email) const;
  std::string synced_goals(const std::string& email) const;
  std::string player_id(const std::string& email) const;
  std::string account_json(const std::string& email) const;
  void add_focus(const std::string& email, const std::string& device, Day day,
                 std::uint32_t sessions, std::uint32_t minutes);
  void give_heart(const std::string& from_email, const std::string& to_email, Day day);
  std::uint32_t hearts_received(const std::string& email, Day day) const;
  std::string set_avatar(const std::string& email, std::string png);
  void set_picture(const std::string& path, std::string bytes);
  void set_bio(const std::string& email, const std::string& bio);

 private:
  struct Account {
    std::string id;
    std::string email;
    std::string password;  // empty for accounts made by a browser sign-in
    std::string provider;
    std::string display_name;
    std::string bio;
    bool show_on_leaderboard = true;
    std::optional<std::string> avatar;  // picture path
    std::optional<History> history;     // none until the first sync
    std::optional<GoalLog> goals;       // none until a sync brings goals
  };
  struct Ticket {
    std::string provider;
    enum class State { Pending, Ready, Failed } state = State::Pending;
    std::string token;
    std::string email;
    std::optional<std::string> error;
  };
  // (day key, giver's id, receiver's id) -> hearts
  using HeartKey = std::tuple<std::string, std::string, std::string>;

  Account* find_email(const std::string& email);
  const Account* find_email(const std::string& email) const;
  Account& account(const std::string& email);
  const Account& account(const std::string& email) const;
  Account* find_id(const std::string& id);
  Account* session(const RecordedRequest& request);
  std::string new_token(const Account& account);
  std::string new_picture_path(const Account& account);
  std::uint32_t received(const std::string& id, const std::string& day) const;

  HttpReply sign_up(const RecordedRequest& r);
  HttpReply log_in(const RecordedRequest& r);
  HttpReply oauth_start(const RecordedRequest& r);
  HttpReply oauth_poll(const RecordedRequest& r);
  HttpReply sign_out(Account& me, const RecordedRequest& r);
  HttpReply delete_account(Account& me);
  HttpReply providers() const;
  HttpReply sync(Account& me, const RecordedRequest& r);
  HttpReply leaderboard(const RecordedRequest& r, std::string_view query);
  HttpReply heart(Account& me, const RecordedRequest& r);
  HttpReply player(Account& me, std::string_view segment);
  HttpReply patch_me(Account& me, const RecordedRequest& r);
  HttpReply put_avatar(Account& me, const RecordedRequest& r);
  HttpReply delete_avatar(Account& me);
  HttpReply picture(const std::string& path) const;
  HttpReply sign_in_page(const std::string& ticket) const;

  std::string base_url_;
  std::string nonce_;  // keeps tokens of two servers apart
  std::uint64_t serial_ = 0;
  std::map<std::string, Account> accounts_;    // by player id
  std::map<std::string, std::string> tokens_;  // token -> player id
  std::map<std::string, Ticket> tickets_;
  std::string last_ticket_;
  std::string expires_in_ = "600";
  bool email_ = true, google_ = true, facebook_ = true;
  std::map<HeartKey, std::uint32_t> hearts_;
  std::map<std::string, std::string> pictures_;  // path -> bytes
};

}  // namespace quill::test
