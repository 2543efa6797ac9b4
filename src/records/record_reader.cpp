/*
 * Checks parsed JSON values against the shape a record expects and copies them out. A table of
 * fields describes the record; read_record walks the object or array form and hands each matching
 * value to that field's `read`, for which the typed readers below can serve. The first error ends
 * the walk, so members read before it are already written and the caller should drop the
 * half-filled record.
 */
#include "records/record_reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace quill::records {

namespace {

std::string quoted_key(std::string_view key) {
  std::string s = "`";
  s += key;
  s += '`';
  return s;
}

Status invalid_length(std::size_t got, std::string_view expected, std::size_t want) {
  return "invalid length " + std::to_string(got) + ", expected " + std::string(expected) +
         " with " + std::to_string(want) + " elements";
}

}  // namespace

Status invalid_type(const Value& v, std::string_view expected) {
  return "invalid type: " + std::string(json::kind_name(v)) + ", expected " + std::string(expected);
}

Status read_record(const Value& v, std::string_view expected, std::span<const Field> fields,
                   ArrayForm form) {
  // Complete asks for a value at each position; with Prefix the minimum is 0 and only the
  // `required` flags can turn down a short array.
  return read_record(v, expected, fields, form == ArrayForm::Complete ? fields.size() : 0);
}

Status read_record(const Value& v, std::string_view expected, std::span<const Field> fields,
                   std::size_t min_elements) {
  if (v.kind == Value::Kind::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : v.members) {
      std::size_t i = 0;
      while (i < fields.size() && fields[i].key != key) ++i;
      if (i == fields.size()) continue;  // unknown keys are skipped with their values
      // A repeated key is an error even when both values agree.
      if (seen[i]) return "duplicate field " + quoted_key(key);
      seen[i] = true;
      if (auto err = fields[i].read(member)) return err;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // An absent optional field's reader is not called, so its target keeps the default it had.
      if (!seen[i] && fields[i].required) return "missing field " + quoted_key(fields[i].key);
    }
    return std::nullopt;
  }
  if (v.kind == Value::Kind::Array) {
    if (v.items.size() > fields.size())
      return invalid_length(v.items.size(), expected, fields.size());
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (auto err = fields[i].read(v.items[i])) return err;
    }
    for (std::size_t i = v.items.size(); i < fields.size(); ++i) {
      // With three fields of which only the first is required, a one-element array passes at
      // min_elements 0 but fails at 2, because index 1 is then below the minimum.
      if (fields[i].required || i < min_elements) {
        return invalid_length(v.items.size(), expected, fields.size());
      }
    }
    return std::nullopt;
  }
  return invalid_type(v, expected);
}

Status next_u32_value(const Value& v, std::uint32_t& out) {
  if (v.kind != Value::Kind::Number) return invalid_type(v, "u32");
  const std::string& t = v.text;
  // The spelling decides, not the value: 1.0 and 1e3 are turned down though both are whole.
  if (t.find_first_of(".eE") != std::string::npos)
    return "invalid type: floating point " + t + ", expected u32";
  std::string_view digits = t;
  bool negative = !digits.empty() && digits.front() == '-';
  // from_chars takes no minus sign for an unsigned type, so it is cut off here and judged below:
  // -0 passes as 0, -1 fails.
  if (negative) digits.remove_prefix(1);
  std::uint64_t value = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 4294967296 still parses in 64 bits and is refused by the range test; numbers beyond 64 bits
  // fail in from_chars itself.
  if (res.ec != std::errc() || res.ptr != digits.data() + digits.size() || value > 0xFFFFFFFFull ||
      (negative && value != 0)) {
    return "invalid value: integer " + t + ", expected u32";
  }
  out = static_cast<std::uint32_t>(value);
  return std::nullopt;
}

Status read_optional_u32(const Value& v, std::optional<std::uint32_t>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::uint32_t n = 0;
  if (auto err = next_u32_value(v, n)) return err;
  out = n;
  return std::nullopt;
}

Status read_f32(const Value& v, float& out) {
  if (v.kind != Value::Kind::Number) return invalid_type(v, "f32");
  const char* first = v.text.data();
  const char* last = first + v.text.size();
  float f = 0;
  // Parsed straight to float first, since going through double could round twice.
  auto res = std::from_chars(first, last, f);
  if (res.ec == std::errc()) {
    out = f;
    return std::nullopt;
  }
  // Beyond the float's range: read as a double and narrow it (to infinity or to zero).
  double d = 0;
  auto wide = std::from_chars(first, last, d);
  if (wide.ec == std::errc()) {
    // Narrowing a double beyond the float's range is undefined: take the infinity explicitly.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    out = std::abs(d) > std::numeric_limits<float>::max() ? (std::signbit(d) ? -kInf : kInf)
                                                          : static_cast<float>(d);
    return std::nullopt;
  }
  // Out of range even for a double. A negative exponent is taken as too small, so -1e-400 becomes
  // -0; 1e400 falls through to the error.
  auto e = v.text.find_first_of("eE");
  if (e != std::string::npos && e + 1 < v.text.size() && v.text[e + 1] == '-') {
    out = v.text.front() == '-' ? -0.0f : 0.0f;
    return std::nullopt;
  }
  return "number out of range";
}

Status read_bool(const Value& v, bool& out) {
  if (v.kind != Value::Kind::Bool) return invalid_type(v, "a boolean");
  out = v.boolean;
  return std::nullopt;
}

Status read_string(const Value& v, std::string& out) {
  if (v.kind != Value::Kind::String) return invalid_type(v, "a string");
  out = v.text;
  return std::nullopt;
}

Status read_optional_string(const Value& v, std::optional<std::string>& out) {
  // An explicit null clears the target, whereas a missing key leaves its default.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (v.kind != Value::Kind::String) return invalid_type(v, "a string");
  out = v.text;
  return std::nullopt;
}

}  // namespace quill::records
