#include "pictures/outside_picture.h"

#include "pictures/avatar_picture.h"
#include "pictures/decode_queue.h"

namespace quill::pictures {

Result<gui::ColorImage> read_downloaded_avatar(std::string_view bytes) {
  return DecodeQueue::shared().run([&] { return decode_avatar_picture(bytes); });
}

Result<std::string> read_picked_avatar(const std::filesystem::path& file) {
  return DecodeQueue::shared().run([&] { return prepare_avatar_png(file); });
}

}  // namespace quill::pictures
