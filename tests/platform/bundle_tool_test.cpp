// The packaging tool as scripts/package runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command_output.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using quill::test::TempFolder;

// Standard output and the exit status, "out|status"; standard error is dropped.
std::string tool(const std::string& arguments) {
  return quill::test::command_output(std::string(QUILL_BUNDLE_TOOL) + " " + arguments +
                                     " 2>/dev/null; echo \"|$?\"");
}

std::string hex_key_line(const std::string& output) {
  return output.substr(0, output.find('\n'));
}

TEST(BundleTool, NeverWritesTheKeyIntoACheckout) {
  TempFolder tmp;
  fs::create_directories(tmp / "repo/.git");
  fs::create_directories(tmp / "repo/keys");
  EXPECT_EQ(tool("keygen " + (tmp / "repo/keys/release.pem").string()), "|1\n");
  EXPECT_FALSE(fs::exists(tmp / "repo/keys/release.pem"));
}

TEST(BundleTool, SignsZipsAndVerifiesWithTheKeyItMade) {
  TempFolder tmp;
  const std::string key = (tmp / "release.pem").string();
  const std::string made = tool("keygen " + key);
  const std::string hex = hex_key_line(made);
  ASSERT_EQ(hex.size(), 64u) << made;
  EXPECT_EQ(tool("public-key " + key), hex + "\n|0\n");

  quill::test::write_file(tmp / "program", "#!/bin/sh\n", 0755);
  quill::test::write_file(tmp / "quillbloom-picture-reader", "#!/bin/sh\n", 0755);
  const std::string app = (tmp / "Quillbloom.app").string();
  const std::string zip = (tmp / "release.zip").string();
  EXPECT_EQ(tool("assemble " + (tmp / "program").string() + " " + app), "|0\n");
  // A key others may read or change signs nothing.
  for (const fs::perms loose : {fs::perms::group_read, fs::perms::others_read,
                                fs::perms::group_write, fs::perms::others_write}) {
    fs::permissions(key, loose, fs::perm_options::add);
    EXPECT_EQ(tool("sign " + app + " " + key), "|1\n");
    EXPECT_FALSE(fs::exists(app + "/Contents/_CodeSignature"));
    fs::permissions(key, loose, fs::perm_options::remove);
  }
  EXPECT_EQ(tool("sign " + app + " " + key), "|0\n");
  EXPECT_EQ(tool("zip " + app + " " + zip), "|0\n");
  EXPECT_EQ(tool("unzip " + zip + " " + (tmp / "out").string()), "|0\n");
  EXPECT_EQ(tool("verify " + (tmp / "out/Quillbloom.app").string()), hex + "\n|0\n");
  EXPECT_EQ(quill::test::read_file(tmp / "out/Quillbloom.app/Contents/Resources/version.txt"),
            QUILL_PROGRAM_VERSION);

  quill::test::write_file(tmp / "out/Quillbloom.app/Contents/MacOS/quillbloom", "#!/bin/sh\n",
                          0777);
  EXPECT_EQ(tool("verify " + (tmp / "out/Quillbloom.app").string()), "|1\n");
  EXPECT_EQ(tool("frobnicate"), "|2\n");
}

}  // namespace
