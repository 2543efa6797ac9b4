#pragma once
// Starting the picture reader child (quillbloom-picture-reader) on one picture's bytes, with the
// limits of its use, and checking its answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/image.h"
#include "pictures/picture_decode.h"
#include "platform/bounded_child.h"
#include "platform/fork_server.h"
#include "records/result.h"

namespace quill::pictures {

enum class PictureSource {
  Downloaded,  // an avatar from the server: small, many at once on a board
  Picked,      // a file the user chose, read once at their asking
};

inline constexpr const char* kReaderProgramName = "quillbloom-picture-reader";
// The reader's argument for a child that reads downloaded pictures framed one after another.
inline constexpr const char* kDownloadedRunArgument = "downloaded-run";

// The reader beside the running executable (in the bundle and in the build folder), or the one
// QUILL_PICTURE_READER names (test programs, which live elsewhere in the build folder).
std::filesystem::path reader_program();
// The command that starts the reader: its path and any arguments before the picture's source.
using ReaderCommand = std::vector<std::string>;
ReaderCommand reader_command();

const SquareTarget& square_target(PictureSource source);
// The address space a reader child may map. A board reads two downloaded pictures at once, and
// the two children with the program must stay well under 200 MB whatever the files hold: a
// forked reader maps about 10 MiB before it reads a byte, and the decoders' budget for a
// downloaded picture is 48 MiB. The one file a user picks, read alone, may take more.
inline constexpr std::uint64_t kDownloadedAddressSpace = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kPickedAddressSpace = std::uint64_t{256} << 20;
// The child's limits: memory enough for what the decoders' budgets allow (held in release builds;
// the sanitizers' shadow memory takes terabytes of address space), two seconds of processor time,
// and a wall-clock limit that keeps a board of bad pictures settled within a few seconds.
platform::ChildLimits reader_limits(PictureSource source);

struct ReaderRun {
  // The square or the decoder's refusal; none when the child gave up or misbehaved (a limit, a
  // crash, an answer no reader writes).
  std::optional<Result<gui::RgbaImage>> answer;
  platform::ChildRun child;
};

// The fork server of a reader program, started on first use and kept for the program's life.
platform::ForkServer& reader_server(const std::string& program);

ReaderRun run_picture_reader(std::string_view bytes, PictureSource source,
                             const ReaderCommand& command, const platform::ChildLimits& limits);

}  // namespace quill::pictures
