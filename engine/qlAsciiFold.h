// Word-at-a-time helpers for ASCII text: folding capital letters, comparing
// and hashing folded, and telling printable ASCII apart. Bytes outside "A".."Z" are never
// changed, so UTF-8 sequences stay as they are.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ql {

// "A".."Z" turned into "a".."z"; every other byte as it is.
inline unsigned char FoldAsciiByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The eight bytes of w with "A".."Z" turned into "a".."z".
inline uint64_t FoldAsciiWord(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = kOnes * 0x80;
  const uint64_t low7 = w & ~kHigh;
  const uint64_t atLeastA = low7 + kOnes * (0x80 - 'A');
  const uint64_t aboveZ = low7 + kOnes * (0x80 - 'Z' - 1);
  const uint64_t upper = atLeastA & ~aboveZ & ~w & kHigh;
  return w | (upper >> 2);
}

// True when a and b are equal once their ASCII capitals are folded.
inline bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y && FoldAsciiWord(x) != FoldAsciiWord(y)) return false;
  }
  for (; i < a.size(); ++i) {
    if (FoldAsciiByte(static_cast<unsigned char>(a[i])) !=
        FoldAsciiByte(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// One step of a word-at-a-time hash.
inline uint64_t HashMix(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 32);
}

// The bytes of v from i to its end (fewer than eight) as one little-endian
// word, zero-padded. Whole loads that overlap rather than a copy of the bytes
// one by one, which the load of the word would have to wait for.
inline uint64_t TailWord(std::string_view v, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  const size_t n = v.size(), rest = n - i;
  auto load = [](const unsigned char* q, auto word) {
    std::memcpy(&word, q, sizeof word);
    return uint64_t{word};
  };
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 8) return load(p + n - 8, uint64_t{}) >> (8 * (8 - rest));
    // A short text: two loads of four, two or one bytes, overlapping in the
    // middle (the bytes they share are the same).
    if (rest >= 4) return load(p + i, uint32_t{}) | load(p + n - 4, uint32_t{}) << (8 * (rest - 4));
    if (rest >= 2) return load(p + i, uint16_t{}) | load(p + n - 2, uint16_t{}) << (8 * (rest - 2));
    return p[i];
  }
  uint64_t w = 0;
  std::memcpy(&w, p + i, rest);
  return w;
}

// A hash of v with its ASCII capitals folded: equal for FoldedEqual texts.
inline uint64_t FoldedHash(std::string_view v) {
  uint64_t h = 0x243F6A8885A308D3ULL ^ v.size();
  size_t i = 0;
  for (; i + 8 <= v.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, v.data() + i, 8);
    h = HashMix(h, FoldAsciiWord(w));
  }
  if (i < v.size()) h = HashMix(h, FoldAsciiWord(TailWord(v, i)));
  return HashMix(h, 0x632BE59BD9B4E019ULL);
}

// True when every byte is printable ASCII (0x20..0x7E).
inline bool IsPrintableAscii(std::string_view v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = kOnes * 0x80;
  // A byte below 0x20, or 0x7F and up, sets its high bit in one of these.
  auto printable = [](uint64_t w) {
    const uint64_t below = (w - kOnes * 0x20) & ~w;
    const uint64_t above = (w + kOnes * 0x01) | w;
    return ((below | above) & kHigh) == 0;
  };
  const char* p = v.data();
  const size_t n = v.size();
  if (n < 8) {
    uint64_t w = kOnes * ' ';
    std::memcpy(&w, p, n);
    return printable(w);
  }
  size_t i = 0;
  for (; i + 8 < n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (!printable(w)) return false;
  }
  // The last eight bytes (overlapping the word before when n is not a
  // multiple of eight).
  uint64_t w;
  std::memcpy(&w, p + n - 8, 8);
  return printable(w);
}

}  // namespace ql
