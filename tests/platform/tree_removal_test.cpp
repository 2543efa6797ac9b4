#include "platform/tree_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/quoted_name.h"

#include "support/permissions_bind.h"
#include "support/private_mounts.h"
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

  EXPECT_EQ(remove_tree(tree), Status());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(read_file(tmp / "outside/kept.txt"), "kept");
  EXPECT_EQ(mode_of(tmp / "outside"), 0500u);

  // A link or a file in the tree's place goes alone.
  fs::create_symlink("outside", tmp / "link");
  write_file(tmp / "file", "x");
  EXPECT_EQ(remove_tree(tmp / "link"), Status());
  EXPECT_EQ(remove_tree(tmp / "file"), Status());
  EXPECT_EQ(remove_tree(tmp / "missing"), Status());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "link")));
  EXPECT_FALSE(fs::exists(tmp / "file"));
  EXPECT_EQ(read_file(tmp / "outside/kept.txt"), "kept");
}

// Another file system inside the tree is never entered, a bind mount of a folder of the same file
// system neither: what is mounted keeps every file, the folders that hold the mount stay, the rest
// goes, and the outcome names the mount.
TEST(RemoveTree, NeverEntersAnotherMount) {
  TempFolder tmp;
  struct Case {
    const char* name;
    const char* mount_point;  // below the tree, "" for the tree itself
    bool bind;                // a bind mount of tmp/outside, else a small tmpfs
  };
  const Case cases[] = {
      {"a tmpfs inside", "Contents/mnt", false},
      {"a bind mount of the same file system", "Contents/bound", true},
      {"the tree itself mounted", "", false},
  };
  const bool mounted = test::with_private_mounts([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::path tree = tmp / "A.app.new";
      const fs::path at = tree / c.mount_point;
      fs::create_directories(at);
      write_file(tmp / "outside/kept.txt", "kept");
      ASSERT_TRUE(c.bind ? test::bind_mount(tmp / "outside", at) : test::mount_tmpfs(at, 1 << 16));
      write_file(tree / "Contents/Resources/x", "x");
      if (!c.bind) write_file(at / "kept.txt", "kept");

      const fs::path shown = c.mount_point[0] != '\0' ? at : tree;
      EXPECT_EQ(remove_tree(tree), Status::failure(quoted_name(shown.string()) +
                                                   " is another file system mounted there"));
      EXPECT_EQ(read_file(at / "kept.txt"), "kept");
      EXPECT_EQ(read_file(tmp / "outside/kept.txt"), "kept");
      EXPECT_EQ(fs::exists(tree / "Contents/Resources"), c.mount_point[0] == '\0');
      ASSERT_EQ(::umount(at.c_str()), 0);
      EXPECT_EQ(remove_tree(tree), Status());
      EXPECT_FALSE(fs::exists(tree));
    }
  });
  if (!mounted) GTEST_SKIP() << test::kNoPrivateMounts;
}

// What stays is reported, and the rest still goes.
TEST(RemoveTree, ReportsWhatCannotBeRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TempFolder tmp;
  const fs::path tree = tmp / "A.app.new";
  write_file(tree / "Contents/Theirs/file", "x");
  write_file(tree / "Contents/Resources/mine", "x");
  // Another user's read-only folder: its owner's permission is not ours to give.
  ASSERT_EQ(::chown((tree / "Contents/Theirs").c_str(), 65534, 65534), 0);
  ::chmod((tree / "Contents/Theirs").c_str(), 0555);
  {
    const test::PermissionsBind as_a_user;
    EXPECT_EQ(remove_tree(tree),
              Status::failure(quoted_name((tree / "Contents/Theirs/file").string()) +
                              ": Permission denied"));
  }
  EXPECT_TRUE(fs::exists(tree / "Contents/Theirs/file"));
  EXPECT_FALSE(fs::exists(tree / "Contents/Resources"));
}

}  // namespace
}  // namespace quill::platform
