#pragma once
// Small RAII holders and readers shared by the signing-key and bundle-signature code.
#include <openssl/evp.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quill::platform::detail {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The description of the most recent OpenSSL failure on this thread (the queue is emptied).
std::string openssl_problem(const std::string& what);

// The whole file, refused when it is larger than `max_bytes`, a link or not a regular file.
std::optional<std::string> read_bounded(const std::filesystem::path& path, std::size_t max_bytes,
                                        std::string& problem);

// The Ed25519 private key of a PEM file.
Pkey read_private_key(const std::filesystem::path& pem, std::string& problem);

}  // namespace quill::platform::detail
