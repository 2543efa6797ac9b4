#pragma once
// A queued server job: one of sixteen kinds, in this order, with its payload.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace quill {

enum class OAuthProvider : std::uint8_t { Google, Facebook };

namespace request {

struct Sync {
  bool operator==(const Sync&) const = default;
};
struct OAuthSignIn {
  OAuthProvider provider = OAuthProvider::Google;
  bool operator==(const OAuthSignIn&) const = default;
};
struct EmailSignUp {
  std::string email;
  std::string password;
  std::string display_name;  // the leaderboard name
  bool operator==(const EmailSignUp&) const = default;
};
struct EmailLogIn {
  std::string email;
  std::string password;
  bool operator==(const EmailLogIn&) const = default;
};
struct SignOut {
  bool operator==(const SignOut&) const = default;
};
struct DeleteAccount {
  bool operator==(const DeleteAccount&) const = default;
};
struct SaveProfile {
  bool operator==(const SaveProfile&) const = default;
};
struct LoadLeaderboard {
  bool operator==(const LoadLeaderboard&) const = default;
};
struct LoadProviders {
  bool operator==(const LoadProviders&) const = default;
};
struct LoadPicture {
  std::string path;  // as the server's records give it
  bool operator==(const LoadPicture&) const = default;
};
struct UploadAvatar {
  std::filesystem::path file;  // a local picture file
};
struct RemoveAvatar {
  bool operator==(const RemoveAvatar&) const = default;
};
struct SendHeart {
  std::string player_id;
  bool operator==(const SendHeart&) const = default;
};
struct FetchPlayer {
  std::string player_id;
  bool operator==(const FetchPlayer&) const = default;
};
struct RefreshAccount {
  bool operator==(const RefreshAccount&) const = default;
};
struct SaveBio {
  std::string bio;
  bool operator==(const SaveBio&) const = default;
};

// Texts compare byte for byte; kinds without payload are equal by kind alone. An avatar's file is
// the same however the path is spelled: see same_file_path.
bool operator==(const UploadAvatar& a, const UploadAvatar& b);

}  // namespace request

// The alternative's index is the kind's number (Sync 0 ... SaveBio 15). Two requests are equal
// when their kinds are and their payloads are equal.
using ApiRequest =
    std::variant<request::Sync, request::OAuthSignIn, request::EmailSignUp, request::EmailLogIn,
                 request::SignOut, request::DeleteAccount, request::SaveProfile,
                 request::LoadLeaderboard, request::LoadProviders, request::LoadPicture,
                 request::UploadAvatar, request::RemoveAvatar, request::SendHeart,
                 request::FetchPlayer, request::RefreshAccount, request::SaveBio>;

inline constexpr std::size_t kApiRequestKinds = std::variant_size_v<ApiRequest>;

// Byte-equal, or equal component by component: repeated separators, a trailing separator and
// "." components other than a leading one make no difference.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quill
