#pragma once
// Facts about the program itself that the window shows and the online client sends.
#include <string_view>

// The build passes the project's version (CMakeLists.txt) so that it is written down once.
#ifndef QUILL_PROGRAM_VERSION
#error "QUILL_PROGRAM_VERSION comes from the quill_core target"
#endif

namespace quill {

inline constexpr std::string_view kProgramVersion = QUILL_PROGRAM_VERSION;

// Where the About page's feedback mails go.
inline constexpr std::string_view kFeedbackAddress = "feedback@quillbloom.app";

}  // namespace quill
