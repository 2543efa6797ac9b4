#include "platform/bundle_signature.h"

#include <nettle/eddsa.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <system_error>
#include <utility>

#include "platform/bounded_read.h"
#include "platform/bundle_manifest.h"
#include "platform/os_error.h"
#include "platform/quoted_name.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using detail::kKeyBytes;
using detail::kManifestFile;
using detail::kPublicKeyFile;
using detail::kSignatureBytes;
using detail::kSignatureFile;

static_assert(kKeyBytes == ED25519_KEY_SIZE && kSignatureBytes == ED25519_SIGNATURE_SIZE);

// Far above any real bundle's manifest; a larger one is refused unread.
constexpr std::size_t kMaxManifestBytes = 16u << 20;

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
    // Names quoted and escaped: a name may hold quotes or words that read as part of the text.
    const std::string name = quoted_name(path);
    if (it == found.end()) return name + " is missing";
    if (it->second == line) continue;
    // kind \t mode \t digest-or-target
    if (it->second[0] != line[0]) return name + " is not of the signed kind";
    if (it->second.substr(2, 4) != line.substr(2, 4)) return "the mode of " + name + " changed";
    if (line[0] == 'l') return "the link target of " + name + " changed";
    return "the contents of " + name + " changed";
  }
  for (const auto& [path, line] : found) {
    if (!expected.count(path)) return quoted_name(path) + " was added";
  }
  return "the bundle's files differ from the signed manifest";
}

}  // namespace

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
      return Status::failure(quoted_name(path.string()) + ": " + os_error_text(errno));
    }
    // Anything else in a part's place (a link above all) is left alone for the verification to
    // refuse. Between this look and the change nothing can swap the part: the callers' folders
    // are their own (the private work folder, the fresh staged copy).
    const bool expected = mode == 0755 ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    if (!expected && path == bundle) return {};  // no parts to reach through it
    if (!expected || (st.st_mode & 07777) == mode) continue;
    if (::chmod(path.c_str(), mode) != 0)
      return Status::failure(quoted_name(path.string()) + ": " + os_error_text(errno));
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

  // Sizes checked above: the verifier reads exactly 32 key and 64 signature bytes.
  if (ed25519_sha512_verify(reinterpret_cast<const std::uint8_t*>(public_key->data()),
                            manifest->size(),
                            reinterpret_cast<const std::uint8_t*>(manifest->data()),
                            reinterpret_cast<const std::uint8_t*>(signature->data())) != 1) {
    out.problem = "the manifest's signature does not match";
    return out;
  }

  const detail::BundleManifest actual = detail::bundle_manifest(bundle);
  if (!actual.text) {
    out.problem = actual.problem;
    return out;
  }
  if (*actual.text != *manifest) {
    out.problem = first_difference(*manifest, *actual.text);
    return out;
  }
  out.public_key = *public_key;
  return out;
}

}  // namespace quill::platform
