#include "platform/bundle_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/bundle_signing.h"
#include "platform/hex_text.h"
#include "platform/signing_key.h"
#include "support/temp_folder.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::write_file;

class BundleSignature : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(write_new_signing_key(key_), Status());
    make_bundle(bundle_);
  }

  static void make_bundle(const fs::path& bundle) {
    write_file(bundle / "Contents/MacOS/quillbloom", "#!/bin/sh\necho hi\n", 0755);
    write_file(bundle / "Contents/Resources/fonts/Face.otf", std::string(100'000, 'f'));
    write_file(bundle / "Contents/Resources/name with spaces, ünïcode.txt", "x");
    fs::create_symlink("Resources/fonts", bundle / "Contents/fonts");
  }

  TempFolder tmp_;
  fs::path key_ = tmp_ / "release.pem";
  fs::path bundle_ = tmp_ / "Quillbloom.app";
};

TEST_F(BundleSignature, SignedBundleVerifiesWithItsKey) {
  ASSERT_EQ(sign_bundle(bundle_, key_), Status());
  const BundleVerification result = verify_bundle(bundle_);
  ASSERT_TRUE(result.public_key.has_value()) << result.problem;
  EXPECT_EQ(result.public_key, signing_public_key(key_).raw);
  EXPECT_EQ(result.public_key->size(), 32u);
  // Signing again (a signature already there) gives the same answer.
  ASSERT_EQ(sign_bundle(bundle_, key_), Status());
  EXPECT_EQ(verify_bundle(bundle_).public_key, result.public_key);
}

TEST_F(BundleSignature, AnyChangeAfterSigningFailsVerification) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* problem;
  } cases[] = {
      {"bytes",
       [](const fs::path& b) {
         write_file(b / "Contents/MacOS/quillbloom", "#!/bin/sh\necho evil\n", 0755);
       },
       R"(the contents of "Contents/MacOS/quillbloom" changed)"},
      {"added file", [](const fs::path& b) { write_file(b / "Contents/MacOS/helper", "x"); },
       R"("Contents/MacOS/helper" was added)"},
      {"added file whose name reads as text",
       [](const fs::path& b) { write_file(b / "Contents/x\" was added; \"y\\", "x"); },
       R"("Contents/x\" was added; \"y\\" was added)"},
      {"added folder", [](const fs::path& b) { fs::create_directory(b / "Contents/Plugins"); },
       R"("Contents/Plugins" was added)"},
      {"removed", [](const fs::path& b) { fs::remove(b / "Contents/Resources/fonts/Face.otf"); },
       R"("Contents/Resources/fonts/Face.otf" is missing)"},
      {"mode",
       [](const fs::path& b) { ::chmod((b / "Contents/Resources/fonts/Face.otf").c_str(), 0755); },
       R"(the mode of "Contents/Resources/fonts/Face.otf" changed)"},
      {"link target",
       [](const fs::path& b) {
         fs::remove(b / "Contents/fonts");
         fs::create_symlink("../../elsewhere", b / "Contents/fonts");
       },
       R"(the link target of "Contents/fonts" changed)"},
      {"link to file",
       [](const fs::path& b) {
         fs::remove(b / "Contents/fonts");
         write_file(b / "Contents/fonts", "x", 0777);
       },
       R"("Contents/fonts" is not of the signed kind)"},
      {"manifest edited",
       [](const fs::path& b) {
         const fs::path manifest = b / kSignatureFolder / "manifest";
         std::string text = test::read_file(manifest);
         text[text.size() - 2] ^= 1;
         fs::remove(manifest);
         write_file(manifest, text);
       },
       "the manifest's signature does not match"},
      {"signature edited",
       [](const fs::path& b) {
         const fs::path signature = b / kSignatureFolder / "signature";
         std::string bytes = test::read_file(signature);
         bytes[40] ^= 0x10;
         fs::remove(signature);
         write_file(signature, bytes);
       },
       "the manifest's signature does not match"},
      {"key cut short",
       [](const fs::path& b) {
         const fs::path key = b / kSignatureFolder / "public_key";
         const std::string bytes = test::read_file(key);
         fs::remove(key);
         write_file(key, bytes.substr(0, 31));
       },
       "the bundle's signature is malformed"},
      {"extra file in the signature folder",
       [](const fs::path& b) { write_file(b / kSignatureFolder / "run-me", "x", 0755); },
       "Contents/_CodeSignature holds an unexpected file"},
      {"unsigned", [](const fs::path& b) { fs::remove_all(b / kSignatureFolder); },
       "the bundle is not signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bundle = tmp_ / (std::string("case-") + c.what) / "Quillbloom.app";
    make_bundle(bundle);
    ASSERT_EQ(sign_bundle(bundle, key_), Status());
    c.change(bundle);
    const BundleVerification result = verify_bundle(bundle);
    EXPECT_FALSE(result.public_key.has_value());
    EXPECT_EQ(result.problem, c.problem);
  }
}

