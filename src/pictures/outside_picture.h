#pragma once
// Pictures from outside the program, the avatars the server sends and the files the user picks,
// read where they cannot hurt it: in child processes with hard limits on memory, processor time,
// wall time and system calls, at most two at a time (DecodeQueue::shared()). A picked file has a
// child of its own; downloaded pictures are read in runs by children that stay (reader_runs.h). A
// child that runs over a limit, crashes or answers garbage fails that picture and nothing else.
// The in-process readers of avatar_picture.h are what the child itself runs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gui/texture_store.h"
#include "records/result.h"

namespace quill::pictures {

// The one line an upload shows when the child gave up on the picture.
inline constexpr const char* kPictureTooComplex =
    "That picture is too large or too complex to read.";

// A downloaded avatar as the round of its centred square, in premultiplied colours (as
// decode_avatar_picture), or why not.
Result<gui::ColorImage> read_downloaded_avatar(std::string_view bytes);
Result<gui::ColorImage> read_downloaded_avatar(std::string_view bytes,
                                               const std::vector<std::string>& reader);

// A picked file as the square PNG that is uploaded (as prepare_avatar_png), or the sentence that
// says why not. A file longer than kMaxPictureFileBytes is refused before it is read.
Result<std::string> read_picked_avatar(const std::filesystem::path& file);
// The same with another reader command (a program and its first arguments): for tests.
Result<std::string> read_picked_avatar(const std::filesystem::path& file,
                                       const std::vector<std::string>& reader);

}  // namespace quill::pictures
