#include "platform/bundle_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/openssl_helpers.h"
#include "platform/quoted_name.h"
#include "platform/signing_key.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

// The signature folder's three files.
constexpr const char* kManifestFile = "manifest";
constexpr const char* kSignatureFile = "signature";
constexpr const char* kPublicKeyFile = "public_key";
constexpr const char* kManifestHeader = "quillbloom bundle manifest 1\n";

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
// Far above any real bundle of ours; a bundle past them is refused rather than read.
constexpr std::size_t kMaxManifestBytes = 16u << 20;
constexpr std::size_t kMaxEntries = 100'000;
constexpr int kMaxDepth = 64;
constexpr std::uint64_t kMaxFileBytes = 1ull << 30;
constexpr std::uint64_t kMaxTotalBytes = 4ull << 30;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

std::string describe(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Names and link targets with control characters are refused: with them excluded, a tab-separated
// line can be read back only one way.
bool plain_text(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

class ManifestBuilder {
 public:
  explicit ManifestBuilder(fs::path bundle) : bundle_(std::move(bundle)) {}

  // The manifest of the bundle as it is now, or the problem in `problem_`.
  std::optional<std::string> build() {
    if (!walk("", 0)) return std::nullopt;
    std::sort(lines_.begin(), lines_.end());
    std::string out = kManifestHeader;
    for (const auto& [path, line] : lines_) out += line;
    return out;
  }
  const std::string& problem() const { return problem_; }

 private:
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool walk(const std::string& relative, int depth) {
    if (depth > kMaxDepth) return fail(relative + ": nested too deeply");
    const fs::path folder = relative.empty() ? bundle_ : bundle_ / relative;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string path = relative.empty() ? name : relative + "/" + name;
      if (path == kSignatureFolder) continue;
      if (!add(path, depth)) return false;
    }
    if (ec) return fail(folder.string() + ": " + ec.message());
    return true;
  }

  bool add(const std::string& path, int depth) {
    if (!plain_text(path)) {
      return fail("the name of " + quoted_name(path) + " has a control character");
    }
    if (lines_.size() >= kMaxEntries) return fail("the bundle has too many files");
    const fs::path full = bundle_ / path;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) return fail(path + ": " + describe(errno));
    // Never signed nor accepted: set-id bits would run a program with its owner's powers, and
    // none of the three has a use in a bundle.
    if ((st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) {
      return fail(path + " is set-user-id, set-group-id or sticky");
    }
    const std::string mode = octal_mode(st.st_mode);
    if (S_ISDIR(st.st_mode)) {
      lines_.emplace_back(path, "d\t" + mode + "\t-\t" + path + "\n");
      return walk(path, depth + 1);
    }
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const std::string target = fs::read_symlink(full, ec).string();
      if (ec) return fail(path + ": " + ec.message());
      if (!plain_text(target))
        return fail("the link target of " + path + " has a control character");
      lines_.emplace_back(path, "l\t" + mode + "\t" + target + "\t" + path + "\n");
      return true;
    }
    if (!S_ISREG(st.st_mode)) return fail(path + ": not a file, folder or link");
    std::string digest;
    if (!hash_file(full, path, digest)) return false;
    lines_.emplace_back(path, "f\t" + mode + "\t" + digest + "\t" + path + "\n");
    return true;
  }

  bool hash_file(const fs::path& full, const std::string& path, std::string& digest) {
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(path + ": " + describe(errno));
    MdCtx ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(1 << 16);
    std::uint64_t size = 0;
    while (ok) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return fail(path + ": " + describe(errno));
      }
      if (n == 0) break;
      size += static_cast<std::uint64_t>(n);
      total_ += static_cast<std::uint64_t>(n);
      if (size > kMaxFileBytes || total_ > kMaxTotalBytes) {
        ::close(fd);
        return fail(path + ": larger than a bundle's file may be");
      }
      ok = EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &length) != 1) {
      return fail(detail::openssl_problem(path + ": could not hash"));
    }
    digest = to_hex(std::string(reinterpret_cast<char*>(out), length));
    return true;
  }

  fs::path bundle_;
  std::vector<std::pair<std::string, std::string>> lines_;
  std::uint64_t total_ = 0;
  std::string problem_;
};

bool write_whole(const fs::path& path, const std::string& bytes, std::string& problem) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = path.string() + ": " + describe(errno);
    return false;
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = path.string() + ": " + describe(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Readable by all whatever the signer's umask, like the rest of a release.
  int error = ::fchmod(fd, 0644) != 0 ? errno : 0;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    problem = path.string() + ": " + describe(error);
    return false;
  }
  return true;
}

// Path → the rest of its line, for telling what differs between two manifests.
std::map<std::string, std::string> manifest_entries(const std::string& manifest) {
  std::map<std::string, std::string> out;
  std::size_t start = manifest.find('\n');
  while (start != std::string::npos && start + 1 < manifest.size()) {
    const std::size_t end = manifest.find('\n', start + 1);
    const std::string line = manifest.substr(start + 1, end - start - 1);
    const std::size_t tab = line.rfind('\t');
    if (tab != std::string::npos) out[line.substr(tab + 1)] = line.substr(0, tab);
    start = end;
  }
  return out;
}