TEST_F(BundleSignature, AnotherKeysBundleVerifiesWithThatOtherKey) {
  const fs::path other_key = tmp_ / "other.pem";
  ASSERT_EQ(write_new_signing_key(other_key), Status());
  ASSERT_EQ(sign_bundle(bundle_, other_key), Status());
  const BundleVerification result = verify_bundle(bundle_);
  ASSERT_TRUE(result.public_key.has_value()) << result.problem;
  EXPECT_EQ(result.public_key, signing_public_key(other_key).raw);
  EXPECT_NE(result.public_key, signing_public_key(key_).raw);

  // A signature folder copied from a bundle of the right key does not carry its trust over.
  const fs::path genuine = tmp_ / "genuine/Quillbloom.app";
  make_bundle(genuine);
  write_file(genuine / "Contents/MacOS/quillbloom", "#!/bin/sh\necho genuine\n", 0755);
  ASSERT_EQ(sign_bundle(genuine, key_), Status());
  fs::remove_all(bundle_ / kSignatureFolder);
  fs::copy(genuine / kSignatureFolder, bundle_ / kSignatureFolder);
  EXPECT_EQ(verify_bundle(bundle_).problem,
            R"(the contents of "Contents/MacOS/quillbloom" changed)");
}

TEST_F(BundleSignature, SetIdAndStickyModesAreNeitherSignedNorAccepted) {
  const struct {
    const char* path;
    mode_t mode;
  } cases[] = {
      {"Contents/MacOS/quillbloom", 04755},
      {"Contents/MacOS", 02755},
      {"Contents/Resources", 01755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string problem = std::string(c.path) + " is set-user-id, set-group-id or sticky";
    const fs::path before = tmp_ / "before" / c.path / "Quillbloom.app";
    make_bundle(before);
    ASSERT_EQ(::chmod((before / c.path).c_str(), c.mode), 0);
    EXPECT_EQ(sign_bundle(before, key_).error_or_none(), problem);
    EXPECT_FALSE(fs::exists(before / kSignatureFolder));

    const fs::path after = tmp_ / "after" / c.path / "Quillbloom.app";
    make_bundle(after);
    ASSERT_EQ(sign_bundle(after, key_), Status());
    ASSERT_EQ(::chmod((after / c.path).c_str(), c.mode), 0);
    EXPECT_EQ(verify_bundle(after).problem, problem);
  }
}

// The bundle folder and the signature folder's modes are not in the manifest: they get fixed ones.
TEST_F(BundleSignature, UnsignedPartsGetFixedModes) {
  ASSERT_EQ(sign_bundle(bundle_, key_), Status());
  const fs::path folder = bundle_ / kSignatureFolder;
  const char* files[] = {"manifest", "signature", "public_key"};
  for (const char* file : files) ::chmod((folder / file).c_str(), 0666);
  ::chmod(folder.c_str(), 0777);
  ::chmod(bundle_.c_str(), 0700);
  ASSERT_TRUE(verify_bundle(bundle_).public_key.has_value());

  ASSERT_EQ(fix_unsigned_modes(bundle_), Status());
  EXPECT_EQ(test::mode_of(bundle_), 0755u);
  EXPECT_EQ(test::mode_of(folder), 0755u);
  for (const char* file : files) EXPECT_EQ(test::mode_of(folder / file), 0644u) << file;
  EXPECT_TRUE(verify_bundle(bundle_).public_key.has_value());

  // A link in a file's place is not followed.
  fs::remove(folder / "public_key");
  fs::create_symlink(key_, folder / "public_key");
  ASSERT_EQ(fix_unsigned_modes(bundle_), Status());
  EXPECT_EQ(test::mode_of(key_), 0600u);
}

// Names with control characters are refused, and shown escaped on one line. (An escape
// character cannot come from a zip: libzip reads such a name as code page 437 and turns it into
// an arrow, so the file system is where it comes from.)
TEST_F(BundleSignature, RefusesNamesThatCouldForgeManifestLines) {
  const struct {
    std::string name;   // made below Contents
    std::string shown;  // the first folder of it, as the text shows it
  } cases[] = {
      {"evil\nf\t0755\tabc\tContents/MacOS/x", R"("Contents/evil\nf\t0755\tabc\tContents")"},
      {"evil\rname/x", R"("Contents/evil\rname")"},
      {"\x1b[2Jevil/x", R"("Contents/\x1b[2Jevil")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const fs::path top = bundle_ / "Contents" / fs::path(c.name).begin()->string();
    write_file(bundle_ / "Contents" / c.name, "x");
    auto problem = sign_bundle(bundle_, key_).error_or_none();
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("control character"), std::string::npos) << *problem;
    // The name (of the folder that write_file made) is shown escaped, on one line.
    EXPECT_NE(problem->find(c.shown), std::string::npos) << *problem;
    EXPECT_EQ(problem->find('\n'), std::string::npos);
    EXPECT_EQ(problem->find('\r'), std::string::npos);
    EXPECT_EQ(problem->find('\x1b'), std::string::npos);
    EXPECT_FALSE(fs::exists(bundle_ / kSignatureFolder));
    fs::remove_all(top);
  }
}

TEST_F(BundleSignature, RefusesOversizedSignatureFilesUnread) {
  ASSERT_EQ(sign_bundle(bundle_, key_), Status());
  const fs::path key_file = bundle_ / kSignatureFolder / "public_key";
  fs::remove(key_file);
  write_file(key_file, std::string(33, 'k'));
  EXPECT_FALSE(verify_bundle(bundle_).public_key.has_value());
  fs::remove(key_file);
  fs::create_symlink(key_, key_file);
  EXPECT_FALSE(verify_bundle(bundle_).public_key.has_value());
}

// The form of a signed bundle is fixed: bundles already published must keep verifying, and a
// signature made now must be the one an earlier signer made. A known key, bundle and signature.
TEST(BundleSignatureFormat, KnownBundleVerifiesAndSignsToTheSameBytes) {
  const std::string pem =
      "-----BEGIN PRIVATE KEY-----\n"
      "MC4CAQAwBQYDK2VwBCIEID8hOEsTTQgbXAcqUnBGLN7mAyaXoQ8vGV0+TFZ0IuNC\n"
      "-----END PRIVATE KEY-----\n";
  const std::string public_key_hex =
      "b3d43bf6d6ff09b1e15887be61b37b72702be07c816bb2b7a4eb2be8a14cab11";
  const std::string signature_hex =
      "ab0459c16938feb7255e153e233f3d1339a7ed9b5fe9976fcf9eccc9646fd277"
      "09d5480d6c21bee938d74332be86a22af04426750d83e11801078f830ed79e00";
  const std::string manifest =
      "quillbloom bundle manifest 1\n"
      "d\t0755\t-\tContents\n"
      "d\t0755\t-\tContents/MacOS\n"
      "f\t0755\t299001868fb8c02fd431c336c6d058f5558c5dff5b5af5e6fe04b870a6a9cbba\t"
      "Contents/MacOS/quillbloom\n"
      "d\t0755\t-\tContents/Resources\n"
      "f\t0644\te3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\t"
      "Contents/Resources/empty\n"
      "l\t0777\tResources\tContents/fonts\n";
  const auto bytes = [](const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
      out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  };

  TempFolder tmp;
  write_file(tmp / "release.pem", pem, 0600);
  const fs::path bundle = tmp / "Quillbloom.app";
  write_file(bundle / "Contents/MacOS/quillbloom", "#!/bin/sh\necho hi\n", 0755);
  write_file(bundle / "Contents/Resources/empty", "", 0644);
  fs::create_symlink("Resources", bundle / "Contents/fonts");
  for (const char* folder : {"Contents", "Contents/MacOS", "Contents/Resources"})
    ASSERT_EQ(::chmod((bundle / folder).c_str(), 0755), 0);

  const fs::path folder = bundle / kSignatureFolder;
  write_file(folder / "manifest", manifest);
  write_file(folder / "signature", bytes(signature_hex));
  write_file(folder / "public_key", bytes(public_key_hex));
  const BundleVerification result = verify_bundle(bundle);
  ASSERT_TRUE(result.public_key.has_value()) << result.problem;
  EXPECT_EQ(to_hex(*result.public_key), public_key_hex);

  // Ed25519 signatures are deterministic: signing again writes the same three files.
  ASSERT_EQ(sign_bundle(bundle, tmp / "release.pem"), Status());
  EXPECT_EQ(test::read_file(folder / "manifest"), manifest);
  EXPECT_EQ(to_hex(test::read_file(folder / "signature")), signature_hex);
  EXPECT_EQ(to_hex(test::read_file(folder / "public_key")), public_key_hex);
}

TEST(SigningKey, IsPrivateAndNeverReplacesAFile) {
  TempFolder tmp;
  const fs::path key = tmp / "release.pem";
  ASSERT_EQ(write_new_signing_key(key), Status());
  EXPECT_EQ(test::mode_of(key), 0600u);
  const std::string first = test::read_file(key);
  EXPECT_EQ(first.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  EXPECT_TRUE(write_new_signing_key(key).failed());
  EXPECT_EQ(test::read_file(key), first);

  write_file(tmp / "not-a-key.pem", "hello");
  EXPECT_FALSE(signing_public_key(tmp / "not-a-key.pem").raw.has_value());
  EXPECT_TRUE(sign_bundle(tmp.path(), tmp / "not-a-key.pem").failed());
}

}  // namespace
}  // namespace quill::platform
