/*
 * Drives write_zip and unpack_zip with real archives in temporary folders. Ordinary bundles go
 * through both and are compared with their source; archives that write_zip would not produce are
 * built entry by entry with libzip through make_zip, then given to unpack_zip alone. The refusal
 * tests look at the failure text, at the disk, or at both, because an archive may be refused after
 * part of it was unpacked. Limits are tested from both sides where possible: 40 chained links and
 * 20,000 entries pass, 41 and 20,001 do not.
 */
#include "platform/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <vector>

#include "support/temp_folder.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::TempFolder;
using test::write_file;

// One entry for make_zip. A name ending in "/" makes a folder, whose bytes are ignored; a link is
// told from a file only by the type bits in its mode.
struct ZipEntry {
  std::string name;
  std::string bytes;  // a link's target for links
  unsigned mode = 0;  // type and permission bits; 0 writes MS-DOS attributes instead
};

// Writes the entries, in order, exactly as given: hostile names included.
void make_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  // The ASSERT checks in this helper return from the helper only; the calling test carries on and
  // fails with whatever archive was left.
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const ZipEntry& e : entries) {
    zip_int64_t index;
    // A folder entry has no data source, so this branch never looks at the entry's bytes.
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(archive, e.name.c_str(), 0);
    } else {
      // The bytes are read when the archive is closed: `entries` outlives that.
      zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), source, 0);
    }
    ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(archive);
    // Stored, not deflated: a deflater per entry would make the many-entry zips slow to write.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    // Zip keeps a Unix mode in the upper 16 bits of the external attributes: S_IFREG | 0644 is
    // 0x81A4 and is stored as 0x81A40000. With mode 0 the attributes are 0 and marked as MS-DOS,
    // so they carry no Unix mode.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                     e.mode != 0 ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS, e.mode << 16);
  }
  // libzip writes the archive here, so a bad source or an unwritable path may show up only at this
  // call.
  ASSERT_EQ(zip_close(archive), 0);
}

// Lists the paths below root, relative to it, so that two trees in different places can be
// compared. Sorting is needed because directory order is unspecified. Links are listed but not
// entered, which is the iterator's default.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Counts copies, not bytes: "é" is two bytes in UTF-8, so 600 copies make 1,200 bytes.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A file and `count` links in a chain to it: "A.app/l<n>" leads to the link before it, the first
// to the file.
std::vector<ZipEntry> link_chain(int count) {
  std::vector<ZipEntry> entries = {{"A.app/file", "x", S_IFREG | 0644}};
  for (int i = 0; i < count; ++i) {
    // With count 3 the links are l0 to file, l1 to l0 and l2 to l1, so opening the last link, l2,
    // follows three links.
    entries.push_back({"A.app/l" + std::to_string(i), i == 0 ? "file" : "l" + std::to_string(i - 1),
                       S_IFLNK | 0777});
  }
  return entries;
}

