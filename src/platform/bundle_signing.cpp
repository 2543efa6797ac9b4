/*
 * Signs a folder with a private key: a manifest of the folder is signed, and the manifest text,
 * its signature and the matching public key are written as three files into a signature folder
 * inside it. All reading and cryptography happens in memory first; the old signature folder is
 * replaced only once that has succeeded. The same manifest string is both signed and written, so
 * the stored file matches its signature byte for byte. Failures come back as a Status carrying
 * text.
 */
#include "platform/bundle_signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/bundle_manifest.h"
#include "platform/bundle_signature.h"
#include "platform/openssl_helpers.h"
#include "platform/os_error.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using detail::kKeyBytes;
using detail::kSignatureBytes;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

bool write_whole(const fs::path& path, const std::string& bytes, std::string& problem) {
  // O_EXCL makes an existing file an error instead of overwriting it, so the caller has to clear
  // the folder beforehand.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = path.string() + ": " + os_error_text(errno);
    return false;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write stored nothing, so the same range is tried again with `done` unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = path.string() + ": " + os_error_text(errno);
      ::close(fd);
      return false;
    }
    // A write may take fewer bytes than asked: of 100 bytes, 60 may go first, and the next round
    // sends the 40 from offset 60.
    done += static_cast<std::size_t>(n);
  }
  // Readable by all whatever the signer's umask, like the rest of a release.
  int error = ::fchmod(fd, 0644) != 0 ? errno : 0;
  // close can report a write error that was held back, so its result counts too, but an earlier
  // fchmod error is kept as the first cause.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    problem = path.string() + ": " + os_error_text(error);
    return false;
  }
  return true;
}

}  // namespace

Status sign_bundle(const fs::path& bundle, const fs::path& private_key_pem) {
  std::string problem;
  detail::Pkey key = detail::read_private_key(private_key_pem, problem);
  if (!key) return Status::failure(problem);

  struct stat st {};
  // lstat does not follow a link, so a symbolic link to a folder is refused as well.
  if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::failure(bundle.string() + ": not a folder");
  }
  const detail::BundleManifest manifest = detail::bundle_manifest(bundle);
  if (!manifest.text) return Status::failure(manifest.problem);

  MdCtx ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureBytes, '\0');
  std::size_t length = signature.size();
  // Ed25519 does its own hashing, hence no digest is named and the message is signed in one call.
  // `length` goes in as the buffer's size and comes back as the bytes written, which must fill it
  // exactly.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(manifest.text->data()),
                     manifest.text->size()) != 1 ||
      length != kSignatureBytes) {
    return Status::failure(detail::openssl_problem("could not sign the manifest"));
  }
  std::string public_key(kKeyBytes, '\0');
  length = public_key.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()),
                                  &length) != 1 ||
      length != kKeyBytes) {
    return Status::failure(detail::openssl_problem("could not read the public key"));
  }

  const fs::path folder = bundle / kSignatureFolder;
  std::error_code ec;
  // A missing folder is no error here. Any failure above this step leaves an existing signature as
  // it was.
  fs::remove_all(folder, ec);
  if (ec) return Status::failure(folder.string() + ": " + ec.message());
  fs::create_directories(folder, ec);
  // The mode is set explicitly because the umask may have narrowed it when the folder was created.
  if (!ec) fs::permissions(folder, fs::perms(0755), ec);
  if (ec) return Status::failure(folder.string() + ": " + ec.message());
  if (!write_whole(folder / detail::kManifestFile, *manifest.text, problem) ||
      !write_whole(folder / detail::kSignatureFile, signature, problem) ||
      !write_whole(folder / detail::kPublicKeyFile, public_key, problem)) {
    return Status::failure(problem);
  }
  return {};
}

}  // namespace quill::platform
