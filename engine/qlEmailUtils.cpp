// The address check, the address split and the byte-wise character search.
#include "qlEmailUtils.h"

#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ql {
namespace {

constexpr char kSeparator = '@';
constexpr char kDot = '.';

constexpr std::array<bool, 256> MakeValidTable() {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['.'] = true;
  table['-'] = true;
  table['_'] = true;
  table['@'] = true;
  return table;
}

constexpr std::array<bool, 256> kValidChars = MakeValidTable();

inline unsigned char UpperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline bool SameChar(unsigned char a, unsigned char b, bool caseSensitive) {
  return caseSensitive ? a == b : UpperAscii(a) == UpperAscii(b);
}

}  // namespace

bool IsValidEmailChar(unsigned char c) {
  return kValidChars[c];
}

// Character classes of the one-pass check: 0 invalid, 1 valid, 2 dot, 4 at sign.
constexpr std::array<unsigned char, 256> MakeClassTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = kValidChars[c] ? 1 : 0;
  table[static_cast<unsigned char>(kDot)] = 2;
  table[static_cast<unsigned char>(kSeparator)] = 4;
  return table;
}

constexpr std::array<unsigned char, 256> kClass = MakeClassTable();

namespace {

// The one-pass check, in the order of the text: exactly one separator, not
// first and not last; a dot after it; no dot first or last; every other
// character valid in the table (the result does not depend on the order in
// which the rules are applied).
size_t SeparatorByTable(const unsigned char* p, size_t n) {
  unsigned invalid = 0, ats = 0, dotAfter = 0;
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned cls = kClass[p[i]];
    invalid |= cls == 0;
    if (cls == 4 && ats++ == 0) at = i;
    dotAfter |= (cls == 2) & (ats != 0);
  }
  return !invalid && ats == 1 && dotAfter ? at : std::string_view::npos;
}

#ifdef __SSE2__
// Bit i set for each byte i of the 16 at p: of the valid characters, the
// separators and the dots.
struct TClassMasks {
  unsigned valid, ats, dots;
};

inline TClassMasks ClassifyBlock(__m128i v) {
  auto within = [](__m128i x, char lo, char hi) {  // signed, so bytes >= 0x80 fall outside
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                         _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
  };
  const __m128i letter = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
  const __m128i digit = within(v, '0', '9');
  const __m128i dashDot = within(v, '-', '.');
  const __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
  const __m128i at = _mm_cmpeq_epi8(v, _mm_set1_epi8(kSeparator));
  const __m128i dot = _mm_cmpeq_epi8(v, _mm_set1_epi8(kDot));
  const __m128i valid =
      _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(dashDot, _mm_or_si128(under, at)));
  return {static_cast<unsigned>(_mm_movemask_epi8(valid)),
          static_cast<unsigned>(_mm_movemask_epi8(at)),
          static_cast<unsigned>(_mm_movemask_epi8(dot))};
}
#endif

}  // namespace

size_t ValidEmailSeparator(std::string_view text) {
  const size_t n = text.size();
  if (n < 3) return std::string_view::npos;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  if (p[0] == kDot || p[n - 1] == kDot || p[0] == kSeparator || p[n - 1] == kSeparator) {
    return std::string_view::npos;
  }
#ifdef __SSE2__
  // Sixteen bytes at a time; the last block is the text's last sixteen bytes,
  // with the bytes seen before masked out. Shorter texts go by the table.
  if (n < 16) return SeparatorByTable(p, n);
  size_t at = 0, lastDot = 0;
  bool atSeen = false, dotSeen = false;
  for (size_t i = 0; i < n; i += 16) {
    const size_t from = i + 16 <= n ? i : n - 16;
    const unsigned fresh = 0xFFFFu & ~((1u << (i - from)) - 1);
    const TClassMasks m =
        ClassifyBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from)));
    if ((m.valid & fresh) != fresh) return std::string_view::npos;
    const unsigned ats16 = m.ats & fresh;
    if (ats16 != 0) {
      if (atSeen || (ats16 & (ats16 - 1)) != 0) return std::string_view::npos;  // a second one
      at = from + static_cast<size_t>(__builtin_ctz(ats16));
      atSeen = true;
    }
    const unsigned dots16 = m.dots & fresh;
    if (dots16 != 0) {
      lastDot = from + 31 - static_cast<size_t>(__builtin_clz(dots16));
      dotSeen = true;
    }
  }
  return atSeen && dotSeen && lastDot > at ? at : std::string_view::npos;
#else
  return SeparatorByTable(p, n);
#endif
}

bool IsValidEmail(std::string_view text) {
  return ValidEmailSeparator(text) != std::string_view::npos;
}

void SplitEmail(std::string_view text, std::string& localPart, std::string& domainPart) {
  localPart.clear();
  domainPart.clear();
  const int p = FindChar(kSeparator, text, true);
  if (p == 0) return;
  localPart.assign(text.substr(0, static_cast<size_t>(p - 1)));
  domainPart.assign(text.substr(static_cast<size_t>(p)));
}

int FindChar(char c, std::string_view text, int start, bool backward, bool caseSensitive) {
  const int n = static_cast<int>(text.size());
  const auto target = static_cast<unsigned char>(c);
  if (backward) {
    for (int i = start > n ? n : start; i >= 1; --i) {
      if (SameChar(static_cast<unsigned char>(text[i - 1]), target, caseSensitive)) return i;
    }
    return 0;
  }
  for (int i = start < 1 ? 1 : start; i <= n; ++i) {
    if (SameChar(static_cast<unsigned char>(text[i - 1]), target, caseSensitive)) return i;
  }
  return 0;
}

int FindChar(char c, std::string_view text, bool caseSensitive) {
  return FindChar(c, text, 1, false, caseSensitive);
}

int FindChar(char c, std::string_view text, int start, bool caseSensitive) {
  return FindChar(c, text, start, false, caseSensitive);
}

int CountChar(char c, std::string_view text, bool caseSensitive) {
  const auto target = static_cast<unsigned char>(c);
  int count = 0;
  for (char ch : text) {
    if (SameChar(static_cast<unsigned char>(ch), target, caseSensitive)) ++count;
  }
  return count;
}

bool HasCharFrom(char c, std::string_view text, int start, bool caseSensitive) {
  return FindChar(c, text, start, false, caseSensitive) != 0;
}

}  // namespace ql
