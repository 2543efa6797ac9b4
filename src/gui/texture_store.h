#pragma once
// Images that shapes draw by id. Textures are added from any thread; a handle keeps its texture
// alive, and the texture is freed once the last handle to it is gone. The changes since the
// previous frame reach the renderer through the frame's output.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/geometry.h"
#include "gui/image.h"
#include "gui/shape.h"

namespace quill::gui {

enum class TextureFilter : std::uint8_t { Nearest, Linear };
enum class TextureWrapMode : std::uint8_t { ClampToEdge, Repeat, MirroredRepeat };

struct TextureOptions {
  TextureFilter magnification = TextureFilter::Linear;
  TextureFilter minification = TextureFilter::Linear;
  TextureWrapMode wrap_mode = TextureWrapMode::ClampToEdge;
  // Mipmaps and how they are sampled; none: no mipmaps.
  std::optional<TextureFilter> mipmap_mode;

  static TextureOptions linear() { return {}; }
  static TextureOptions nearest() {
    return {TextureFilter::Nearest, TextureFilter::Nearest, TextureWrapMode::ClampToEdge, {}};
  }
  friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// An image of premultiplied colours, as the toolkit's colours are (pictures prepared for drawing).
struct ColorImage {
  int width = 0, height = 0;
  std::vector<Color32> pixels;  // width * height, rows top to bottom

  // Straight RGBA bytes to premultiplied colours, the way Color32 converts them.
  static ColorImage from_rgba_unmultiplied(int width, int height,
                                           const std::vector<std::uint8_t>& rgba);
  RgbaImage to_rgba_unmultiplied() const;
};

struct TextureUpload {
  TextureId id = 0;
  // Straight RGBA pixels.
  std::shared_ptr<const RgbaImage> image;
  TextureOptions options;
};

// What the renderer must change before painting a frame (set) and after it (free).
struct TexturesDelta {
  std::vector<TextureUpload> set;
  std::vector<TextureId> free;

  bool is_empty() const { return set.empty() && free.empty(); }
  void append(TexturesDelta other);
};

class TextureStore;

struct TextureMeta {
  std::string name;
  Vec2 size;  // in pixels
  TextureOptions options;
};

// A reference-counted handle; copies share the texture.
class TextureHandle {
 public:
  TextureHandle() = default;

  TextureId id() const { return inner_ ? inner_->id : 0; }
  bool is_valid() const { return inner_ != nullptr; }
  // Size in pixels; as a point size it draws one pixel per point.
  Vec2 size() const;
  std::string name() const;
  // Replaces the image (any thread).
  void set(RgbaImage image, TextureOptions options);

  friend bool operator==(const TextureHandle& a, const TextureHandle& b) {
    return a.id() == b.id();
  }

 private:
  friend class TextureStore;
  struct Inner {
    std::weak_ptr<TextureStore> store;
    TextureId id = 0;
    ~Inner();
  };
  explicit TextureHandle(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  std::shared_ptr<Inner> inner_;
};

class TextureStore : public std::enable_shared_from_this<TextureStore> {
 public:
  static std::shared_ptr<TextureStore> create() {
    return std::shared_ptr<TextureStore>(new TextureStore());
  }

  TextureHandle load(std::string name, RgbaImage image, TextureOptions options);
  TextureHandle load(std::string name, const ColorImage& image, TextureOptions options) {
    return load(std::move(name), image.to_rgba_unmultiplied(), options);
  }
  void set(TextureId id, RgbaImage image, TextureOptions options);
  std::optional<TextureMeta> meta(TextureId id) const;
  std::size_t size() const;

  // The changes since the last call.
  TexturesDelta take_delta();

 private:
  friend struct TextureHandle::Inner;
  TextureStore() = default;
  void free(TextureId id);

  mutable std::mutex mutex_;
  TextureId next_id_ = 1;
  std::map<TextureId, TextureMeta> metas_;
  TexturesDelta delta_;
};

}  // namespace quill::gui
