#pragma once
// The OpenSSL pieces shared by the signing-key and bundle-signing code.
#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quill::platform::detail {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The description of the most recent OpenSSL failure on this thread (the queue is emptied).
std::string openssl_problem(const std::string& what);

// The Ed25519 private key of a PEM file.
Pkey read_private_key(const std::filesystem::path& pem, std::string& problem);

}  // namespace quill::platform::detail
