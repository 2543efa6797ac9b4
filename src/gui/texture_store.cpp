/*
 * Keeps the name, size and options of each live texture and queues image uploads and frees as a
 * delta for the renderer. Loading or replacing an image records an upload, and the end of the last
 * handle records a free; take_delta then hands both lists over. One mutex guards the id counter,
 * the metadata and the delta. Handles hold only a weak reference to the store, so they do not keep
 * it alive and turn into no-ops once it is gone.
 */
#include "gui/texture_store.h"

#include <algorithm>

namespace quill::gui {

ColorImage ColorImage::from_rgba_unmultiplied(int width, int height,
                                              const std::vector<std::uint8_t>& rgba) {
  ColorImage img;
  img.width = width;
  img.height = height;
  // Negative sizes count as zero pixels. When rgba is too short, the loop stops after the last
  // whole pixel: for 2 by 1 and 7 bytes, pixel 0 is converted (3 < 7) and pixel 1 keeps the value
  // resize gave it (7 < 7 fails).
  std::size_t n =
      static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
  img.pixels.resize(n);
  for (std::size_t i = 0; i < n && i * 4 + 3 < rgba.size(); ++i) {
    img.pixels[i] = Color32::from_rgba_unmultiplied(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2],
                                                    rgba[i * 4 + 3]);
  }
  return img;
}

RgbaImage ColorImage::to_rgba_unmultiplied() const {
  RgbaImage out(width, height);
  for (std::size_t i = 0; i < pixels.size() && i * 4 + 3 < out.pixels.size(); ++i) {
    auto c = pixels[i].to_srgba_unmultiplied();
    std::copy(c.begin(), c.end(), out.pixels.begin() + static_cast<std::ptrdiff_t>(i * 4));
  }
  return out;
}

void TexturesDelta::append(TexturesDelta other) {
  for (auto& s : other.set) set.push_back(std::move(s));
  for (TextureId id : other.free) free.push_back(id);
}

// Runs when the last handle copy goes. free locks the store's non-recursive mutex, so that handle
// must not be dropped while the mutex is held.
TextureHandle::Inner::~Inner() {
  if (auto s = store.lock()) s->free(id);
}

Vec2 TextureHandle::size() const {
  if (!inner_) return {};
  auto store = inner_->store.lock();
  if (!store) return {};
  auto m = store->meta(inner_->id);
  return m ? m->size : Vec2{};
}

std::string TextureHandle::name() const {
  if (!inner_) return {};
  auto store = inner_->store.lock();
  if (!store) return {};
  auto m = store->meta(inner_->id);
  return m ? m->name : std::string();
}

void TextureHandle::set(RgbaImage image, TextureOptions options) {
  if (!inner_) return;
  if (auto store = inner_->store.lock()) store->set(inner_->id, std::move(image), options);
}

TextureHandle TextureStore::load(std::string name, RgbaImage image, TextureOptions options) {
  auto inner = std::make_shared<TextureHandle::Inner>();
  inner->store = weak_from_this();
  {
    std::lock_guard lock(mutex_);
    inner->id = next_id_++;
    // The size has to be read here, before the image is moved into the upload below.
    metas_[inner->id] = {std::move(name),
                         {static_cast<float>(image.width), static_cast<float>(image.height)},
                         options};
    delta_.set.push_back({inner->id, std::make_shared<const RgbaImage>(std::move(image)), options});
  }
  return TextureHandle(std::move(inner));
}

void TextureStore::set(TextureId id, RgbaImage image, TextureOptions options) {
  std::lock_guard lock(mutex_);
  auto it = metas_.find(id);
  // Ids are not reused, so a freed id stays unknown and a late replacement is dropped.
  if (it == metas_.end()) return;
  it->second.size = {static_cast<float>(image.width), static_cast<float>(image.height)};
  it->second.options = options;
  delta_.set.push_back({id, std::make_shared<const RgbaImage>(std::move(image)), options});
}

std::optional<TextureMeta> TextureStore::meta(TextureId id) const {
  std::lock_guard lock(mutex_);
  auto it = metas_.find(id);
  if (it == metas_.end()) return std::nullopt;
  return it->second;
}

std::size_t TextureStore::size() const {
  std::lock_guard lock(mutex_);
  return metas_.size();
}

void TextureStore::free(TextureId id) {
  std::lock_guard lock(mutex_);
  // Only the call that removes the metadata goes on, so an id is queued for freeing once.
  if (metas_.erase(id) == 0) return;
  // An upload not yet handed out need not reach the renderer; the id is freed all the same, in
  // case an earlier delta uploaded it.
  auto& set = delta_.set;
  set.erase(std::remove_if(set.begin(), set.end(), [id](const auto& u) { return u.id == id; }),
            set.end());
  delta_.free.push_back(id);
}

TexturesDelta TextureStore::take_delta() {
  std::lock_guard lock(mutex_);
  // Swapping under the lock puts a concurrent upload wholly in this delta or in the next.
  return std::exchange(delta_, {});
}

}  // namespace quill::gui
