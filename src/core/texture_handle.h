#pragma once
// A picture registered with the GUI shell. Copies share the texture; the shell frees it when
// the last copy is gone (through `lease`).
#include <cstdint>
#include <memory>

namespace quill {

struct TextureHandle {
  std::uint64_t id = 0;
  std::shared_ptr<const void> lease;
  friend bool operator==(const TextureHandle& a, const TextureHandle& b) { return a.id == b.id; }
};

}  // namespace quill
