/*
 * Turns JSON text or an nlohmann value into a tree of Value for the record readers. For text,
 * parse() checks the encoding first and then runs a recursive-descent parser, which moves forward
 * through the input and stops at the first error. from_generic() copies an already parsed value
 * and writes its numbers out as text, so that readers see one form from both sources.
 * nesting_depth() stands apart: it is a plain scan without recursion.
 */
#include "records/json_value.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "records/text.h"

namespace quill::json {

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

namespace {

// Each reading method starts with the position on its value's first character and on success
// leaves it just past the last one. On failure it returns false with error_ set, and whatever it
// has filled in so far is of no use. The text is only viewed, so it must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Result<Value> document() {
    skip_ws();
    if (at_end()) return Failure{"EOF while parsing a value"};
    Value v;
    if (!value(v, 0)) return Failure{error_};
    skip_ws();
    // This also refuses a second document, as in {} {}.
    if (!at_end()) return Failure{"trailing characters after the JSON value"};
    return v;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }

  void skip_ws() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
  }

  bool fail(std::string message) {
    // The first message stays, being the one closest to the cause.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // Compares only the word's own length, so in "truex" the x is left for the caller, which rejects
  // it.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return fail("expected value");
    i_ += word.size();
    return true;
  }

  // Chooses by the first character alone. depth is the number of arrays and objects already open
  // around this value, so only brackets add one.
  bool value(Value& out, int depth) {
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"':
        out.kind = Value::Kind::String;
        return string(out.text);
      case 't':
        out.kind = Value::Kind::Bool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.kind = Value::Kind::Bool;
        out.boolean = false;
        return literal("false");
      case 'n':
        out.kind = Value::Kind::Null;
        return literal("null");
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(out);
        return fail("expected value");
    }
  }

  bool object(Value& out, int depth) {
    // The outermost bracket has depth 1, so 128 levels pass and the 129th fails. The limit bounds
    // the recursion and with it the stack.
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    out.kind = Value::Kind::Object;
    ++i_;
    skip_ws();
    // The empty object is handled here because the loop insists on a key; that also makes a comma
    // before the closing brace an error.
    if (!at_end() && peek() == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      skip_ws();
      if (at_end() || peek() != '"') return fail("key must be a string");
      std::string key;
      if (!string(key)) return false;
      skip_ws();
      if (at_end() || peek() != ':') return fail("expected `:`");
      ++i_;
      skip_ws();
      Value member;
      if (!value(member, depth)) return false;
      // Appended without looking for an equal key, so repeated members stay visible to the reader
      // in source order.
      out.members.emplace_back(std::move(key), std::move(member));
      skip_ws();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == '}') {
        ++i_;
        return true;
      }
      return fail("expected `,` or `}`");
    }
  }

  bool array(Value& out, int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    out.kind = Value::Kind::Array;
    ++i_;
    skip_ws();
    // As with objects, only a bracket straight after the opening one may close without an item;
    // [1,] fails in value().
    if (!at_end() && peek() == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      skip_ws();
      Value item;
      if (!value(item, depth)) return false;
      out.items.push_back(std::move(item));
      skip_ws();
      if (at_end()) return fail("EOF while parsing a list");
      if (peek() == ',') {
        ++i_;
        continue;
      }
      if (peek() == ']') {
        ++i_;
        return true;
      }
      return fail("expected `,` or `]`");
    }
  }

  // Reads exactly four hex digits, either case, with the position just past the u. Each digit
  // shifts the earlier ones up by four bits: 00e9 gives 0xE9.
  bool hex4(std::uint32_t& out) {
    if (s_.size() - i_ < 4) return fail("EOF while parsing a string");
    out = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid escape");
      }
    }
    return true;
  }

  // Appends the decoded text to out, so callers pass an empty string.
  bool string(std::string& out) {
    ++i_;  // opening quote
    for (;;) {
      if (at_end()) return fail("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      // Raw control characters, line breaks and tabs included, are not allowed inside a JSON
      // string; they must be escaped.
      if (c < 0x20) return fail("control character found while parsing a string");
      if (c != '\\') {
        // Bytes of a multi-byte character pass through one at a time; parse() has already checked
        // that they form valid UTF-8.
        out += static_cast<char>(c);
        continue;
      }
      if (at_end()) return fail("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          // A low surrogate may only follow a high one, so one standing first is an error.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") return fail("unexpected end of hex escape");
            i_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          quill::append_utf8(out, cp);
          break;
        }
        default:
          return fail("invalid escape");
      }
    }
  }

  // Returns false when there is no digit at all, which makes forms like 1. and 1e errors.
  bool digits() {
    std::size_t start = i_;
    while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
    return i_ > start;
  }

  // Checks the grammar only and converts nothing, so range and precision are left to whoever reads
  // the text.
  bool number(Value& out) {
    std::size_t start = i_;
    if (peek() == '-') ++i_;
    if (at_end()) return fail("EOF while parsing a value");
    // A leading zero stands alone: in 01 the number ends after the 0, and the 1 is then refused by
    // the caller.
    if (peek() == '0') {
      ++i_;
    } else if (!digits()) {
      return fail("invalid number");
    }
    if (!at_end() && peek() == '.') {
      ++i_;
      if (!digits()) return fail("invalid number");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++i_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
      if (!digits()) return fail("invalid number");
    }
    out.kind = Value::Kind::Number;
    out.text.assign(s_.substr(start, i_ - start));
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::string error_;
};

// The shortest text that reads back as the same double. The added point keeps 2.0 from turning
// into the integer 2.
std::string number_text(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, res.ptr);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string_view kind_name(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return "boolean";
    case Value::Kind::Number:
      return "number";
    case Value::Kind::String:
      return "string";
    case Value::Kind::Array:
      return "sequence";
    case Value::Kind::Object:
      return "map";
  }
  return "value";
}

// The encoding is checked up front because the parser copies string bytes without looking at them.
Result<Value> parse(std::string_view text) {
  if (!is_valid_utf8(text)) return Failure{"the text is not valid UTF-8"};
  return Parser(text).document();
}

// Recurses once per nesting level and has no depth limit of its own.
Value from_generic(const nlohmann::json& g) {
  Value v;
  switch (g.type()) {
    case nlohmann::json::value_t::boolean:
      v.kind = Value::Kind::Bool;
      v.boolean = g.get<bool>();
      break;
    // Unsigned and signed integers are handled apart, since values above the int64 maximum fit
    // only the unsigned type.
    case nlohmann::json::value_t::number_unsigned:
      v.kind = Value::Kind::Number;
      v.text = std::to_string(g.get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::number_integer:
      v.kind = Value::Kind::Number;
      v.text = std::to_string(g.get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      v.kind = Value::Kind::Number;
      v.text = number_text(g.get<double>());
      break;
    case nlohmann::json::value_t::string:
      v.kind = Value::Kind::String;
      v.text = g.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      v.kind = Value::Kind::Array;
      v.items.reserve(g.size());
      for (const auto& item : g) v.items.push_back(from_generic(item));
      break;
    case nlohmann::json::value_t::object:
      v.kind = Value::Kind::Object;
      for (const auto& [key, member] : g.items()) v.members.emplace_back(key, from_generic(member));
      break;
    default:
      break;  // null, discarded, binary
  }
  return v;
}

// Counts brackets outside strings without checking that they match: [{"a":"[["}] gives 2. For
// malformed text the result is just a count, not a sign that it would parse.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        deepest = std::max(deepest, ++depth);
        break;
      case ']':
      case '}':
        // A surplus closing bracket is ignored; the unsigned count would otherwise wrap to a huge
        // value.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

}  // namespace quill::json
