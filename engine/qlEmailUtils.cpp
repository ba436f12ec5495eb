// The address check, the address split and the byte-wise character search.
#include "qlEmailUtils.h"

#include <array>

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

bool IsValidEmail(std::string_view text) {
  // One pass deciding all six rules at once (the result does not depend on
  // the order in which they are applied): exactly one separator, not first
  // and not last; a dot after it; no dot first or last; every other character
  // valid in the table.
  const size_t n = text.size();
  if (n < 3) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  if (p[0] == kDot || p[n - 1] == kDot || p[0] == kSeparator || p[n - 1] == kSeparator) {
    return false;
  }
  unsigned invalid = 0, ats = 0, dotAfter = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned cls = kClass[p[i]];
    invalid |= cls == 0;
    ats += cls >> 2;
    dotAfter |= (cls == 2) & (ats != 0);
  }
  return !invalid && ats == 1 && dotAfter;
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
