#pragma once
// A newer version of the program on offer, and where its install stands.
#include <optional>
#include <string>
#include <variant>

namespace quill {

// An offered version.
struct Release {
  std::string version;
  std::string page_url;
  std::optional<std::string> download_url;  // the zip of the bundle
  friend bool operator==(const Release&, const Release&) = default;
};

namespace update {
struct NoUpdate {
  friend bool operator==(const NoUpdate&, const NoUpdate&) = default;
};
struct Available {
  Release release;
  friend bool operator==(const Available&, const Available&) = default;
};
struct Installing {
  Release release;
  friend bool operator==(const Installing&, const Installing&) = default;
};
struct Failed {
  Release release;
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace update

using UpdateState =
    std::variant<update::NoUpdate, update::Available, update::Installing, update::Failed>;

}  // namespace quill
