#include "gui/font_definitions.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gui/builtin_fonts.h"

namespace quill::gui {
namespace {

struct Mapping {
  void* data = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (data != MAP_FAILED) munmap(data, size);
  }
};

}  // namespace

FontData FontData::from_static(std::span<const std::uint8_t> bytes) {
  FontData d;
  d.bytes_ = bytes;
  return d;
}

FontData FontData::from_owned(std::vector<std::uint8_t> bytes) {
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  FontData d;
  d.bytes_ = *owned;
  d.owned_ = std::move(owned);
  return d;
}

FontData FontData::from_shared(std::shared_ptr<const void> owner,
                               std::span<const std::uint8_t> bytes) {
  FontData d;
  d.owned_ = std::move(owner);
  d.bytes_ = bytes;
  return d;
}

std::optional<FontData> FontData::map_file(
    const std::string& path, std::uint64_t max_bytes,
    const std::function<bool(std::span<const std::uint8_t>)>& accept) {
  // Non-blocking: opening a FIFO or a device must not wait; only a regular file is mapped.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  auto mapping = std::make_shared<Mapping>();
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) <= max_bytes) {
    mapping->size = static_cast<std::size_t>(st.st_size);
    mapping->data = mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (mapping->data == MAP_FAILED) return std::nullopt;
  std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(mapping->data),
                                      mapping->size);
  if (accept) {
    if (!accept(bytes)) return std::nullopt;
    // Nothing was written to the mapping: the file's pages come back from the page cache.
    madvise(mapping->data, mapping->size, MADV_DONTNEED);
  }
  return from_shared(std::move(mapping), bytes);
}

FontDefinitions FontDefinitions::builtin() {
  FontDefinitions defs;
  defs.font_data[kBuiltinLightFont] = FontData::from_static(builtin_font_bytes(BuiltinFont::Light));
  defs.font_data[kBuiltinMonospaceFont] =
      FontData::from_static(builtin_font_bytes(BuiltinFont::Monospace));
  defs.font_data[kBuiltinEmojiFont] = FontData::from_static(builtin_font_bytes(BuiltinFont::Emoji));
  // The monospace face stands behind the light one in proportional text: it covers many
  // symbols (arrows, check marks, card suits) in text presentation, ahead of the colour emoji.
  defs.families[FontFamily::proportional()] = {kBuiltinLightFont, kBuiltinMonospaceFont,
                                               kBuiltinEmojiFont};
  defs.families[FontFamily::monospace()] = {kBuiltinMonospaceFont, kBuiltinLightFont,
                                            kBuiltinEmojiFont};
  return defs;
}

}  // namespace quill::gui
