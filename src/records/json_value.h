#pragma once
// A parsed JSON document that keeps what strict record reading needs to see: object members in
// their source order with repeated keys kept, and numbers as the text they were written as.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/result.h"

namespace quill::json {

// Arrays and objects may nest this deep; one level more is an error.
inline constexpr int kMaxDepth = 128;

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  // Defined where Value is complete: the member vectors hold Value itself, and clang with
  // libstdc++ refuses to instantiate their special members inside the class.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // String: the decoded text. Number: the number as written.
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;

  bool is_null() const { return kind == Kind::Null; }
};

// The JSON type's name as error descriptions use it ("string", "map", "sequence", ...).
std::string_view kind_name(const Value& v);

// Parses one JSON document: whitespace around the value, nothing else after it, no nesting
// deeper than kMaxDepth. The text must be valid UTF-8 (checked here).
Result<Value> parse(std::string_view text);

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it, so that
// a text nested too deep is refused before anything recurses over it.
std::size_t nesting_depth(std::string_view text);

// A generic value as a Value; its object keys are unique already, in ascending byte order.
Value from_generic(const nlohmann::json& generic);

}  // namespace quill::json
