#pragma once
// The signature of an application bundle: a manifest of every file in it (relative path, mode,
// SHA-256 of a regular file's bytes, a symlink's target), an Ed25519 signature of the manifest,
// and the public key that checks it, all kept in the bundle's "Contents/_CodeSignature" folder.
// The update install accepts a new bundle only when it verifies and carries the same key as the
// running one. Signing is the packaging's alone (platform/bundle_signing.h).
#include <filesystem>
#include <optional>
#include <string>

#include "platform/status.h"

namespace quill::platform {

inline constexpr const char* kSignatureFolder = "Contents/_CodeSignature";
// The release's version ("0.7.0"), a file of the bundle signed like every other: the install
// refuses a download that is not newer than the running program.
inline constexpr const char* kBundleVersionFile = "Contents/Resources/version.txt";

// Gives the parts of `bundle` that its manifest leaves out, the bundle folder itself and the
// signature folder with its three files, their fixed modes (folders 0755, files 0644): no mode of
// theirs may come from a download, as nothing checks it. A missing part, or a link in a part's
// place, is left alone. Done, or the failure's description.
Status fix_unsigned_modes(const std::filesystem::path& bundle);

struct BundleVerification {
  std::optional<std::string> public_key;  // the raw 32 key bytes when the bundle verified
  std::string problem;                    // why it did not
};

// Checks the manifest's signature with the bundle's own public key, then every file against the
// manifest: none missing, none added, none changed in bytes, mode or link target, and none
// set-user-id, set-group-id or sticky (nor does sign_bundle sign such a bundle). Bounded: a
// manifest or key file larger than a real one is refused unread.
BundleVerification verify_bundle(const std::filesystem::path& bundle);

}  // namespace quill::platform
