#pragma once
// Signing an application bundle (see platform/bundle_signature.h): for the packaging tool and the
// tests only, so that the program itself needs no signer.
#include <filesystem>

#include "platform/status.h"

namespace quill::platform {

// Writes the signature folder of `bundle` with the Ed25519 private key in the PEM file
// `private_key_pem`. Done, or the failure's description.
Status sign_bundle(const std::filesystem::path& bundle,
                   const std::filesystem::path& private_key_pem);

}  // namespace quill::platform
