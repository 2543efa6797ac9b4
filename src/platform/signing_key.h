#pragma once
// The Ed25519 key that signs release bundles. Its private half lives in a PEM file outside the
// repository; the bundle carries only the public half.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/status.h"

namespace quill::platform {

// Makes a new key pair and writes its private key as PEM to `private_key_pem`, readable by its
// owner only. An existing file is never replaced. Done, or the failure's description.
Status write_new_signing_key(const std::filesystem::path& private_key_pem);

struct SigningPublicKey {
  std::optional<std::string> raw;  // the 32 key bytes
  std::string problem;             // why the file gave none
};

// The public key of the Ed25519 private key in the PEM file.
SigningPublicKey signing_public_key(const std::filesystem::path& private_key_pem);

}  // namespace quill::platform
