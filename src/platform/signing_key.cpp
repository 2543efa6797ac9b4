/*
 * Creates Ed25519 key files and reads them back through OpenSSL. Creation renders the new key as
 * PEM in memory, then writes that text to a file that must not exist yet. Reading goes through
 * read_private_key, which parses the file and checks the key's type before signing_public_key
 * extracts the public half. Failures come back as text, with OpenSSL's own reason added where its
 * queue holds one.
 */
#include "platform/signing_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/bounded_read.h"
#include "platform/openssl_helpers.h"
#include "platform/os_error.h"

namespace quill::platform {
namespace detail {

namespace {
// A PEM Ed25519 key is about 120 bytes; room for comments and other line endings.
constexpr std::size_t kMaxKeyFileBytes = 16 * 1024;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
}  // namespace

std::string openssl_problem(const std::string& what) {
  // Takes the oldest queued entry, then drops the rest so that they cannot be blamed for a later
  // failure.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return what + " (" + text + ")";
}

Pkey read_private_key(const std::filesystem::path& pem, std::string& problem) {
  auto text = read_bounded(pem, kMaxKeyFileBytes, problem);
  if (!text) return nullptr;
  // This BIO reads straight from the buffer of text without copying it, so text must stay
  // untouched until the key is parsed.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // Wiped before the outcome is checked, so that the key text is cleared on failure too.
  OPENSSL_cleanse(text->data(), text->size());
  if (!key) {
    problem = openssl_problem(pem.string() + ": not a PEM private key");
    return nullptr;
  }
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    problem = pem.string() + ": not an Ed25519 key";
    return nullptr;
  }
  return key;
}

}  // namespace detail

Status write_new_signing_key(const std::filesystem::path& private_key_pem) {
  detail::Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return Status::failure(detail::openssl_problem("could not make a key"));
  std::unique_ptr<BIO, detail::BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return Status::failure(detail::openssl_problem("could not write the key"));
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);

  // O_EXCL fails on any existing name, and mode 0600 applies from creation, so there is no moment
  // when others could read the key.
  const int fd =
      ::open(private_key_pem.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Status::failure(private_key_pem.string() + ": " + os_error_text(errno));
  }
  std::optional<std::string> problem;
  // A write may take only part of the text: done advances by what went, and the next turn resumes
  // there.
  for (long done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = private_key_pem.string() + ": " + os_error_text(errno);
      break;
    }
    done += n;
  }
  // Closing can report a delayed write error; a problem found earlier is kept instead.
  if (::close(fd) != 0 && !problem) {
    problem = private_key_pem.string() + ": " + os_error_text(errno);
  }
  // The bytes belong to bio, so they are cleared while it is still alive.
  OPENSSL_cleanse(data, static_cast<std::size_t>(size));
  // On failure the partial file is removed, or O_EXCL would refuse the next attempt at the same
  // path.
  if (!problem) return {};
  ::unlink(private_key_pem.c_str());
  return Status::failure(*problem);
}

SigningPublicKey signing_public_key(const std::filesystem::path& private_key_pem) {
  SigningPublicKey out;
  detail::Pkey key = detail::read_private_key(private_key_pem, out.problem);
  if (!key) return out;
  std::string raw(32, '\0');
  // Goes in as the room available and comes back as the length written; anything but 32 counts as
  // failure.
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) !=
          1 ||
      size != raw.size()) {
    out.problem = detail::openssl_problem("could not read the public key");
    return out;
  }
  out.raw = std::move(raw);
  return out;
}

}  // namespace quill::platform
