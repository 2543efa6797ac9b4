/*
 * Turns downloaded bytes into a round image, and a picture file into the PNG bytes of a small
 * square. Both paths go through decode_square_picture, which crops and scales to the bounds of the
 * SquareTarget it is given. The two entry points at the end wrap the helpers that do the work and
 * turn std::bad_alloc into an ordinary Failure. Nothing is kept between calls.
 */
#include "pictures/avatar_picture.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "pictures/picture_decode.h"
#include "pictures/round_mask.h"

namespace quill::pictures {
namespace {

constexpr const char* kNoMemory = "not enough memory for the picture";

Result<gui::ColorImage> round_picture(std::string_view bytes) {
  Result<gui::RgbaImage> decoded = decode_square_picture(bytes, kDownloadedSquare);
  if (!decoded) return Failure{"The picture could not be read (" + decoded.error() + ")."};
  return round_masked(*decoded);
}

// Reads, decodes and encodes in turn, stopping at the first stage that fails. Reading and decoding
// share one sentence, since both mean the file is no usable picture; a failed encoding gets its
// own.
Result<std::string> prepare_png(const std::filesystem::path& file) {
  auto unreadable = [](const std::string& why) {
    return Failure{"That file could not be read as a picture (" + why + ")."};
  };
  Result<std::string> bytes = read_picture_file(file);
  if (!bytes) return unreadable(bytes.error());
  Result<gui::RgbaImage> square = decode_square_picture(*bytes, kPickedSquare);
  if (!square) return unreadable(square.error());
  if (square->empty()) return Failure{"That picture is empty."};
  Result<std::string> png = avatar_png_of(*square);
  if (!png) return Failure{"That picture could not be saved as a PNG (" + png.error() + ")."};
  return png;
}

}  // namespace

// Only regular files are read: a device or a pipe could block the thread or never end.
Result<std::string> read_picture_file(const std::filesystem::path& file) {
  // O_NONBLOCK matters before the file's type is known: opening a FIFO that has no writer would
  // otherwise wait right here, ahead of the S_ISREG check.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure{std::strerror(errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return Failure{std::strerror(e)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure{"not a regular file"};
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPictureFileBytes) {
    ::close(fd);
    return Failure{"the file is larger than " + std::to_string(kMaxPictureFileBytes >> 20) +
                   " MiB"};
  }
  // The length comes from fstat on the open descriptor and bounds the read: bytes appended later
  // are left out, and an empty file gives an empty string, not a failure.
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Failure{std::strerror(e)};
    }
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the zero bytes left at the end when the file turned out shorter than fstat said.
  bytes.resize(done);
  return bytes;
}

Result<std::string> avatar_png_of(const gui::RgbaImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer, this call only works out the size of the PNG; the second call writes it. A row
  // stride of 0 means the rows are tightly packed.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return Failure{message};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return Failure{message};
  }
  out.resize(size);
  return out;
}

// Running out of memory on a large picture fails that picture, not the program.
Result<gui::ColorImage> decode_avatar_picture(std::string_view bytes) {
  try {
    return round_picture(bytes);
  } catch (const std::bad_alloc&) {
    // The stack is unwound by now, so the buffers round_picture held are released before this
    // message is built.
    return Failure{std::string("The picture could not be read (") + kNoMemory + ")."};
  }
}

Result<std::string> prepare_avatar_png(const std::filesystem::path& file) {
  try {
    return prepare_png(file);
  } catch (const std::bad_alloc&) {
    return Failure{std::string("That file could not be read as a picture (") + kNoMemory + ")."};
  }
}

}  // namespace quill::pictures
