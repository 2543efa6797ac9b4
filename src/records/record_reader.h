#pragma once
// The strict reading rules shared by every stored record: object or array form, unknown keys
// skipped, repeated keys, wrong types and nulls for non-optional keys are errors.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/json_value.h"

namespace quill::records {

using json::Value;

// Nothing on success, else the error's description.
using Status = std::optional<std::string>;

struct Field {
  std::string_view key;
  bool required;
  std::function<Status(const Value&)> read;
};

enum class ArrayForm {
  Prefix,   // a shorter array leaves the later keys at their defaults
  Complete  // the array must hold a value for every key
};

// Reads a record given as an object or an array of its fields' values in key order.
// `expected` names the record in errors, e.g. "struct DayStat".
Status read_record(const Value& v, std::string_view expected, std::span<const Field> fields,
                   ArrayForm form = ArrayForm::Prefix);
// The same, where the array form must hold at least `min_elements` values (positions that must
// be given even where the object form may leave the key out).
Status read_record(const Value& v, std::string_view expected, std::span<const Field> fields,
                   std::size_t min_elements);

Status invalid_type(const Value& v, std::string_view expected);

// The one reader of unsigned 32-bit members: a whole number written without fraction or
// exponent, 0 to 4294967295.
Status next_u32_value(const Value& v, std::uint32_t& out);
Status read_optional_u32(const Value& v, std::optional<std::uint32_t>& out);
Status read_f32(const Value& v, float& out);
Status read_bool(const Value& v, bool& out);
Status read_string(const Value& v, std::string& out);
Status read_optional_string(const Value& v, std::optional<std::string>& out);

// Reads a whole document under the rules above; a parse error of the text is an error too.
template <class Record>
Result<Record> read_document(std::string_view text, Status (*read)(const Value&, Record&)) {
  auto doc = json::parse(text);
  if (!doc) return Failure{doc.error()};
  Record record{};
  if (auto err = read(*doc, record)) return Failure{*err};
  return record;
}

}  // namespace quill::records
