#pragma once
// A reader's limits for pictures from `source` with the clocks made roomy: how long a child takes
// depends on how busy the machine is, and a slow build beside a full test run can take several
// times a quiet machine's time. For tests about answers and memory, which keep the memory limit.
#include <chrono>

#include "pictures/picture_reader.h"

namespace quill::test {

inline platform::ChildLimits roomy_reader_limits(
    pictures::PictureSource source = pictures::PictureSource::Downloaded) {
  platform::ChildLimits limits = pictures::reader_limits(source);
  // A run's child is retired once its time so far and one more picture's clock reach this.
  limits.cpu_seconds = 600;
  limits.wall = std::chrono::seconds(30);
  return limits;
}

}  // namespace quill::test
