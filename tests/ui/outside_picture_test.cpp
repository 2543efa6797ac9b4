// Pictures from outside read through the real picture reader child, and through children that
// misbehave on purpose: whatever the child does, the caller gets the square or the failure path.
#include "pictures/outside_picture.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/avatar_picture.h"
#include "pictures/picture_reader.h"
#include "support/hostile_pictures.h"
#include "support/temp_folder.h"

namespace quill::pictures {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

std::string gradient_png(int w, int h) {
  return test::png_of(w, h, false, [w](int y, std::uint8_t* rgba) {
    for (int x = 0; x < w; ++x) {
      rgba[4 * x] = static_cast<std::uint8_t>(x * 255 / w);
      rgba[4 * x + 1] = static_cast<std::uint8_t>(y);
      rgba[4 * x + 2] = 90;
      rgba[4 * x + 3] = static_cast<std::uint8_t>(128 + (x + y) % 128);
    }
  });
}

// A 1 x 1 greyscale TIFF whose directory also holds `tags` private tags, each pointing at the same
// block of `block` bytes: small as a file, yet libtiff keeps a copy of the block for every tag.
std::string tag_bomb_tiff(int tags, std::uint32_t block) {
  std::string t("II*\0\x08\0\0\0", 8);
  auto u16 = [&](std::uint32_t v) {
    t.push_back(static_cast<char>(v & 0xff));
    t.push_back(static_cast<char>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  const std::uint32_t entries = 9 + static_cast<std::uint32_t>(tags);
  const std::uint32_t data = 8 + 2 + entries * 12 + 4;
  u16(entries);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t v) {
    u16(tag);
    u16(type);
    u32(count);
    u32(v);
  };
  constexpr std::uint32_t kShort = 3, kLong = 4, kUndefined = 7;
  entry(256, kShort, 1, 1);    // width
  entry(257, kShort, 1, 1);    // height
  entry(258, kShort, 1, 8);    // bits per sample
  entry(259, kShort, 1, 1);    // no compression
  entry(262, kShort, 1, 1);    // black is zero
  entry(273, kLong, 1, data);  // the one strip: the block's first byte
  entry(277, kShort, 1, 1);    // samples per pixel
  entry(278, kShort, 1, 1);    // rows per strip
  entry(279, kLong, 1, 1);     // strip byte count
  for (int i = 0; i < tags; ++i)
    entry(40000 + static_cast<std::uint32_t>(i), kUndefined, block, data);
  u32(0);
  t.append(block, '\x55');
  return t;
}

std::vector<std::string> misbehaving(const char* mode) {
  return {QUILL_MISBEHAVING_CHILD, mode};
}

class OutsidePicture : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::TempFolder dir_;
};

TEST_F(OutsidePicture, TheChildReadsWhatTheProgramWouldReadItself) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {40, 40}, {900, 300}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const std::string png = gradient_png(w, h);
    const auto mine = decode_avatar_picture(png);
    const auto child = read_downloaded_avatar(png);
    ASSERT_TRUE(mine.ok()) << mine.error();
    ASSERT_TRUE(child.ok()) << child.error();
    EXPECT_EQ(child->width, mine->width);
    EXPECT_EQ(child->height, mine->height);
    EXPECT_TRUE(child->pixels == mine->pixels);

    const auto file = write("picked.png", png);
    const auto upload = read_picked_avatar(file);
    ASSERT_TRUE(upload.ok()) << upload.error();
    EXPECT_EQ(*upload, *prepare_avatar_png(file));
  }
}

TEST_F(OutsidePicture, TheDecodersRefusalIsPassedOn) {
  // Refused by the program from the header, and by the reader from the data cut short.
  for (const std::string& bytes :
       {std::string("no picture at all"), gradient_png(40, 40).substr(0, 90)}) {
    const auto mine = decode_avatar_picture(bytes);
    ASSERT_FALSE(mine.ok());
    const auto downloaded = read_downloaded_avatar(bytes);
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(downloaded.error(), mine.error());
    const auto file = write("picked", bytes);
    const auto picked = read_picked_avatar(file);
    ASSERT_FALSE(picked.ok());
    EXPECT_EQ(picked.error(), prepare_avatar_png(file).error());
  }
}

// The first bytes of a picture of the given size in each format, with nothing after its header.
std::string png_header(std::uint32_t w, std::uint32_t h) {
  std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>(v >> shift));
  }
  return b + std::string("\x08\x06\0\0\0", 5);
}
std::string jpeg_header(std::uint32_t w, std::uint32_t h) {
  std::string b(
      "\xff\xd8\xff\xe0\0\x04"
      "ab"
      "\xff\xc2\0\x0b\x08",
      13);
  for (std::uint32_t v : {h, w}) {
    b.push_back(static_cast<char>(v >> 8));
    b.push_back(static_cast<char>(v));
  }
  return b + std::string("\x01\x01\x11\0", 4);
}
std::string webp_header(std::uint32_t w, std::uint32_t h) {
  std::string b("RIFF\0\0\0\0WEBPVP8X\x0a\0\0\0\x10\0\0\0", 24);
  for (std::uint32_t v : {w - 1, h - 1}) {
    for (int shift = 0; shift < 24; shift += 8) b.push_back(static_cast<char>(v >> shift));
  }
  return b;
}
std::string tiff_header(std::uint32_t w, std::uint32_t h) {
  std::string b("MM\0*\0\0\0\x08\0\x02", 10);
  for (const auto& [tag, v] : {std::pair{0x100u, w}, std::pair{0x101u, h}}) {
    b +=
        std::string("\x01", 1) + static_cast<char>(tag & 0xff) + std::string("\0\x04\0\0\0\x01", 6);
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>(v >> shift));
  }
  return b + std::string(4, '\0');
}

