// A picture reader for the run tests: started as a fork server, it reads framed pictures one
// after another and answers as the real reader does, except for a picture that names a fault:
// "crash", "spin" (past any wall-clock limit), "garbage" (an answer no reader writes), "twice"
// (a second answer nobody asked for) or "leave" (ends without answering).
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "pictures/avatar_picture.h"
#include "pictures/reader_answer.h"
#include "platform/fork_server.h"
#include "platform/framed_exchange.h"
#include "platform/syscall_filter.h"

namespace {

using namespace quill;

int read_run() {
  if (platform::confine_to_computing().failed()) return 3;
  for (;;) {
    const std::optional<std::string> bytes = platform::read_frame(STDIN_FILENO, 1 << 24);
    if (!bytes) return 0;
    if (*bytes == "crash") {
      volatile int* nowhere = nullptr;
      *nowhere = 1;
    }
    if (*bytes == "spin") {
      for (;;) asm volatile("");
    }
    if (*bytes == "leave") return 0;
    if (*bytes == "garbage") {
      platform::write_frame(STDOUT_FILENO, "QPS1 and then nothing a reader writes");
      continue;
    }
    const Result<gui::RgbaImage> square =
        pictures::decode_square_picture(*bytes, pictures::kDownloadedSquare);
    const std::string answer =
        square ? pictures::square_answer(*square) : pictures::refusal_answer(square.error());
    if (*bytes == "twice") {
      // Both in one write, so that the second is there by the time the first has been read.
      const std::string both = platform::frame_of(answer) + platform::frame_of(answer);
      if (::write(STDOUT_FILENO, both.data(), both.size()) != static_cast<ssize_t>(both.size())) {
        return 4;
      }
      continue;
    }
    if (!platform::write_frame(STDOUT_FILENO, answer)) return 4;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], platform::kServeArgument) != 0) return 2;
  if (platform::prepare_computing_filter().failed()) return 3;
  return platform::serve_forked_children([](const std::vector<std::string>& args) {
    return args.size() == 1 && args[0] == "downloaded-run" ? read_run() : 2;
  });
}
