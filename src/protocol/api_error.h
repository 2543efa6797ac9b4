#pragma once
// The failure of every server operation: one user-facing sentence, and whether the reply said
// the session is no longer valid (HTTP 401).
#include <string>

#include "records/result.h"

namespace quill {

struct ApiError {
  std::string message;
  bool signed_out = false;
  friend bool operator==(const ApiError&, const ApiError&) = default;
};

template <class T>
using ApiResult = Result<T, ApiError>;

}  // namespace quill
