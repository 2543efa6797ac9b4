#pragma once
// Lays a job out into a galley, given each family's fallback chain of faces and the faces for
// characters that no face of the chain has.
#include <functional>
#include <memory>
#include <vector>

#include "gui/galley.h"

namespace quill::gui {

class FontFace;

using FaceChainLookup =
    std::function<const std::vector<std::shared_ptr<const FontFace>>&(const FontFamily&)>;

// A face for a character that no face of the family has; null when there is none.
using FallbackFaceLookup = std::function<std::shared_ptr<const FontFace>(char32_t)>;

Galley layout_text(const LayoutJob& job, const FaceChainLookup& chain_for,
                   const FallbackFaceLookup& fallback = {});

}  // namespace quill::gui