// The first difference between the signed manifest and the bundle as it is.
std::string first_difference(const std::string& signed_manifest, const std::string& actual) {
  const auto expected = manifest_entries(signed_manifest);
  const auto found = manifest_entries(actual);
  for (const auto& [path, line] : expected) {
    auto it = found.find(path);
    if (it == found.end()) return path + " is missing";
    if (it->second == line) continue;
    // kind \t mode \t digest-or-target
    if (it->second[0] != line[0]) return path + " is not of the signed kind";
    if (it->second.substr(2, 4) != line.substr(2, 4)) return "the mode of " + path + " changed";
    if (line[0] == 'l') return "the link target of " + path + " changed";
    return "the contents of " + path + " changed";
  }
  for (const auto& [path, line] : found) {
    if (!expected.count(path)) return path + " was added";
  }
  return "the bundle's files differ from the signed manifest";
}

}  // namespace

Status sign_bundle(const fs::path& bundle, const fs::path& private_key_pem) {
  std::string problem;
  detail::Pkey key = detail::read_private_key(private_key_pem, problem);
  if (!key) return Status::failure(problem);

  struct stat st {};
  if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Status::failure(bundle.string() + ": not a folder");
  }
  ManifestBuilder builder(bundle);
  const std::optional<std::string> manifest = builder.build();
  if (!manifest) return Status::failure(builder.problem());

  MdCtx ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureBytes, '\0');
  std::size_t length = signature.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(manifest->data()),
                     manifest->size()) != 1 ||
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
  fs::remove_all(folder, ec);
  if (ec) return Status::failure(folder.string() + ": " + ec.message());
  fs::create_directories(folder, ec);
  if (!ec) fs::permissions(folder, fs::perms(0755), ec);
  if (ec) return Status::failure(folder.string() + ": " + ec.message());
  if (!write_whole(folder / kManifestFile, *manifest, problem) ||
      !write_whole(folder / kSignatureFile, signature, problem) ||
      !write_whole(folder / kPublicKeyFile, public_key, problem)) {
    return Status::failure(problem);
  }
  return {};
}

Status fix_unsigned_modes(const fs::path& bundle) {
  const fs::path folder = bundle / kSignatureFolder;
  // The bundle folder first: its mode may keep the others out of reach.
  const std::pair<fs::path, mode_t> parts[] = {
      {bundle, 0755},
      {folder, 0755},
      {folder / kManifestFile, 0644},
      {folder / kSignatureFile, 0644},
      {folder / kPublicKeyFile, 0644},
  };
  for (const auto& [path, mode] : parts) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return Status::failure(quoted_name(path.string()) + ": " + describe(errno));
    }
    // Anything else in a part's place (a link above all) is left alone for the verification to
    // refuse. Between this look and the change nothing can swap the part: the callers' folders
    // are their own (the private work folder, the fresh staged copy).
    const bool expected = mode == 0755 ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!expected && path == bundle) return {};  // no parts to reach through it
    if (!expected || (st.st_mode & 07777) == mode) continue;
    if (::chmod(path.c_str(), mode) != 0)
      return Status::failure(quoted_name(path.string()) + ": " + describe(errno));
  }
  return {};
}

BundleVerification verify_bundle(const fs::path& bundle) {
  BundleVerification out;
  struct stat st {};
  if (::lstat(bundle.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    out.problem = quoted_name(bundle.string()) + " is not a folder";
    return out;
  }
  const fs::path folder = bundle / kSignatureFolder;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    out.problem = "the bundle is not signed";
    return out;
  }
  // Exactly the three files: nothing else may hide in the one folder the manifest leaves out.
  std::error_code ec;
  std::size_t count = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != kManifestFile && name != kSignatureFile && name != kPublicKeyFile) {
      out.problem = std::string(kSignatureFolder) + " holds an unexpected file";
      return out;
    }
    ++count;
  }
  if (ec || count != 3) {
    out.problem = "the bundle's signature is incomplete";
    return out;
  }

  std::string problem;
  const auto public_key = detail::read_bounded(folder / kPublicKeyFile, kKeyBytes, problem);
  const auto signature =
      public_key ? detail::read_bounded(folder / kSignatureFile, kSignatureBytes, problem)
                 : std::nullopt;
  const auto manifest =
      signature ? detail::read_bounded(folder / kManifestFile, kMaxManifestBytes, problem)
                : std::nullopt;
  if (!manifest) {
    out.problem = problem;
    return out;
  }
  if (public_key->size() != kKeyBytes || signature->size() != kSignatureBytes) {
    out.problem = "the bundle's signature is malformed";
    return out;
  }

  detail::Pkey key(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key->data()),
      public_key->size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                       signature->size(), reinterpret_cast<const unsigned char*>(manifest->data()),
                       manifest->size()) != 1) {
    detail::openssl_problem("");
    out.problem = "the manifest's signature does not match";
    return out;
  }

  ManifestBuilder builder(bundle);
  const std::optional<std::string> actual = builder.build();
  if (!actual) {
    out.problem = builder.problem();
    return out;
  }
  if (*actual != *manifest) {
    out.problem = first_difference(*manifest, *actual);
    return out;
  }
  out.public_key = *public_key;
  return out;
}

}  // namespace quill::platform
