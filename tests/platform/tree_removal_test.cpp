#include "platform/tree_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/permissions_bind.h"
#include "support/temp_folder.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

TEST(RemoveTree, ReadOnlyFoldersDoNotStopItAndLinksAreNotFollowed) {
  TempFolder tmp;
  const test::PermissionsBind as_a_user;
  write_file(tmp / "outside/kept.txt", "kept");
  const fs::path tree = tmp / "A.app";
  write_file(tree / "Contents/MacOS/quillbloom", "#!/bin/sh\n", 0755);
  write_file(tree / "Contents/Resources/fonts/Face.otf", "f", 0444);
  write_file(tree / "Contents/Locked/secret", "s", 0);
  fs::create_symlink("../../outside", tree / "Contents/elsewhere");
  ::chmod((tree / "Contents/Locked").c_str(), 0);
  ::chmod((tree / "Contents/Resources/fonts").c_str(), 0500);
  ::chmod((tree / "Contents/Resources").c_str(), 0555);
  ::chmod(tree.c_str(), 0500);
  ::chmod((tmp / "outside").c_str(), 0500);

  remove_tree(tree);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(read_file(tmp / "outside/kept.txt"), "kept");
  EXPECT_EQ(mode_of(tmp / "outside"), 0500u);

  // A link or a file in the tree's place goes alone.
  fs::create_symlink("outside", tmp / "link");
  write_file(tmp / "file", "x");
  remove_tree(tmp / "link");
  remove_tree(tmp / "file");
  remove_tree(tmp / "missing");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "link")));
  EXPECT_FALSE(fs::exists(tmp / "file"));
  EXPECT_EQ(read_file(tmp / "outside/kept.txt"), "kept");
}

}  // namespace
}  // namespace quill::platform
