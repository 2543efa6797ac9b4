#pragma once
#include <cstddef>
#include <cstdint>

namespace quill {

// SipHash-c-d over little-endian 64-bit blocks.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      const unsigned char* data, std::size_t len);

// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const unsigned char* data,
                        std::size_t len);

}  // namespace quill
