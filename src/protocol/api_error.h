#pragma once
// The failure of every server operation: one user-facing sentence, and whether the reply said
// the session is no longer valid (HTTP 401).
#include <string>
#include <utility>
#include <variant>

namespace quill {

struct ApiError {
  std::string message;
  bool signed_out = false;
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

template <class T>
class ApiResult {
 public:
  ApiResult(T value) : v_(std::move(value)) {}
  ApiResult(ApiError error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const ApiError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ApiError> v_;
};

}  // namespace quill
