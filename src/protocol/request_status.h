#pragma once
// The state of a server job as the window shows it.
#include <string>

namespace quill {

struct RequestStatus {
  enum class Kind { Idle, Busy, Done, Failed };
  Kind kind = Kind::Idle;
  std::string text;  // Done: the summary or the sign-in page address; Failed: the message

  static RequestStatus idle() { return {}; }
  static RequestStatus busy() { return {Kind::Busy, {}}; }
  static RequestStatus done(std::string text) { return {Kind::Done, std::move(text)}; }
  static RequestStatus failed(std::string message) { return {Kind::Failed, std::move(message)}; }

  bool is_busy() const { return kind == Kind::Busy; }
  friend bool operator==(const RequestStatus&, const RequestStatus&) = default;
};

}  // namespace quill
