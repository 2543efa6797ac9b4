#include "pictures/outside_picture.h"

#include <new>
#include <optional>
#include <string>

#include "pictures/avatar_picture.h"
#include "pictures/decode_queue.h"
#include "pictures/picture_header.h"
#include "pictures/picture_reader.h"
#include "pictures/reader_runs.h"
#include "pictures/round_mask.h"

namespace quill::pictures {
namespace {

// What came of a picture: the reader's answer, none when the child failed on it, or why no reader
// could be started, which says nothing of the picture.
struct Square {
  std::optional<Result<gui::RgbaImage>> answer;
  std::optional<std::string> not_started;
};

Square square_of(ReaderRun run) {
  if (run.child.end == platform::ChildRun::End::NotStarted) return {{}, run.child.problem};
  return {std::move(run.answer), {}};
}

Square read_square(std::string_view bytes, PictureSource source, const ReaderCommand& reader) {
  // What the header already rules out needs no child.
  if (auto refusal = header_refusal(bytes)) return {Result<gui::RgbaImage>(Failure{*refusal}), {}};
  // Downloaded pictures come by the dozen: a child reads a run of them.
  if (source == PictureSource::Downloaded) {
    return square_of(ReaderRuns::of(reader).read(bytes, ReaderRuns::Clock::now()));
  }
  return square_of(DecodeQueue::shared().run(
      [&] { return run_picture_reader(bytes, source, reader, reader_limits(source)); }));
}

Result<std::string> picked_png(const std::filesystem::path& file, const ReaderCommand& reader) {
  auto unreadable = [](const std::string& why) {
    return Failure{"That file could not be read as a picture (" + why + ")."};
  };
  const Result<std::string> bytes = read_picture_file(file);
  if (!bytes) return unreadable(bytes.error());
  const Square square = read_square(*bytes, PictureSource::Picked, reader);
  if (square.not_started) {
    return Failure{"The picture reader could not be started (" + *square.not_started + ")."};
  }
  if (!square.answer) return Failure{kPictureTooComplex};
  if (!*square.answer) return unreadable(square.answer->error());
  Result<std::string> png = avatar_png_of(**square.answer);
  if (!png) return Failure{"That picture could not be saved as a PNG (" + png.error() + ")."};
  return png;
}

}  // namespace

Result<gui::ColorImage> read_downloaded_avatar(std::string_view bytes) {
  return read_downloaded_avatar(bytes, reader_command());
}

Result<gui::ColorImage> read_downloaded_avatar(std::string_view bytes,
                                               const ReaderCommand& reader) {
  const Square square = read_square(bytes, PictureSource::Downloaded, reader);
  if (square.not_started) {
    return Failure{"The picture could not be read (the picture reader could not be started: " +
                   *square.not_started + ")."};
  }
  if (!square.answer) {
    return Failure{"The picture could not be read (it is too large or too complex)."};
  }
  if (!*square.answer)
    return Failure{"The picture could not be read (" + square.answer->error() + ")."};
  return round_masked(**square.answer);
}

// Running out of memory on a large file fails that file, not the program.
Result<std::string> read_picked_avatar(const std::filesystem::path& file) {
  return read_picked_avatar(file, reader_command());
}

Result<std::string> read_picked_avatar(const std::filesystem::path& file,
                                       const ReaderCommand& reader) {
  try {
    return picked_png(file, reader);
  } catch (const std::bad_alloc&) {
    return Failure{"That file could not be read as a picture (not enough memory for it)."};
  }
}

}  // namespace quill::pictures
