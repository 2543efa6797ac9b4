#pragma once
// Widget identities: 64-bit hashes of a source value, chained through parent ids, so that the
// same widget gets the same id from frame to frame.
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quill::gui {

namespace detail {

// FNV-1a over bytes, finished with a 64-bit mixer so that nearby inputs spread.
inline std::uint64_t hash_bytes(std::uint64_t seed, const void* data, std::size_t n) {
  std::uint64_t h = seed ^ 0xcbf29ce484222325ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace detail

class Id {
 public:
  constexpr Id() = default;
  static constexpr Id from_value(std::uint64_t v) { return Id(v); }

  // An id from a source alone (a root id).
  template <class T>
  static Id make(const T& source) {
    return Id(hash_source(0x51ed270b27f2d3a5ull, source));
  }

  // A child id: this id combined with a source.
  template <class T>
  Id with(const T& source) const {
    return Id(hash_source(value_ ^ 0x9e3779b97f4a7c15ull, source));
  }

  constexpr std::uint64_t value() const { return value_; }
  constexpr bool is_null() const { return value_ == 0; }

  friend constexpr bool operator==(Id, Id) = default;
  friend constexpr auto operator<=>(Id, Id) = default;

 private:
  constexpr explicit Id(std::uint64_t v) : value_(v) {}

  static std::uint64_t hash_source(std::uint64_t seed, std::string_view s) {
    // Tagged so that the text "1" and the number 1 give different ids.
    return detail::hash_bytes(seed ^ 0x73, s.data(), s.size());
  }
  static std::uint64_t hash_source(std::uint64_t seed, const std::string& s) {
    return hash_source(seed, std::string_view(s));
  }
  static std::uint64_t hash_source(std::uint64_t seed, const char* s) {
    return hash_source(seed, std::string_view(s));
  }
  static std::uint64_t hash_source(std::uint64_t seed, Id id) {
    return detail::hash_bytes(seed ^ 0x49, &id.value_, sizeof id.value_);
  }
  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  static std::uint64_t hash_source(std::uint64_t seed, T v) {
    // Widen so that equal numbers of different integer types agree.
    if constexpr (std::is_enum_v<T>) {
      return hash_source(seed, static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
      double d = v;
      return detail::hash_bytes(seed ^ 0x66, &d, sizeof d);
    } else if constexpr (std::is_signed_v<T>) {
      auto w = static_cast<std::int64_t>(v);
      return detail::hash_bytes(seed ^ 0x69, &w, sizeof w);
    } else {
      auto w = static_cast<std::uint64_t>(v);
      return detail::hash_bytes(seed ^ 0x69, &w, sizeof w);
    }
  }

  std::uint64_t value_ = 0;
};

}  // namespace quill::gui

template <>
struct std::hash<quill::gui::Id> {
  std::size_t operator()(quill::gui::Id id) const noexcept {
    return static_cast<std::size_t>(id.value());
  }
};
