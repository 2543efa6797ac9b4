#pragma once
// The outcome of an operation that gives nothing back: done, or the one-sentence description of
// why not. Header-only and free of the program, so that the OS stand-ins can return it too.
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace quill {

class [[nodiscard]] Status {
 public:
  // Done.
  Status() = default;
  static Status failure(std::string description) {
    Status s;
    s.error_ = std::move(description);
    return s;
  }

  bool ok() const { return !error_; }
  bool failed() const { return error_.has_value(); }
  // Only for a failure.
  const std::string& error() const { return *error_; }
  // The description, or none when done: for comparing with an expected outcome.
  const std::optional<std::string>& error_or_none() const { return error_; }

  friend bool operator==(const Status&, const Status&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Status& s) {
    return s.ok() ? os << "done" : os << "failed: " << s.error();
  }

 private:
  std::optional<std::string> error_;
};

}  // namespace quill
