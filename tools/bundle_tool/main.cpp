// quill_bundle_tool: makes the signing key, and signs, checks and zips release bundles.
//   keygen <private-key.pem>         a new Ed25519 key, readable by its owner only
//   public-key <private-key.pem>     the key's public half in hexadecimal
//   assemble <executable> <bundle>   lays out Quillbloom.app around the executable, this
//                                    source tree's version in it
//   sign <bundle> <private-key.pem>  writes the bundle's signature
//   verify <bundle>                  checks it; prints the signer's public key
//   zip <bundle> <zip>               writes the release zip
//   unzip <zip> <folder>             unpacks a zip the way the update install does
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "bundle_tool/bundle_assembly.h"
#include "platform/bundle_signature.h"
#include "platform/bundle_signing.h"
#include "platform/hex_text.h"
#include "platform/signing_key.h"
#include "platform/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using quill::platform::to_hex;

int usage() {
  std::fputs(
      "usage: quill_bundle_tool keygen <private-key.pem>\n"
      "       quill_bundle_tool public-key <private-key.pem>\n"
      "       quill_bundle_tool assemble <executable> <bundle>\n"
      "       quill_bundle_tool sign <bundle> <private-key.pem>\n"
      "       quill_bundle_tool verify <bundle>\n"
      "       quill_bundle_tool zip <bundle> <zip>\n"
      "       quill_bundle_tool unzip <zip> <folder>\n",
      stderr);
  return 2;
}

int report(const quill::Status& status) {
  if (status.ok()) return 0;
  std::fprintf(stderr, "quill_bundle_tool: %s\n", status.error().c_str());
  return 1;
}

// The work tree holding `path`, if any: a signing key must never be committed by accident.
std::optional<fs::path> enclosing_repository(const fs::path& path) {
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(path, ec), ec).parent_path();
  for (; !folder.empty(); folder = folder.parent_path()) {
    if (fs::exists(folder / ".git", ec)) return folder;
    if (folder == folder.root_path()) break;
  }
  return std::nullopt;
}

int keygen(const fs::path& pem) {
  if (auto repository = enclosing_repository(pem)) {
    return report(quill::Status::failure("refusing to write a signing key inside the repository " +
                                         repository->string() + "; keep it outside any checkout"));
  }
  if (int status = report(quill::platform::write_new_signing_key(pem))) return status;
  const auto key = quill::platform::signing_public_key(pem);
  std::printf("%s\n", to_hex(key.raw.value_or("")).c_str());
  return 0;
}

// Signs only with a key that nobody else may read or change, as ssh does with its keys: a key
// others could read may have been copied, and one they could change may be theirs.
int sign(const fs::path& bundle, const fs::path& pem) {
  std::error_code ec;
  const fs::perms perms = fs::status(pem, ec).permissions();
  if (!ec && (perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
    return report(quill::Status::failure("refusing the signing key " + pem.string() +
                                         ": others may read or change it; chmod 600 it first"));
  }
  return report(quill::platform::sign_bundle(bundle, pem));
}

int public_key(const fs::path& pem) {
  const auto key = quill::platform::signing_public_key(pem);
  if (!key.raw) return report(quill::Status::failure(key.problem));
  std::printf("%s\n", to_hex(*key.raw).c_str());
  return 0;
}

int verify(const fs::path& bundle) {
  const auto result = quill::platform::verify_bundle(bundle);
  if (!result.public_key) {
    return report(quill::Status::failure(bundle.string() + ": " + result.problem));
  }
  std::printf("%s\n", to_hex(*result.public_key).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "keygen" && argc == 3) return keygen(argv[2]);
  if (command == "public-key" && argc == 3) return public_key(argv[2]);
  if (command == "assemble" && argc == 4) {
    return report(quill::bundle_tool::assemble_bundle(argv[2], argv[3], QUILL_PROGRAM_VERSION));
  }
  if (command == "sign" && argc == 4) return sign(argv[2], argv[3]);
  if (command == "verify" && argc == 3) return verify(argv[2]);
  if (command == "zip" && argc == 4) return report(quill::platform::write_zip(argv[2], argv[3]));
  if (command == "unzip" && argc == 4) return report(quill::platform::unpack_zip(argv[2], argv[3]));
  return usage();
}
