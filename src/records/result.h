#pragma once
// A value or a one-sentence error description, for operations whose failure the caller reports.
#include <string>
#include <utility>
#include <variant>

namespace quill {

struct Failure {
  std::string description;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Failure failure) : v_(std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).description; }

 private:
  std::variant<T, Failure> v_;
};

}  // namespace quill
