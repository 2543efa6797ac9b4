/*
 * Drives a capture to its end: capture_frame counts frames, asks for a screenshot at the chosen
 * one and saves the image once it shows up in the input events. An SVG capture skips the
 * screenshot and goes through write_capture_and_exit. Success ends the process with status 0, and
 * a failure prints its reason to stderr and ends it with 1.
 */
#include "capture/capture_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "gui/image_write.h"

namespace quill {

namespace {

void fail(const std::string& description, const ExitProcess& exit_process) {
  std::fprintf(stderr, "capture failed: %s\n", description.c_str());
  exit_process(1);
}

std::shared_ptr<const gui::RgbaImage> screenshot_in_frame(const gui::Context& ctx) {
  return ctx.input([](const gui::InputState& input) -> std::shared_ptr<const gui::RgbaImage> {
    for (const auto& event : input.events) {
      if (const auto* shot = std::get_if<gui::event::Screenshot>(&event)) return shot->image;
    }
    return nullptr;
  });
}

}  // namespace

std::optional<std::string> save_capture_image(const std::string& path,
                                              const gui::RgbaImage& image) {
  if (!path_extension(path)) return "the path \"" + path + "\" has no extension";
  return gui::save_image(path, image);
}

void capture_frame(CaptureConfig& capture, gui::Context& ctx, const ExitProcess& exit_process) {
  capture.frame += 1;  // unsigned: wraps
  // Equality makes the request go out once, on the tenth call when frames is 10, and not again
  // while the image is awaited.
  if (capture.frame == capture.frames && path_extension(capture.path) != "svg") {
    ctx.send_viewport_cmd(gui::ViewportCommand::screenshot());
  }
  if (auto image = screenshot_in_frame(ctx)) {
    if (auto error = save_capture_image(capture.path, *image)) {
      fail(*error, exit_process);
    } else {
      exit_process(0);
    }
    // exit_process may return, so this keeps a finished capture from asking for another frame.
    return;
  }
  // Keeps frames coming without user input; otherwise the count could stall or the image never be
  // picked up.
  ctx.request_repaint();
}

void write_capture_and_exit(const CaptureConfig& capture, const std::string& svg,
                            const ExitProcess& exit_process) {
  std::FILE* file = std::fopen(capture.path.c_str(), "wb");
  if (file == nullptr) {
    fail(capture.path + ": " + std::strerror(errno), exit_process);
    return;
  }
  bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  // Kept now because fclose may overwrite errno.
  int saved_errno = errno;
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show here; an
  // earlier write error keeps its own errno.
  if (std::fclose(file) != 0 && written) {
    written = false;
    saved_errno = errno;
  }
  if (!written) {
    fail(capture.path + ": " + std::strerror(saved_errno), exit_process);
    return;
  }
  exit_process(0);
}

}  // namespace quill
