// Collation of list lines: ICU at tertiary strength with a byte tie-break, and
// the proven per-character rank table for printable ASCII lines.
#include "qlCollation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "qlErrors.h"

namespace ql {
namespace {

struct TCollator {
  UCollator* coll = nullptr;
  std::string locale;
  bool fastEnabled = false;
  std::array<unsigned char, 256> ranks{};
  ~TCollator() {
    if (coll) ucol_close(coll);
  }
};

std::unique_ptr<TCollator>& CollatorSlot() {
  static std::unique_ptr<TCollator> slot;
  return slot;
}

int IcuCompare(const UCollator* coll, std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(coll, a.data(), static_cast<int32_t>(a.size()),
                                              b.data(), static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return 0;
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

int ByteCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Full comparison of two already folded (or case-respecting) lines.
int FullCompare(const UCollator* coll, std::string_view a, std::string_view b) {
  const int c = IcuCompare(coll, a, b);
  return c != 0 ? c : ByteCompare(a, b);
}

// Every contraction or expansion of the collator that consists only of
// characters of the fast set disqualifies the table.
bool HasAsciiContractions(const UCollator* coll, const std::array<bool, 256>& inSet) {
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(coll, contractions, expansions, true, &status);
  bool found = U_FAILURE(status);
  for (USet* set : {contractions, expansions}) {
    const int32_t count = uset_getItemCount(set);
    for (int32_t i = 0; i < count && !found; ++i) {
      UChar32 start = 0, end = 0;
      UChar buffer[64];
      UErrorCode st = U_ZERO_ERROR;
      const int32_t len = uset_getItem(set, i, &start, &end, buffer, 64, &st);
      if (len == 0) {
        // A range of single code points (expansions).
        for (UChar32 c = start; c <= end && c < 0x80; ++c) {
          if (inSet[static_cast<unsigned>(c)]) found = true;
        }
      } else if (U_SUCCESS(st)) {
        bool allAscii = true;
        for (int32_t k = 0; k < len; ++k) {
          if (buffer[k] >= 0x80 || !inSet[buffer[k]]) allAscii = false;
        }
        if (allAscii) found = true;
      } else {
        found = true;
      }
    }
  }
  uset_close(contractions);
  uset_close(expansions);
  return found;
}

int RankCompare(const std::array<unsigned char, 256>& ranks, std::string_view a,
                std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned ra = ranks[static_cast<unsigned char>(a[i])];
    const unsigned rb = ranks[static_cast<unsigned char>(b[i])];
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Derives the rank table from the collator and proves it on every string of
// up to two characters of the folded printable ASCII set.
void BuildFastPath(TCollator& c) {
  c.fastEnabled = false;
  c.ranks.fill(0);
  UErrorCode status = U_ZERO_ERROR;
  if (ucol_getAttribute(c.coll, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON) return;
  if (ucol_getAttribute(c.coll, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED) return;
  if (U_FAILURE(status)) return;

  std::array<bool, 256> inSet{};
  std::vector<char> chars;
  for (int ch = 0x20; ch <= 0x7E; ++ch) {
    if (ch >= 'A' && ch <= 'Z') continue;
    chars.push_back(static_cast<char>(ch));
    inSet[static_cast<unsigned>(ch)] = true;
  }
  if (HasAsciiContractions(c.coll, inSet)) return;

  std::sort(chars.begin(), chars.end(), [&](char x, char y) {
    return FullCompare(c.coll, std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
  });
  std::array<unsigned char, 256> ranks{};
  for (size_t i = 0; i < chars.size(); ++i) {
    ranks[static_cast<unsigned char>(chars[i])] = static_cast<unsigned char>(i + 1);
  }
  for (int ch = 'A'; ch <= 'Z'; ++ch)
    ranks[static_cast<unsigned>(ch)] = ranks[static_cast<unsigned>(ch - 'A' + 'a')];

  // All strings of length 0, 1 and 2, in rank order, must be strictly
  // increasing for ICU alone (no tie-break needed).
  std::vector<std::string> strings;
  strings.emplace_back();
  for (char x : chars) strings.emplace_back(1, x);
  for (char x : chars) {
    for (char y : chars) strings.push_back(std::string{x, y});
  }
  std::sort(strings.begin(), strings.end(), [&](const std::string& x, const std::string& y) {
    return RankCompare(ranks, x, y) < 0;
  });
  for (size_t i = 1; i < strings.size(); ++i) {
    if (IcuCompare(c.coll, strings[i - 1], strings[i]) >= 0) return;
  }
  c.ranks = ranks;
  c.fastEnabled = true;
}

std::unique_ptr<TCollator> OpenCollator(const std::string& localeId) {
  auto c = std::make_unique<TCollator>();
  c->locale = localeId.empty() ? std::string(uloc_getDefault()) : localeId;
  UErrorCode status = U_ZERO_ERROR;
  c->coll = ucol_open(c->locale.c_str(), &status);
  if (U_FAILURE(status) || !c->coll) {
    status = U_ZERO_ERROR;
    c->coll = ucol_open("", &status);  // the root collation
    if (U_FAILURE(status) || !c->coll) throw EEngineError("Cannot open the collation");
  }
  status = U_ZERO_ERROR;
  ucol_setStrength(c->coll, UCOL_TERTIARY);
  BuildFastPath(*c);
  return c;
}

TCollator& Collator() {
  auto& slot = CollatorSlot();
  if (!slot) slot = OpenCollator(std::string());
  return *slot;
}

inline char FoldAscii(char ch) {
  return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
}

void FoldInto(std::string& out, std::string_view in) {
  out.resize(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = FoldAscii(in[i]);
}

// Rank comparison when both lines are made of fast-set bytes; false otherwise.
bool TryFastCompare(const std::array<unsigned char, 256>& ranks, std::string_view a,
                    std::string_view b, int& result) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  int r = 0;
  for (; i < n; ++i) {
    const unsigned ra = ranks[static_cast<unsigned char>(a[i])];
    const unsigned rb = ranks[static_cast<unsigned char>(b[i])];
    if (ra == 0 || rb == 0) return false;
    if (ra != rb) {
      r = ra < rb ? -1 : 1;
      break;
    }
  }
  for (size_t k = i; k < a.size(); ++k) {
    if (!ranks[static_cast<unsigned char>(a[k])]) return false;
  }
  for (size_t k = i; k < b.size(); ++k) {
    if (!ranks[static_cast<unsigned char>(b[k])]) return false;
  }
  if (r == 0 && a.size() != b.size()) r = a.size() < b.size() ? -1 : 1;
  result = r;
  return true;
}

}  // namespace

int Compare(std::string_view a, std::string_view b, bool caseSensitive) {
  TCollator& c = Collator();
  if (caseSensitive) return FullCompare(c.coll, a, b);
  int result = 0;
  if (c.fastEnabled && TryFastCompare(c.ranks, a, b, result)) return result;
  thread_local std::string fa, fb;
  FoldInto(fa, a);
  FoldInto(fb, b);
  return FullCompare(c.coll, fa, fb);
}

std::string CollationKey(std::string_view line, bool caseSensitive) {
  TCollator& c = Collator();
  thread_local std::string folded;
  thread_local std::vector<UChar> utf16;
  if (caseSensitive) {
    folded.assign(line);
  } else {
    FoldInto(folded, line);
  }
  // The same reading of ill-formed UTF-8 as the comparison: U+FFFD for each
  // maximal ill-formed subsequence.
  utf16.resize(folded.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t len16 = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &len16, folded.data(),
                       static_cast<int32_t>(folded.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) len16 = 0;
  std::string key(64 + 4 * static_cast<size_t>(len16), '\0');
  int32_t n = ucol_getSortKey(c.coll, utf16.data(), len16, reinterpret_cast<uint8_t*>(key.data()),
                              static_cast<int32_t>(key.size()));
  if (n > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(n));
    n = ucol_getSortKey(c.coll, utf16.data(), len16, reinterpret_cast<uint8_t*>(key.data()), n);
  }
  key.resize(static_cast<size_t>(n));  // ends with its 0 terminator
  key += folded;
  return key;
}

void SetCollationLocale(const std::string& localeId) {
  CollatorSlot() = OpenCollator(localeId);
}

std::string CollationLocale() {
  return Collator().locale;
}

const unsigned char* FastCollationRanks() {
  TCollator& c = Collator();
  return c.fastEnabled ? c.ranks.data() : nullptr;
}

}  // namespace ql
