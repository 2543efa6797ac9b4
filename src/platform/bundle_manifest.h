#pragma once
// What the signer and the checker of a bundle share: the signature folder's files and the
// manifest, one line per file, folder and link of the bundle (kind, mode, SHA-256 of a regular
// file's bytes or a link's target, relative path), sorted by path.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::platform::detail {

// The signature folder's three files.
inline constexpr const char* kManifestFile = "manifest";
inline constexpr const char* kSignatureFile = "signature";
inline constexpr const char* kPublicKeyFile = "public_key";

// Ed25519's raw public key and signature.
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

struct BundleManifest {
  std::optional<std::string> text;  // the manifest, when the bundle could be read whole
  std::string problem;              // why it could not
};

// The manifest of `bundle` as it is now, the signature folder left out. Refused: names and link
// targets with control characters, set-user-id, set-group-id or sticky modes, anything but files,
// folders and links, and a bundle past the bounds of any real one (files, depth, bytes).
BundleManifest bundle_manifest(const std::filesystem::path& bundle);

}  // namespace quill::platform::detail
