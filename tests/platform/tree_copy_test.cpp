/*
 * Checks copy_tree by copying small bundles inside a temporary folder and looking at what arrives.
 * One test compares bytes, permission bits and link targets between source and copy, another asks
 * the flush log what in the copy was not flushed, and the last covers refusals. In the first two,
 * the source has a read-only folder, whose mode is set only once its contents are written.
 */
#include "platform/tree_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/fsync_log.h"
#include "support/temp_folder.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

TEST(CopyTree, KeepsBytesModesAndLinksWithoutFollowingThem) {
  TempFolder tmp;
  const fs::path from = tmp / "A.app";
  write_file(from / "Contents/MacOS/quillbloom", "#!/bin/sh\n", 0755);
  write_file(from / "Contents/Resources/notes.txt", "private", 0640);
  write_file(tmp / "outside/secret.txt", "outside");
  fs::create_symlink("MacOS/quillbloom", from / "Contents/current");
  fs::create_symlink("../../outside", from / "Contents/Resources/elsewhere");  // a folder
  fs::create_symlink("/nowhere/at/all", from / "Contents/dangling");
  ::chmod((from / "Contents/Resources").c_str(), 0555);

  const fs::path to = tmp / "B.app";
  ASSERT_EQ(copy_tree(from, to), Status());

  EXPECT_EQ(read_file(to / "Contents/MacOS/quillbloom"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(to / "Contents/MacOS/quillbloom"), 0755u);
  EXPECT_EQ(read_file(to / "Contents/Resources/notes.txt"), "private");
  EXPECT_EQ(mode_of(to / "Contents/Resources/notes.txt"), 0640u);
  // An ordinary user can't create files in a 0555 folder, so the copy can end with this mode only
  // if it is set after the folder's contents are in place.
  EXPECT_EQ(mode_of(to / "Contents/Resources"), 0555u);
  EXPECT_EQ(mode_of(to / "Contents"), mode_of(from / "Contents"));
  for (const char* link :
       {"Contents/current", "Contents/Resources/elsewhere", "Contents/dangling"}) {
    // Link targets are compared as text, without resolving them, so the dangling link can be
    // checked like the others.
    ASSERT_TRUE(fs::is_symlink(to / link)) << link;
    EXPECT_EQ(fs::read_symlink(to / link), fs::read_symlink(from / link)) << link;
  }
  // The linked folder was not copied into the bundle.
  EXPECT_FALSE(fs::exists(tmp / "B.app/Contents/outside"));
}

TEST(CopyTree, FlushesEveryFileAndFolderOfTheCopy) {
  TempFolder tmp;
  const fs::path from = tmp / "A.app";
  write_file(from / "Contents/MacOS/quillbloom", "#!/bin/sh\n", 0755);
  write_file(from / "Contents/Resources/fonts/Face.otf", "f");
  fs::create_directories(from / "Contents/Empty");
  fs::create_symlink("MacOS/quillbloom", from / "Contents/current");
  ::chmod((from / "Contents/Resources").c_str(), 0555);

  // Forgets what was flushed while the source was built, so that only the copy's own flushes
  // count.
  test::forget_flushes();
  ASSERT_EQ(copy_tree(from, tmp / "B.app"), Status());
  EXPECT_EQ(test::not_flushed(tmp / "B.app"), std::vector<fs::path>{});
}

TEST(CopyTree, RefusesAnExistingDestinationAndAMissingSource) {
  TempFolder tmp;
  write_file(tmp / "A/file", "x");
  fs::create_directory(tmp / "B");
  // Even an empty folder counts as an existing destination, and the refusal must leave it empty.
  EXPECT_TRUE(copy_tree(tmp / "A", tmp / "B").failed());
  EXPECT_TRUE(fs::is_empty(tmp / "B"));
  EXPECT_TRUE(copy_tree(tmp / "missing", tmp / "C").failed());
  EXPECT_FALSE(fs::exists(tmp / "C"));
}

}  // namespace
}  // namespace quill::platform
