/*
 * Computes a keyed 64-bit hash: the state is seeded from two key halves, takes in the data eight
 * bytes at a time, then a closing block of leftover bytes and length, and is mixed further before
 * its four words are folded into one.
 */
#include "records/siphash.h"

namespace quill {

namespace {

// `b` must be 1 to 63, as a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

}  // namespace

std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      const unsigned char* data, std::size_t len) {
  State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
  std::size_t blocks = len / 8;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::uint64_t m = 0;
    // Assembling by bytes gives the same result on any host byte order; without the cast, shifts
    // past the width of int would be undefined.
    for (int i = 0; i < 8; ++i) m |= static_cast<std::uint64_t>(data[b * 8 + i]) << (8 * i);
    s.v3 ^= m;
    for (int r = 0; r < c_rounds; ++r) s.round();
    s.v0 ^= m;
  }
  // The length's low byte sits on top, with up to seven leftover bytes below: for 10 bytes,
  // data[8] and data[9] fill bits 0 to 15.
  std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t i = 0; i < len % 8; ++i) {
    last |= static_cast<std::uint64_t>(data[blocks * 8 + i]) << (8 * i);
  }
  s.v3 ^= last;
  for (int r = 0; r < c_rounds; ++r) s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  for (int r = 0; r < d_rounds; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                        std::size_t len) {
  return siphash(1, 3, k0, k1, data, len);
}

}  // namespace quill
