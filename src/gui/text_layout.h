#pragma once
// Lays a job out into a galley, given each family's fallback chain of faces.
#include <functional>
#include <memory>
#include <vector>

#include "gui/galley.h"

namespace quill::gui {

class FontFace;

using FaceChainLookup =
    std::function<const std::vector<std::shared_ptr<const FontFace>>&(const FontFamily&)>;

Galley layout_text(const LayoutJob& job, const FaceChainLookup& chain_for);

}  // namespace quill::gui
