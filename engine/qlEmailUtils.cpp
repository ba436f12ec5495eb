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

bool IsValidEmail(std::string_view text) {
  const int n = static_cast<int>(text.size());
  // Exactly one separator.
  if (CountChar(kSeparator, text, true) != 1) return false;
  const int p = FindChar(kSeparator, text, true);
  if (p == 1 || p == n) return false;
  // A dot somewhere after the separator.
  if (!HasCharFrom(kDot, text, p + 1, true)) return false;
  if (text.front() == kDot || text.back() == kDot) return false;
  for (int i = 1; i < p; ++i) {
    if (!kValidChars[static_cast<unsigned char>(text[i - 1])]) return false;
  }
  for (int i = p + 1; i <= n; ++i) {
    if (!kValidChars[static_cast<unsigned char>(text[i - 1])]) return false;
  }
  return true;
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
