#pragma once
// The capture steps that run after each frame: count frames, ask for the screenshot, save it
// (or the SVG) and end the process.
#include <functional>
#include <optional>
#include <string>

#include "capture/capture_config.h"
#include "gui/context.h"
#include "gui/image.h"

namespace quill {

// Ends the process with a status; the program's never returns, a test's may.
using ExitProcess = std::function<void(int status)>;

// Saves the screenshot in the format the path's extension names; the error text on failure.
std::optional<std::string> save_capture_image(const std::string& path, const gui::RgbaImage& image);

void capture_frame(CaptureConfig& capture, gui::Context& ctx, const ExitProcess& exit_process);
void write_capture_and_exit(const CaptureConfig& capture, const std::string& svg,
                            const ExitProcess& exit_process);

}  // namespace quill
