/*
 * Turns a finished square or a refusal into the bytes of an answer, and turns such bytes back into
 * one or the other. Both kinds share an eight-byte header, a four-character mark and then a
 * number, so parse_answer can tell them apart before it looks at the rest. Its checks mirror what
 * the two writers produce, so a change to the layout has to be made on both sides and in
 * longest_answer.
 */
#include "pictures/reader_answer.h"

#include <algorithm>
#include <cstdint>

namespace quill::pictures {
namespace {

constexpr std::string_view kSquareMagic = "QPS1";
constexpr std::string_view kRefusalMagic = "QPE1";
constexpr std::size_t kHeaderBytes = 8;

void put_u32(std::string& out, std::uint32_t value) {
  // Lowest byte first: 512 goes out as 00 02 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint32_t get_u32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher bytes.
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string square_answer(const gui::RgbaImage& square) {
  std::string out(kSquareMagic);
  put_u32(out, static_cast<std::uint32_t>(square.width));
  out.append(reinterpret_cast<const char*>(square.pixels.data()), square.pixels.size());
  return out;
}

std::string refusal_answer(std::string_view why) {
  // A longer sentence is cut, since parse_answer turns down a length above this limit.
  why = why.substr(0, kMaxRefusalBytes);
  std::string out(kRefusalMagic);
  put_u32(out, static_cast<std::uint32_t>(why.size()));
  out.append(why);
  return out;
}

std::size_t longest_answer(const SquareTarget& target) {
  const std::size_t side = static_cast<std::size_t>(std::max(target.max_side, 0));
  // For a small target the refusal sets the limit: a side of 8 needs 256 bytes of pixels, fewer
  // than the 512 of a sentence.
  return kHeaderBytes + std::max(side * side * 4, kMaxRefusalBytes);
}

std::optional<Result<gui::RgbaImage>> parse_answer(std::string_view answer,
                                                   const SquareTarget& target) {
  if (answer.size() < kHeaderBytes) return std::nullopt;
  const std::string_view magic = answer.substr(0, 4);
  const std::uint32_t number = get_u32(answer.substr(4, 4));
  const std::string_view rest = answer.substr(kHeaderBytes);
  if (magic == kRefusalMagic) {
    if (number > kMaxRefusalBytes || rest.size() != number) return std::nullopt;
    return Result<gui::RgbaImage>(Failure{std::string(rest)});
  }
  if (magic != kSquareMagic) return std::nullopt;
  if (number < static_cast<std::uint32_t>(target.min_side) ||
      number > static_cast<std::uint32_t>(target.max_side)) {
    return std::nullopt;
  }
  const std::size_t side = number;
  // The range check above has bounded the side before it is squared here. A side of 2 must be
  // followed by exactly 16 bytes.
  if (rest.size() != side * side * 4) return std::nullopt;
  gui::RgbaImage square;
  square.width = square.height = static_cast<int>(side);
  square.pixels.assign(reinterpret_cast<const std::uint8_t*>(rest.data()),
                       reinterpret_cast<const std::uint8_t*>(rest.data()) + rest.size());
  return Result<gui::RgbaImage>(std::move(square));
}

}  // namespace quill::pictures