TEST(Zip, RoundTripKeepsModesAndLinks) {
  TempFolder tmp;
  const fs::path app = tmp / "src/Quillbloom.app";
  write_file(app / "Contents/MacOS/quillbloom", "#!/bin/sh\nexit 0\n", 0755);
  write_file(app / "Contents/Resources/fonts/Face.otf", std::string(200'000, 'a'), 0644);
  write_file(app / "Contents/Resources/private.txt", "p", 0600);
  // No file lies below this folder, so it survives the round trip only if the archive holds an
  // entry for the folder itself.
  fs::create_directories(app / "Contents/Empty");
  ::chmod((app / "Contents/Empty").c_str(), 0700);
  fs::create_symlink("Resources/fonts", app / "Contents/fonts");
  // The target climbs with ".." but stays in the bundle, so unpacking must accept it and keep its
  // text unchanged.
  fs::create_symlink("../MacOS/quillbloom", app / "Contents/Resources/launcher");

  const fs::path zip = tmp / "Quillbloom-linux-x86_64.zip";
  ASSERT_EQ(write_zip(app, zip), Status());
  const fs::path out = tmp / "out";
  ASSERT_EQ(unpack_zip(zip, out), Status());

  // Equal listings show that nothing was lost and nothing added; the loops below then compare
  // contents, modes and link targets.
  EXPECT_EQ(tree(out / "Quillbloom.app"), tree(app));
  for (const char* file : {"Contents/MacOS/quillbloom", "Contents/Resources/fonts/Face.otf",
                           "Contents/Resources/private.txt"}) {
    EXPECT_EQ(read_file(out / "Quillbloom.app" / file), read_file(app / file)) << file;
  }
  for (const char* path :
       {"Contents", "Contents/MacOS", "Contents/MacOS/quillbloom", "Contents/Resources/private.txt",
        "Contents/Empty", "Contents/Resources/fonts/Face.otf"}) {
    EXPECT_EQ(mode_of(out / "Quillbloom.app" / path), mode_of(app / path)) << path;
  }
  for (const char* link : {"Contents/fonts", "Contents/Resources/launcher"}) {
    ASSERT_TRUE(fs::is_symlink(out / "Quillbloom.app" / link)) << link;
    EXPECT_EQ(fs::read_symlink(out / "Quillbloom.app" / link), fs::read_symlink(app / link));
  }
}

TEST(Zip, EntriesWithoutUnixAttributesGetOrdinaryModes) {
  TempFolder tmp;
  // Mode 0 makes make_zip write MS-DOS attributes, so the unpacker has to choose modes itself:
  // 0755 for the folder and 0644 for the file.
  make_zip(tmp / "plain.zip", {{"A.app/", "", 0}, {"A.app/readme.txt", "hi", 0}});
  ASSERT_EQ(unpack_zip(tmp / "plain.zip", tmp / "out"), Status());
  EXPECT_EQ(mode_of(tmp / "out/A.app"), 0755u);
  EXPECT_EQ(mode_of(tmp / "out/A.app/readme.txt"), 0644u);
}

TEST(Zip, NoUnpackedEntryIsWritableByOthersSetIdOrSticky) {
  // Each expected mode is the stored permission bits masked with 0755. So 02750 becomes 0750,
  // losing set-group-id, and 0660 becomes 0640, losing group write.
  const struct {
    const char* name;
    unsigned mode;
    mode_t unpacked;
  } cases[] = {
      {"A.app/", S_IFDIR | 0777, 0755},
      {"A.app/group/", S_IFDIR | 0775, 0755},
      {"A.app/sticky/", S_IFDIR | 01777, 0755},
      {"A.app/set-group-id/", S_IFDIR | 02750, 0750},
      {"A.app/shared.txt", S_IFREG | 0666, 0644},
      {"A.app/tool", S_IFREG | 0777, 0755},
      {"A.app/set-user-id", S_IFREG | 04755, 0755},
      {"A.app/group-only", S_IFREG | 0660, 0640},
  };
  TempFolder tmp;
  std::vector<ZipEntry> entries;
  for (const auto& c : cases) entries.push_back({c.name, "x", c.mode});
  make_zip(tmp / "modes.zip", entries);
  ASSERT_EQ(unpack_zip(tmp / "modes.zip", tmp / "out"), Status());
  for (const auto& c : cases) EXPECT_EQ(mode_of(tmp / "out" / c.name), c.unpacked) << c.name;
}

TEST(Zip, HostileArchivesWriteNothingOutsideTheDestination) {
  const unsigned kFile = S_IFREG | 0644, kLink = S_IFLNK | 0777;
  // The reason is only a part of the expected failure text. In "link through another link", d/up
  // leads to the root of the destination, so up/../outside climbs one level above it, though
  // counting ".." in the text alone would place it inside. In "link reached again through
  // another", b goes through a/l, which leads back to b.
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* reason;
  } cases[] = {
      {"parent component",
       {{"A.app/ok", "x", kFile}, {"../escaped", "x", kFile}},
       "leaves the destination"},
      {"parent inside a name", {{"A.app/../../escaped", "x", kFile}}, "leaves the destination"},
      {"absolute name", {{"/ABSOLUTE/escaped", "x", kFile}}, "absolute name"},
      {"link leaving", {{"A.app/out", "../../outside", kLink}}, "target leaves the destination"},
      {"absolute link", {{"A.app/out", "/", kLink}}, "target leaves the destination"},
      {"write through an escaping link",
       {{"A.app/out", "../../outside", kLink}, {"A.app/out/escaped", "x", kFile}},
       "already there"},
      {"link through another link",
       {{"d/", "", S_IFDIR | 0755}, {"d/up", "..", kLink}, {"d/e", "up/../outside", kLink}},
       "target leaves the destination"},
      {"link chain", {{"a", "b/..", kLink}, {"b", "..", kLink}}, "target leaves the destination"},
      // Refused while the links are still being made, before they are judged together.
      {"link leaving, then a link refused",
       {{"A.app/out", "../../../outside", kLink}, {"A.app/bad", "", kLink}},
       "target is empty"},
      {"link loop", {{"a", "b", kLink}, {"b", "a", kLink}, {"c", "a/x", kLink}}, "a loop of links"},
      {"link up from a folder the archive lacks",
       {{"A.app/l", "missing/../../../x", kLink}},
       "target leaves the destination"},
      {"link up from a file",
       {{"A.app/f", "", kFile}, {"A.app/l", "f/../../..", kLink}},
       "target leaves the destination"},
      {"link reached again through another",
       {{"a/", "", S_IFDIR | 0755}, {"a/l", "../b", kLink}, {"b", "a/l/..", kLink}},
       "a loop of links"},
      {"more links in a chain than the system follows", link_chain(41), "a loop of links"},
      {"same name twice",
       {{"A.app/x", "first", kFile}, {"A.app/./x", "second", kFile}},
       "already there"},
      {"same folder twice, with two modes",
       {{"A.app/d/", "", S_IFDIR | 0755}, {"A.app/./d/", "", S_IFDIR | 0700}},
       "already there"},
      {"a link where a file is",
       {{"A.app/x", "", kFile}, {"A.app/./x", "y", kLink}},
       "already there"},
      {"control character", {{"A.app/evil\nname", "x", kFile}}, "control character"},
      {"device", {{"A.app/dev", "", S_IFCHR | 0644}}, "neither a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case keeps one archive's leftovers from hiding or causing another's
    // failure.
    TempFolder tmp;
    fs::create_directories(tmp / "outside");
    make_zip(tmp / "evil.zip", c.entries);
    // The destination lies two levels down, so "../escaped" would land in work/escaped, still
    // inside the temporary folder where the checks below can see it.
    const fs::path destination = tmp / "work/unpacked";
    const auto problem = unpack_zip(tmp / "evil.zip", destination).error_or_none();
    EXPECT_TRUE(problem.has_value());
    EXPECT_NE(problem.value_or("").find(c.reason), std::string::npos) << problem.value_or("");
    EXPECT_TRUE(fs::is_empty(tmp / "outside"));
    EXPECT_FALSE(fs::exists(tmp / "escaped"));
    EXPECT_FALSE(fs::exists(tmp / "work/escaped"));
    EXPECT_FALSE(fs::exists("/ABSOLUTE"));
    // No link the archive made leads out.
    if (fs::exists(destination)) {
      // The iterator does not enter linked folders, so it visits the links themselves and cannot
      // run round a loop.
      for (auto it = fs::recursive_directory_iterator(destination);
           it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink()) continue;
        const fs::path real = fs::weakly_canonical(it->path());
        // A search that may only start at position 0 returns 0 exactly when the resolved path
        // begins with the destination's own resolved path.
        EXPECT_EQ(real.string().rfind(fs::canonical(destination).string(), 0), 0u) << it->path();
      }
    }
  }
}

TEST(Zip, FailureTextsShowNamesEscapedOnOneLine) {
  // Here the whole failure text is compared. Line breaks and other control characters appear as
  // escapes, and quotes and backslashes gain a backslash. In the long name, "AB/" and 30 two-byte
  // "é" fill 63 bytes; the 31st would take bytes 64 and 65, so the text stops before it rather
  // than show half a character.
  const struct {
    std::string name;
    std::string problem;
  } cases[] = {
      {"A.app/evil\nname", R"(the entry "A.app/evil\nname" has a control character in its name)"},
      // Cut at 64 bytes, which would fall inside the 31st "é".
      {"AB/" + repeated("é", 600), "the entry name \"AB/" + repeated("é", 30) + "\"… is too long"},
      {"A.app/rub\x7fout", R"(the entry "A.app/rub\x7fout" has a control character in its name)"},
      {"/A.app/say \"hi\"\\", R"(the entry "/A.app/say \"hi\"\\" has an absolute name)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    TempFolder tmp;
    make_zip(tmp / "evil.zip", {{c.name, "x", S_IFREG | 0644}});
    EXPECT_EQ(unpack_zip(tmp / "evil.zip", tmp / "out").error_or_none(), c.problem);
  }
}

TEST(Zip, NeverWritesThroughALinkAlreadyInTheDestination) {
  TempFolder tmp;
  fs::create_directories(tmp / "outside");
  fs::create_directories(tmp / "unpacked");
  // Seen from the unpacked folder, the link leads to the empty folder beside it, so following it
  // would put the entry there. The archive itself is harmless; only what was already on disk makes
  // it fail.
  fs::create_symlink("../outside", tmp / "unpacked/A.app");
  make_zip(tmp / "a.zip", {{"A.app/escaped", "x", S_IFREG | 0644}});
  EXPECT_TRUE(unpack_zip(tmp / "a.zip", tmp / "unpacked").failed());
  EXPECT_TRUE(fs::is_empty(tmp / "outside"));
}

TEST(Zip, InsideLinksAreKept) {
  TempFolder tmp;
  // As many links in a chain as the system follows: the last leads to the file.
  make_zip(tmp / "chain.zip", link_chain(40));
  ASSERT_EQ(unpack_zip(tmp / "chain.zip", tmp / "chain"), Status());
  // Opening l39 follows 40 links, from l39 down to l0, before reaching the file.
  EXPECT_EQ(read_file(tmp / "chain/A.app/l39"), "x");

  // Contents/bin goes through Current to Versions/1/bin. Contents/up climbs to A.app, comes back
  // down to Contents and reaches that same bin link, so ".." is accepted as long as the path stays
  // inside.
  make_zip(tmp / "ok.zip", {{"A.app/Contents/Versions/1/bin", "x", S_IFREG | 0755},
                            {"A.app/Contents/Versions/Current", "1", S_IFLNK | 0777},
                            {"A.app/Contents/bin", "Versions/Current/bin", S_IFLNK | 0777},
                            {"A.app/Contents/up", "../Contents/Versions/../bin", S_IFLNK | 0777}});
  ASSERT_EQ(unpack_zip(tmp / "ok.zip", tmp / "out"), Status());
  EXPECT_EQ(read_file(tmp / "out/A.app/Contents/bin"), "x");
  EXPECT_EQ(read_file(tmp / "out/A.app/Contents/up"), "x");
}

// As many folder entries as an update zip may hold, in a folder that has no entry of its own.
TEST(Zip, UnpacksAsManyFolderEntriesAsAllowed) {
  TempFolder tmp;
  std::vector<ZipEntry> folders;
  for (int i = 0; i < 20'000; ++i) {
    folders.push_back({"Quillbloom.app/Contents/Resources/locale/l" + std::to_string(i) + "/", "",
                       S_IFDIR | 0750});
  }
  make_zip(tmp / "folders.zip", folders);
  ASSERT_EQ(unpack_zip(tmp / "folders.zip", tmp / "out"), Status());
  const fs::path locale = tmp / "out/Quillbloom.app/Contents/Resources/locale";
  // The locale folder exists only as a parent in the entries' names, so it gets the ordinary 0755
  // and not the 0750 stored for its subfolders.
  EXPECT_EQ(mode_of(locale), 0755u);
  std::size_t count = 0;
  for (const auto& lang : fs::directory_iterator(locale)) {
    EXPECT_EQ(mode_of(lang.path()), 0750u);
    ++count;
  }
  EXPECT_EQ(count, folders.size());
}

TEST(Zip, RefusesTooManyEntriesOrLinkBytesAndAFileThatIsNoZip) {
  TempFolder tmp;
  std::vector<ZipEntry> many;
  // The loop includes 20,000 itself, which makes 20,001 entries, one more than the test above
  // unpacks.
  for (int i = 0; i <= 20'000; ++i) many.push_back({std::to_string(i) + ".txt", "", 0});
  make_zip(tmp / "many.zip", many);
  EXPECT_TRUE(unpack_zip(tmp / "many.zip", tmp / "out").failed());
  // The missing folder shows that the refusal came before anything was written.
  EXPECT_FALSE(fs::exists(tmp / "out"));

  // Links whose targets come to more than 4 MiB together, each of them allowed alone.
  std::vector<ZipEntry> links;
  // Each target is 499 × 2 + 1 = 999 bytes. 4,200 of them come to 4,195,800 bytes, just over the
  // 4,194,304 of 4 MiB, while the number of entries stays far below its own limit.
  const std::string target = repeated("./", 499) + "x";
  for (int i = 0; i < 4'200; ++i) {
    links.push_back({"A.app/l" + std::to_string(i), target, S_IFLNK | 0777});
  }
  make_zip(tmp / "links.zip", links);
  EXPECT_EQ(unpack_zip(tmp / "links.zip", tmp / "out").error_or_none(),
            "the archive's link targets are too long together");
  EXPECT_FALSE(fs::exists(tmp / "out"));
  write_file(tmp / "text.zip", "not a zip");
  EXPECT_TRUE(unpack_zip(tmp / "text.zip", tmp / "out").failed());

  // Folder entries that each make three folders: 40,002 in all.
  std::vector<ZipEntry> deep;
  // There are only 13,334 entries, fewer than the 20,000 allowed, so the refusal must come from
  // counting the parent folders that the names imply.
  for (int i = 0; i < 13'334; ++i) {
    deep.push_back({"d" + std::to_string(i) + "/e/f/", "", S_IFDIR | 0755});
  }
  make_zip(tmp / "deep.zip", deep);
  const std::string refused =
      unpack_zip(tmp / "deep.zip", tmp / "deep").error_or_none().value_or("");
  // Only the end of the text is compared, which leaves the name shown before it open.
  EXPECT_TRUE(refused.ends_with("was refused: the archive makes too many folders")) << refused;
}

}  // namespace
}  // namespace quill::platform
