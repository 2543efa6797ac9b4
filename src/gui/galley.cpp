/*
 * Builds text layout jobs, hashes them and converts between UTF-8 and code points. Jobs keep their
 * text in one string, and their sections refer to it by byte offsets. The hash folds text,
 * sections and wrapping settings into one number, in a fixed order. A finished galley is turned
 * back into text by encoding its glyphs row by row with append_utf8.
 */
#include "gui/galley.h"

#include <bit>
#include <functional>

namespace quill::gui {

LayoutJob LayoutJob::simple(std::string text, FontId font, Color32 color, float wrap_width) {
  LayoutJob job;
  // The size is read before the move below, which would leave nothing reliable to measure.
  job.sections.push_back({0, 0, text.size(), TextFormat::simple(std::move(font), color)});
  job.text = std::move(text);
  job.wrap.max_width = wrap_width;
  return job;
}

void LayoutJob::append(std::string_view more, float leading_space, TextFormat format) {
  // Taken before the text grows, so the new section starts where the old text ended: adding "cde"
  // to "ab" gives bytes 2 to 5.
  std::size_t begin = text.size();
  text.append(more);
  sections.push_back({leading_space, begin, text.size(), std::move(format)});
}

namespace {

// The shifts of the running hash make the result depend on the order of the values.
void mix(std::size_t& h, std::size_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}
void mix_f(std::size_t& h, float f) {
  // Hashes the bits, since a cast to integer would merge 0.25 with 0.5 and has no defined result
  // for an infinite width.
  mix(h, std::bit_cast<std::uint32_t>(f));
}
void mix_c(std::size_t& h, Color32 c) {
  mix(h, (std::size_t{c.r} << 24) | (std::size_t{c.g} << 16) | (std::size_t{c.b} << 8) | c.a);
}

}  // namespace

// Unequal jobs can share a hash, so a match still has to be confirmed with operator==.
std::size_t hash_value(const LayoutJob& job) {
  std::size_t h = std::hash<std::string>{}(job.text);
  for (const auto& s : job.sections) {
    mix_f(h, s.leading_space);
    mix(h, s.byte_begin);
    mix(h, s.byte_end);
    const auto& f = s.format;
    mix_f(h, f.font_id.size);
    mix(h, static_cast<std::size_t>(f.font_id.family.kind));
    mix(h, std::hash<std::string>{}(f.font_id.family.name));
    mix_f(h, f.extra_letter_spacing);
    mix_f(h, f.line_height.value_or(-1.0f));
    mix_c(h, f.color);
    mix_c(h, f.background);
    mix(h, f.italics);
    mix_f(h, f.underline.width);
    mix_c(h, f.underline.color);
    mix_f(h, f.strikethrough.width);
    mix_c(h, f.strikethrough.color);
    mix(h, f.as_written);
  }
  mix_f(h, job.wrap.max_width);
  mix(h, job.wrap.max_rows);
  mix(h, job.wrap.break_anywhere);
  mix(h, job.wrap.overflow_character);
  mix(h, static_cast<std::size_t>(job.halign));
  mix(h, job.break_on_newline);
  return h;
}

std::string Galley::text() const {
  std::string out;
  for (const auto& row : rows) {
    for (const auto& g : row.glyphs) append_utf8(out, g.chr);
    // Rows broken by wrapping join without a separator.
    if (row.ends_with_newline) out.push_back('\n');
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // Surrogates and values past the Unicode range have no UTF-8 form.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for instance, becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Malformed sequences become U+FFFD, one per bad byte.
std::u32string utf8_to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    // The leading bits give the sequence length; 0 marks a byte that can't start one.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (b & 0x3F);
    }
    // Smallest code point per length, which rejects overlong forms: C0 80 decodes to 0, below
    // 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Advancing one byte keeps valid text after a broken sequence: E2 41 gives U+FFFD, then "A".
      ++i;
    } else {
      out.push_back(c);
      i += len;
    }
  }
  return out;
}

}  // namespace quill::gui