TEST_F(OutsidePicture, AHeaderOverTheBoundsIsRefusedWithoutAChild) {
  struct Case {
    const char* format;
    std::string (*header)(std::uint32_t, std::uint32_t);
  };
  const Case cases[] = {
      {"PNG", png_header}, {"JPEG", jpeg_header}, {"WebP", webp_header}, {"TIFF", tiff_header}};
  // A reader that would crash: only a picture the header lets through reaches it.
  const auto crashing = misbehaving("crash");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto wide = read_downloaded_avatar(c.header(kMaxPictureSide + 1, 10), crashing);
    ASSERT_FALSE(wide.ok());
    EXPECT_NE(wide.error().find("16385 \u00d7 10 pixels"), std::string::npos) << wide.error();
    const auto many = read_downloaded_avatar(c.header(10'000, 5'001), crashing);
    ASSERT_FALSE(many.ok());
    EXPECT_NE(many.error().find("10000 \u00d7 5001 pixels"), std::string::npos) << many.error();
    const auto within = read_downloaded_avatar(c.header(10'000, 5'000), crashing);
    ASSERT_FALSE(within.ok());
    EXPECT_EQ(within.error(), "The picture could not be read (it is too large or too complex).");
  }
}

TEST_F(OutsidePicture, AChildThatMisbehavesEndsInTheFailurePath) {
  const std::string png = gradient_png(64, 64);
  const auto file = write("picked.png", png);
  // A crash, a child that never ends, one that writes without end or answers what no reader
  // writes (its input back, a square cut short, nothing at all).
  for (const char* mode : {"crash", "spin", "flood", "echo", "short-square", "leave"}) {
    SCOPED_TRACE(mode);
    const auto start = std::chrono::steady_clock::now();
    const auto downloaded = read_downloaded_avatar(png, misbehaving(mode));
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(downloaded.error(),
              "The picture could not be read (it is too large or too complex).");
    const auto picked = read_picked_avatar(file, misbehaving(mode));
    ASSERT_FALSE(picked.ok());
    EXPECT_EQ(picked.error(), kPictureTooComplex);
    // The wall-clock limits of both, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
}

TEST_F(OutsidePicture, AReaderThatCannotStartIsNotBlamedOnThePicture) {
  const std::string png = gradient_png(64, 64);
  const auto file = write("picked.png", png);
  const std::vector<std::string> missing{(dir_.path() / "no-reader-here").string()};
  const auto downloaded = read_downloaded_avatar(png, missing);
  ASSERT_FALSE(downloaded.ok());
  EXPECT_THAT(
      downloaded.error(),
      StartsWith("The picture could not be read (the picture reader could not be started: "));
  EXPECT_THAT(downloaded.error(), HasSubstr("No such file or directory"));
  const auto picked = read_picked_avatar(file, missing);
  ASSERT_FALSE(picked.ok());
  EXPECT_THAT(picked.error(), StartsWith("The picture reader could not be started ("));
  EXPECT_THAT(picked.error(), HasSubstr("No such file or directory"));
}

TEST_F(OutsidePicture, TheMemoryLimitHoldsWhereTheLibrariesAllocate) {
  if (QUILL_SANITIZED) GTEST_SKIP() << "the sanitizers' shadow memory defeats an address limit";
  // A thousand copies of 450 KB: about 450 MB if nothing stopped libtiff.
  const std::string bomb = tag_bomb_tiff(1000, 450'000);
  ASSERT_LT(bomb.size(), 500'000u);
  platform::ChildLimits limits = reader_limits(PictureSource::Downloaded);
  limits.wall = 20s;  // the memory limit, not the clock, is what must stop it
  // libtiff passes over the tags it finds no memory for, so the picture may still come back, or
  // the copying may run into the processor limit first: either way within the memory limit.
  const ReaderRun run =
      run_picture_reader(bomb, PictureSource::Downloaded, reader_command(), limits);
  EXPECT_TRUE(run.child.end == platform::ChildRun::End::Exited ||
              run.child.end == platform::ChildRun::End::Signalled)
      << static_cast<int>(run.child.end);
  EXPECT_GT(run.child.peak_resident_bytes, 0u);
  EXPECT_LT(run.child.peak_resident_bytes, limits.address_space);

  // A large ordinary picture stays within it and is read.
  const std::string large = test::zero_png(4000);
  const ReaderRun read =
      run_picture_reader(large, PictureSource::Downloaded, reader_command(), limits);
  ASSERT_TRUE(read.answer && read.answer->ok()) << read.child.output.substr(8);
  EXPECT_LT(read.child.peak_resident_bytes, limits.address_space);
}

TEST_F(OutsidePicture, APickedFileLongerThanTheLimitIsNotRead) {
  struct Case {
    std::uintmax_t length;
    const char* says;
  };
  const Case cases[] = {
      {kMaxPictureFileBytes, "not a known picture format"},
      {kMaxPictureFileBytes + 1, "larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const auto file = dir_.path() / "huge";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.length)), 0);  // sparse: no disk taken
    ::close(fd);
    const auto picked = read_picked_avatar(file);
    ASSERT_FALSE(picked.ok());
    EXPECT_NE(picked.error().find(c.says), std::string::npos) << picked.error();
  }
}

}  // namespace
}  // namespace quill::pictures
