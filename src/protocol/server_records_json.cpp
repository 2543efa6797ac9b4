/*
 * Turns parsed server replies into the plain record structs. Each record has a reader that lists
 * its keys in a table of Field rows, and every row holds a callback that writes into one member of
 * the output. decode_reply picks the whole reply or one member of it, and decode_record converts
 * that to a json::Value and reaches the matching reader through read_any. A fault travels back as
 * the text inside a Status, where nullopt means success, and decode_reply finally wraps it in an
 * ApiError.
 */
#include "protocol/server_records_json.h"

#include <nlohmann/json.hpp>

namespace quill {

using json::Value;
using records::Field;
using records::Status;

namespace {

// The callback keeps a reference to out, so a Field must not outlive the record it fills. The
// readers below keep their tables on the stack and use them up before they return.
Field u32(std::string_view key, bool required, std::uint32_t& out) {
  return {key, required, [&out](const Value& v) { return records::next_u32_value(v, out); }};
}
Field optional_u32(std::string_view key, std::optional<std::uint32_t>& out) {
  return {key, false, [&out](const Value& v) { return records::read_optional_u32(v, out); }};
}
Field text(std::string_view key, bool required, std::string& out) {
  return {key, required, [&out](const Value& v) { return records::read_string(v, out); }};
}
Field optional_text(std::string_view key, std::optional<std::string>& out) {
  return {key, false, [&out](const Value& v) { return records::read_optional_string(v, out); }};
}
Field flag(std::string_view key, bool required, bool& out) {
  return {key, required, [&out](const Value& v) { return records::read_bool(v, out); }};
}

Status read_date(const Value& v, Day& out) {
  // The kind is tested first because text is only meaningful for a string. On either fault out
  // keeps its former value.
  if (v.kind != Value::Kind::String) return records::invalid_type(v, "a date");
  auto day = parse_day_key(v.text);
  if (!day) return "invalid date \"" + v.text + "\"";
  out = *day;
  return std::nullopt;
}
Field date(std::string_view key, Day& out) {
  return {key, true, [&out](const Value& v) { return read_date(v, out); }};
}

template <class T>
Field list(std::string_view key, bool required, std::vector<T>& out,
           Status (*read)(const Value&, T&)) {
  // read is captured by value, since the parameter is gone by the time the callback runs, while
  // out must stay a reference to reach the caller's vector.
  return {key, required, [&out, read](const Value& v) -> Status {
            if (v.kind != Value::Kind::Array) return records::invalid_type(v, "a sequence");
            // Items gather in a local vector, so a fault in a later item leaves out as it was
            // instead of half filled. An empty array succeeds and gives an empty list.
            std::vector<T> items;
            items.reserve(v.items.size());
            for (const auto& item : v.items) {
              // A fresh record for each item keeps members that one item omits from inheriting the
              // values of the item before it.
              T record{};
              if (auto err = read(item, record)) return err;
              items.push_back(std::move(record));
            }
            out = std::move(items);
            return std::nullopt;
          }};
}

Status read_optional_entry(const Value& v, std::optional<Entry>& out) {
  // An explicit null is valid here and clears the row, whereas read_entry itself is meant for a
  // real record.
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  Entry e;
  if (auto err = read_entry(v, e)) return err;
  out = std::move(e);
  return std::nullopt;
}

}  // namespace

// Rows follow the declaration order of the struct, because a record may also arrive as an array of
// its members. Reordering either one alone would put values into the wrong members.
Status read_entry(const Value& v, Entry& e) {
  const Field fields[] = {
      optional_u32("rank", e.rank),      text("name", true, e.name),
      u32("minutes", true, e.minutes),   u32("sessions", true, e.sessions),
      flag("you", false, e.you),         optional_text("avatar", e.avatar),
      optional_text("id", e.id),         u32("hearts", false, e.hearts),
      flag("hearted", false, e.hearted),
  };
  // The 4 equals the position of sessions, the last required row. The other tables in this file
  // keep the same match, so check it when a row is added or its required flag changes.
  return records::read_record(v, "struct Entry", fields, 4);
}

Status read_leaderboard(const Value& v, Leaderboard& b) {
  const Field fields[] = {
      date("day", b.day),
      list("entries", true, b.entries, &read_entry),
      {"you", false, [&b](const Value& x) { return read_optional_entry(x, b.you); }},
      u32("players", true, b.players),
  };
  return records::read_record(v, "struct Leaderboard", fields, 4);
}

Status read_heart_sent(const Value& v, HeartSent& h) {
  const Field fields[] = {
      text("id", true, h.id),
      text("name", true, h.name),
      optional_text("avatar", h.avatar),
      u32("count", true, h.count),
  };
  return records::read_record(v, "struct HeartSent", fields, 4);
}

Status read_heart_day(const Value& v, HeartDay& d) {
  const Field fields[] = {
      date("day", d.day),
      list("sent", true, d.sent, &read_heart_sent),
  };
  return records::read_record(v, "struct HeartDay", fields, 2);
}

// Only id and name are required; a profile without bio, you or days is still accepted.
Status read_player_profile(const Value& v, PlayerProfile& p) {
  const Field fields[] = {
      text("id", true, p.id),
      text("name", true, p.name),
      optional_text("avatar", p.avatar),
      text("bio", false, p.bio),
      flag("you", false, p.you),
      list("days", false, p.days, &read_heart_day),
  };
  return records::read_record(v, "struct PlayerProfile", fields, 2);
}

// All three flags are required, so a reply that leaves out a sign-in method is a fault and is not
// read as "not offered".
Status read_providers(const Value& v, Providers& p) {
  const Field fields[] = {
      flag("email", true, p.email),
      flag("google", true, p.google),
      flag("facebook", true, p.facebook),
  };
  return records::read_record(v, "struct Providers", fields, 3);
}

Status read_account(const Value& v, Account& a) {
  const Field fields[] = {
      text("display_name", true, a.display_name),
      optional_text("email", a.email),
      text("provider", true, a.provider),
      flag("show_on_leaderboard", true, a.show_on_leaderboard),
      optional_text("avatar", a.avatar),
      text("bio", false, a.bio),
  };
  return records::read_record(v, "struct Account", fields, 4);
}

namespace {

// The general template has no body: a record type without its own specialization below fails the
// build when decode_record is instantiated for it.
template <class Record>
Status read_any(const Value& v, Record& out);
template <>
Status read_any(const Value& v, Entry& out) {
  return read_entry(v, out);
}
template <>
Status read_any(const Value& v, Leaderboard& out) {
  return read_leaderboard(v, out);
}
template <>
Status read_any(const Value& v, HeartSent& out) {
  return read_heart_sent(v, out);
}
template <>
Status read_any(const Value& v, HeartDay& out) {
  return read_heart_day(v, out);
}
template <>
Status read_any(const Value& v, PlayerProfile& out) {
  return read_player_profile(v, out);
}
template <>
Status read_any(const Value& v, Providers& out) {
  return read_providers(v, out);
}
template <>
Status read_any(const Value& v, Account& out) {
  return read_account(v, out);
}

}  // namespace

template <class Record>
Result<Record> decode_record(const nlohmann::json& value) {
  // Value initialization gives members that the reply may omit a defined starting value, such as 0
  // hearts.
  Record record{};
  if (auto err = read_any(json::from_generic(value), record)) return Failure{*err};
  return record;
}

template <class Record>
ApiResult<Record> decode_reply(const nlohmann::json& reply, std::string_view member) {
  // A default-constructed json is null. It is static so that the pointer below stays valid after
  // the branch, and one constant object serves all calls.
  static const nlohmann::json null_value;
  const nlohmann::json* value = &reply;
  if (!member.empty()) {
    // Null is assumed until the member is found. With member "board" and the reply {"ok":true},
    // find fails, value stays at null_value and the reader reports the fault; a reply that is an
    // array takes the same path.
    value = &null_value;
    if (reply.is_object()) {
      auto it = reply.find(std::string(member));
      if (it != reply.end()) value = &*it;
    }
  }
  auto decoded = decode_record<Record>(*value);
  if (!decoded) return ApiError{"The server sent data the app could not read: " + decoded.error()};
  // The record is moved out of the local result, which spares a copy of its strings and lists.
  return std::move(decoded.value());
}

// The template bodies are in this source file, so other files can link only to the types listed
// here. A new record needs a read_any specialization and a line in this list, plus a decode_reply
// line if it is fetched that way.
template Result<Entry> decode_record(const nlohmann::json&);
template Result<Leaderboard> decode_record(const nlohmann::json&);
template Result<HeartSent> decode_record(const nlohmann::json&);
template Result<HeartDay> decode_record(const nlohmann::json&);
template Result<PlayerProfile> decode_record(const nlohmann::json&);
template Result<Providers> decode_record(const nlohmann::json&);
template Result<Account> decode_record(const nlohmann::json&);
template ApiResult<Leaderboard> decode_reply(const nlohmann::json&, std::string_view);
template ApiResult<PlayerProfile> decode_reply(const nlohmann::json&, std::string_view);
template ApiResult<Account> decode_reply(const nlohmann::json&, std::string_view);

}  // namespace quill
