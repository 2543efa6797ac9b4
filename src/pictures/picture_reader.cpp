#include "pictures/picture_reader.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "pictures/avatar_picture.h"
#include "pictures/reader_answer.h"
#include "platform/fork_server.h"
#include "platform/self_process.h"

namespace quill::pictures {

std::filesystem::path reader_program() {
  static const std::filesystem::path program = [] {
    if (const char* named = std::getenv("QUILL_PICTURE_READER"); named && *named) {
      return std::filesystem::path(named);
    }
    const auto self = platform::executable_real_path();
    if (const auto* path = std::get_if<std::filesystem::path>(&self)) {
      return path->parent_path() / kReaderProgramName;
    }
    return std::filesystem::path(kReaderProgramName);
  }();
  return program;
}

ReaderCommand reader_command() {
  return {reader_program().string()};
}

const SquareTarget& square_target(PictureSource source) {
  return source == PictureSource::Picked ? kPickedSquare : kDownloadedSquare;
}

platform::ChildLimits reader_limits(PictureSource source) {
  using namespace std::chrono_literals;
  platform::ChildLimits limits;
#if !defined(QUILL_SANITIZED_BUILD)
  limits.address_space =
      source == PictureSource::Picked ? kPickedAddressSpace : kDownloadedAddressSpace;
#endif
#if defined(QUILL_THREAD_SANITIZER_BUILD)
  limits.no_file_writes = false;
#endif
  limits.cpu_seconds = 2;
  // Two at a time, six rows of pictures that each run to the limit settle in about three seconds.
  // The one picture a user picks may take the whole processor limit.
  limits.wall = source == PictureSource::Picked ? 4s : 1s;
  limits.max_output = longest_answer(square_target(source));
  return limits;
}

// One fork server for each reader program (the program has one; tests name others), never
// destroyed: request threads may still be reading when the program ends, and the servers end
// when it does, as their parent hangs up.
platform::ForkServer& reader_server(const std::string& program) {
  static std::mutex mutex;
  static auto* servers = new std::map<std::string, std::unique_ptr<platform::ForkServer>>();
  std::lock_guard lock(mutex);
  auto& server = (*servers)[program];
  if (!server) server = std::make_unique<platform::ForkServer>(program);
  return *server;
}

ReaderRun run_picture_reader(std::string_view bytes, PictureSource source,
                             const ReaderCommand& command, const platform::ChildLimits& limits) {
  ReaderRun run;
  if (command.empty()) return run;
  std::vector<std::string> args(command.begin() + 1, command.end());
  args.push_back(source == PictureSource::Picked ? "picked" : "downloaded");
  run.child = reader_server(command.front()).run(args, bytes, limits);
  if (run.child.succeeded()) {
    run.answer = parse_answer(run.child.output, square_target(source));
  }
  return run;
}

}  // namespace quill::pictures
