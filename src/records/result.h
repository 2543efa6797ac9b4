#pragma once
// A value, or what went wrong instead: by default a one-sentence description the caller reports
// (Failure); the server's operations carry more (ApiError, protocol/api_error.h).
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quill {

struct Failure {
  std::string description;
};

template <class T, class E = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(E error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // A Failure's description; any other error as it is.
  const auto& error() const {
    if constexpr (std::is_same_v<E, Failure>) {
      return std::get<1>(v_).description;
    } else {
      return std::get<1>(v_);
    }
  }

 private:
  std::variant<T, E> v_;
};

}  // namespace quill
