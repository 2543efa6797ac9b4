/*
 * Builds the program's bundle folder, signs it and packs it into a release zip. Assembly copies
 * the executable, the picture reader and one font for each family, then writes the version file.
 * Signing has to come after all of that, because it covers the finished folder, and the zip is
 * written only once the signature has been checked. Each step returns a Status, and the first
 * failure ends the run.
 */
#include "bundle_tool/bundle_assembly.h"

#include <fstream>
#include <span>
#include <system_error>

#include "platform/bundle_signature.h"
#include "platform/bundle_signing.h"
#include "platform/signing_key.h"
#include "platform/zip_archive.h"
#include "ui/kit/linux_font_files.h"

namespace quill::bundle_tool {
namespace {

namespace fs = std::filesystem;

// An existing target is an error, since no overwrite option is given. The mode is set explicitly
// so that it does not depend on the source file's.
Status copy_with_mode(const fs::path& from, const fs::path& to, fs::perms mode) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (!ec) fs::permissions(to, mode, ec);
  if (ec) return Status::failure(from.string() + " → " + to.string() + ": " + ec.message());
  return {};
}

// Copies the first installed candidate and stops there, so the order of the list is the order of
// preference. It fails only if no candidate is a regular file or a copy fails.
Status add_font(const fs::path& fonts, const char* family,
                std::span<const ui::LinuxFontFile> files) {
  for (const ui::LinuxFontFile& file : files) {
    std::error_code ec;
    if (!fs::is_regular_file(file.path, ec)) continue;
    constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    if (Status copied =
            copy_with_mode(file.path, fonts / fs::path(file.path).filename(), kReadable);
        copied.failed()) {
      return copied;
    }
    // The font's licence travels with it, named after its package.
    const fs::path copyright(file.copyright);
    const fs::path licence = fonts / (copyright.parent_path().filename().string() + ".copyright");
    // Fonts from one package share a licence file, and copying it a second time would fail because
    // the target exists.
    if (fs::exists(licence, ec) || !fs::is_regular_file(copyright, ec)) return {};
    return copy_with_mode(copyright, licence, kReadable);
  }
  return Status::failure(std::string("no font file of the ") + family +
                         " family is installed (scripts/install-deps)");
}

}  // namespace

Status assemble_bundle(const fs::path& executable, const fs::path& bundle,
                       const std::string& version) {
  std::error_code ec;
  if (!fs::is_regular_file(executable, ec)) {
    return Status::failure(executable.string() + ": not a file");
  }
  // Starting from a new folder keeps leftover files out of what gets signed. A failure later on
  // leaves the folder behind, so another try needs it gone.
  if (fs::exists(bundle, ec)) return Status::failure(bundle.string() + ": already there");
  const fs::path program = bundle / kBundleExecutable;
  const fs::path fonts = bundle / ui::kBundledFontsFolder;
  fs::create_directories(program.parent_path(), ec);
  // Each step runs only while ec is clear, so the first error survives until the single test
  // below.
  if (!ec) fs::create_directories(fonts, ec);
  // The usual folder modes whatever the packager's umask: the modes are signed.
  for (const fs::path& folder :
       {bundle, bundle / "Contents", program.parent_path(), fonts.parent_path(), fonts}) {
    if (!ec) fs::permissions(folder, fs::perms(0755), ec);
  }
  if (ec) return Status::failure(bundle.string() + ": " + ec.message());

  constexpr auto kRunnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  if (Status copied = copy_with_mode(executable, program, kRunnable); copied.failed()) {
    return copied;
  }
  // The reader is looked for in the executable's own folder, under the file name it has in the
  // bundle.
  const fs::path reader = executable.parent_path() / fs::path(kBundlePictureReader).filename();
  if (!fs::is_regular_file(reader, ec)) {
    return Status::failure(reader.string() + ": no picture reader beside the executable");
  }
  if (Status copied = copy_with_mode(reader, bundle / kBundlePictureReader, kRunnable);
      copied.failed()) {
    return copied;
  }
  if (Status added = add_font(fonts, "system-ui", ui::kLinuxSystemUiFonts); added.failed()) {
    return added;
  }
  if (Status added = add_font(fonts, "hand", ui::kLinuxHandFonts); added.failed()) return added;
  if (Status added = add_font(fonts, "serif", ui::kLinuxSerifFonts); added.failed()) return added;
  const fs::path version_file = bundle / platform::kBundleVersionFile;
  std::ofstream out(version_file, std::ios::binary | std::ios::trunc);
  out << version;
  // Closing flushes the buffer, so a write that fails only then is still caught by the test that
  // follows.
  out.close();
  if (!out) return Status::failure(version_file.string() + ": could not be written");
  fs::permissions(version_file, fs::perms(0644), ec);
  if (ec) return Status::failure(version_file.string() + ": " + ec.message());
  return {};
}

// The bundle is built inside work_folder, which must not already contain one.
Status make_release_zip(const fs::path& executable, const std::string& version,
                        const fs::path& private_key_pem, const fs::path& work_folder,
                        const fs::path& zip) {
  const fs::path bundle = work_folder / kBundleName;
  if (Status assembled = assemble_bundle(executable, bundle, version); assembled.failed()) {
    return assembled;
  }
  if (Status signed_bundle = platform::sign_bundle(bundle, private_key_pem);
      signed_bundle.failed()) {
    return signed_bundle;
  }
  const platform::BundleVerification check = platform::verify_bundle(bundle);
  if (!check.public_key) {
    return Status::failure("the signed bundle does not verify: " + check.problem);
  }
  // Verification alone shows that the bundle matches the key it carries; this comparison ties that
  // key to the private key passed in.
  if (check.public_key != platform::signing_public_key(private_key_pem).raw) {
    return Status::failure("the signed bundle carries another key");
  }
  return platform::write_zip(bundle, zip);
}

}  // namespace quill::bundle_tool
