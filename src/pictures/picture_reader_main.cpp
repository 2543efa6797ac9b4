// quillbloom-picture-reader: the child that reads one picture from outside. It confines itself to
// computing before it reads a byte, takes the picture's bytes on its standard input and writes the
// centred square (or the decoder's refusal) to its standard output, then ends; or, for downloaded
// pictures, reads them framed one after another and answers each in turn. Its parent sets its
// memory and processor limits and kills it when a picture takes too long.
//   quillbloom-picture-reader downloaded|picked
//   quillbloom-picture-reader downloaded-run   downloaded pictures, framed, until input ends
//   quillbloom-picture-reader --serve      forks itself for each picture its parent sends
#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pictures/avatar_picture.h"
#include "pictures/picture_reader.h"
#include "pictures/reader_answer.h"
#include "platform/fork_server.h"
#include "platform/framed_exchange.h"
#include "platform/syscall_filter.h"

namespace {

using quill::pictures::SquareTarget;

constexpr int kKeptHeapBytes = 2 << 20;

// The input up to one byte past the longest file taken, so that a longer one is known.
std::string read_input() {
  constexpr std::size_t kMost = quill::pictures::kMaxPictureFileBytes + 1;
  std::string in;
  char buffer[1 << 16];
  while (in.size() < kMost) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, std::min(sizeof buffer, kMost - in.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in.append(buffer, static_cast<std::size_t>(n));
  }
  return in;
}

std::string answer_for(const std::string& bytes, const SquareTarget& target) {
  using namespace quill::pictures;
  if (bytes.size() > kMaxPictureFileBytes) return refusal_answer("the file is too large");
  const quill::Result<quill::gui::RgbaImage> square = decode_square_picture(bytes, target);
  if (!square) return refusal_answer(square.error());
  if (square->empty()) return refusal_answer("the picture has no pixels");
  return square_answer(*square);
}

// Pictures framed one after another until the parent hangs up, within the limits of one child.
int read_run() {
  using namespace quill;
  // A small picture's memory kept for the next rather than handed back and faulted in again:
  // what the decoders of an avatar need would otherwise cost as much as the decoding. Little
  // enough is kept that a picture within the decoders' budget still fits the address limit.
  ::mallopt(M_MMAP_THRESHOLD, kKeptHeapBytes);
  ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
  if (platform::confine_to_computing().failed()) return 3;
  try {
    for (;;) {
      const std::optional<std::string> bytes =
          platform::read_frame(STDIN_FILENO, pictures::kMaxPictureFileBytes + 1);
      if (!bytes) return 0;
      if (!platform::write_frame(STDOUT_FILENO, answer_for(*bytes, pictures::kDownloadedSquare))) {
        return 4;
      }
    }
  } catch (const std::bad_alloc&) {
    return 5;
  }
}

int read_one(const std::string& source) {
  if (source == quill::pictures::kDownloadedRunArgument) return read_run();
  const SquareTarget* target = source == "downloaded" ? &quill::pictures::kDownloadedSquare
                               : source == "picked"   ? &quill::pictures::kPickedSquare
                                                      : nullptr;
  if (target == nullptr) return 2;
  if (quill::platform::confine_to_computing().failed()) return 3;
  try {
    return quill::platform::write_all(STDOUT_FILENO, answer_for(read_input(), *target)) ? 0 : 4;
  } catch (const std::bad_alloc&) {
    // Over the memory limit: the parent gives up on the picture as on any other limit.
    return 5;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], quill::platform::kServeArgument) == 0) {
    if (quill::platform::prepare_computing_filter().failed()) return 3;
    return quill::platform::serve_forked_children([](const std::vector<std::string>& args) {
      return args.size() == 1 ? read_one(args[0]) : 2;
    });
  }
  return read_one(argv[1]);
}
