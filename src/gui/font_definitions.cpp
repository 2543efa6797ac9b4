#include "gui/font_definitions.h"

#include "gui/builtin_fonts.h"

namespace quill::gui {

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
