#include "bundle_tool/bundle_assembly.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bundle_signature.h"
#include "platform/signing_key.h"
#include "platform/zip_archive.h"
#include "support/temp_folder.h"
#include "ui/kit/linux_font_files.h"

namespace quill::bundle_tool {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::TempFolder;

TEST(ReleaseZip, UnpacksToASignedBundleWithTheExecutableAndItsFonts) {
  TempFolder tmp;
  const fs::path key = tmp / "release.pem";
  ASSERT_EQ(platform::write_new_signing_key(key), Status());
  const fs::path program = tmp / "quillbloom";
  test::write_file(program, "#!/bin/sh\ntouch \"$HOME/ran\"\n", 0700);
  const fs::path reader = tmp / fs::path(kBundlePictureReader).filename();
  test::write_file(reader, "#!/bin/sh\n", 0700);
  fs::create_directories(tmp / "work");

  const fs::path zip = tmp / kReleaseZipName;
  ASSERT_EQ(make_release_zip(program, "1.2.3", key, tmp / "work", zip), Status());
  ASSERT_EQ(platform::unpack_zip(zip, tmp / "unpacked"), Status());

  const fs::path bundle = tmp / "unpacked" / kBundleName;
  const platform::BundleVerification check = platform::verify_bundle(bundle);
  ASSERT_TRUE(check.public_key.has_value()) << check.problem;
  EXPECT_EQ(check.public_key, platform::signing_public_key(key).raw);
  EXPECT_EQ(read_file(bundle / kBundleExecutable), read_file(program));
  EXPECT_EQ(mode_of(bundle / kBundleExecutable), 0755u);
  EXPECT_EQ(read_file(bundle / kBundlePictureReader), read_file(reader));
  EXPECT_EQ(mode_of(bundle / kBundlePictureReader), 0755u);
  EXPECT_EQ(mode_of(bundle / "Contents"), 0755u);
  // The version the install reads, signed with the rest.
  EXPECT_EQ(read_file(bundle / platform::kBundleVersionFile), "1.2.3");
  EXPECT_EQ(mode_of(bundle / platform::kBundleVersionFile), 0644u);

  // The first installed file of each family, as the program looks for it inside its bundle.
  for (const auto* family :
       {&ui::kLinuxHandFonts[0], &ui::kLinuxSerifFonts[0], &ui::kLinuxSystemUiFonts[0]}) {
    const fs::path copy = bundle / ui::kBundledFontsFolder / fs::path(family->path).filename();
    EXPECT_EQ(read_file(copy), read_file(family->path)) << copy;
    EXPECT_EQ(mode_of(copy), 0644u);
  }
}

TEST(ReleaseZip, RefusesAnExistingBundleAMissingExecutableAndAMissingReader) {
  TempFolder tmp;
  test::write_file(tmp / "quillbloom", "x", 0755);
  fs::create_directories(tmp / "Quillbloom.app");
  EXPECT_TRUE(assemble_bundle(tmp / "quillbloom", tmp / "Quillbloom.app", "1.2.3").failed());
  EXPECT_TRUE(fs::is_empty(tmp / "Quillbloom.app"));
  EXPECT_TRUE(assemble_bundle(tmp / "missing", tmp / "Other.app", "1.2.3").failed());
  // A bundle without its picture reader would show no one's picture.
  const Status without_reader = assemble_bundle(tmp / "quillbloom", tmp / "Third.app", "1.2.3");
  ASSERT_TRUE(without_reader.failed());
  EXPECT_NE(without_reader.error().find("picture reader"), std::string::npos);
}

}  // namespace
}  // namespace quill::bundle_tool
