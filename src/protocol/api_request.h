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

struct Sync {};
struct OAuthSignIn {
  OAuthProvider provider = OAuthProvider::Google;
};
struct EmailSignUp {
  std::string email;
  std::string password;
  std::string display_name;  // the leaderboard name
};
struct EmailLogIn {
  std::string email;
  std::string password;
};
struct SignOut {};
struct DeleteAccount {};
struct SaveProfile {};
struct LoadLeaderboard {};
struct LoadProviders {};
struct LoadPicture {
  std::string path;  // as the server's records give it
};
struct UploadAvatar {
  std::filesystem::path file;  // a local picture file
};
struct RemoveAvatar {};
struct SendHeart {
  std::string player_id;
};
struct FetchPlayer {
  std::string player_id;
};
struct RefreshAccount {};
struct SaveBio {
  std::string bio;
};

// Texts compare byte for byte; kinds without payload are equal by kind alone.
inline bool operator==(const Sync&, const Sync&) {
  return true;
}
inline bool operator==(const OAuthSignIn& a, const OAuthSignIn& b) {
  return a.provider == b.provider;
}
inline bool operator==(const EmailSignUp& a, const EmailSignUp& b) {
  return a.email == b.email && a.password == b.password && a.display_name == b.display_name;
}
inline bool operator==(const EmailLogIn& a, const EmailLogIn& b) {
  return a.email == b.email && a.password == b.password;
}
inline bool operator==(const SignOut&, const SignOut&) {
  return true;
}
inline bool operator==(const DeleteAccount&, const DeleteAccount&) {
  return true;
}
inline bool operator==(const SaveProfile&, const SaveProfile&) {
  return true;
}
inline bool operator==(const LoadLeaderboard&, const LoadLeaderboard&) {
  return true;
}
inline bool operator==(const LoadProviders&, const LoadProviders&) {
  return true;
}
inline bool operator==(const LoadPicture& a, const LoadPicture& b) {
  return a.path == b.path;
}
// The same file however the path is spelled: see same_file_path.
bool operator==(const UploadAvatar& a, const UploadAvatar& b);
inline bool operator==(const RemoveAvatar&, const RemoveAvatar&) {
  return true;
}
inline bool operator==(const SendHeart& a, const SendHeart& b) {
  return a.player_id == b.player_id;
}
inline bool operator==(const FetchPlayer& a, const FetchPlayer& b) {
  return a.player_id == b.player_id;
}
inline bool operator==(const RefreshAccount&, const RefreshAccount&) {
  return true;
}
inline bool operator==(const SaveBio& a, const SaveBio& b) {
  return a.bio == b.bio;
}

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
