#pragma once
#include <cstdint>

namespace quill {

// The kind of the current round.
enum class Phase : std::uint8_t { Focus, ShortBreak, LongBreak };

}  // namespace quill
