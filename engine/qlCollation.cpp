// Collation of list lines: ICU at tertiary strength with a byte tie-break, and
// the proven per-character rank table for printable ASCII lines.
#include "qlCollation.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "qlAsciiFold.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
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
  std::unique_ptr<TFastCollation> fast;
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

int FoldedByteCompare(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  // Eight bytes at a time: folded words read as big-endian numbers order as
  // their bytes do.
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x == y) continue;
    x = FoldAsciiWord(x);
    y = FoldAsciiWord(y);
    if (x == y) continue;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  }
  for (; i < n; ++i) {
    const unsigned x = FoldAsciiByte(static_cast<unsigned char>(a[i]));
    const unsigned y = FoldAsciiByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Number of collation elements of an ASCII text (continuations not counted).
int ElementCount(const UCollator* coll, std::string_view text) {
  std::vector<UChar> u(text.begin(), text.end());
  UErrorCode status = U_ZERO_ERROR;
  UCollationElements* it =
      ucol_openElements(coll, u.data(), static_cast<int32_t>(u.size()), &status);
  if (U_FAILURE(status)) return -1;
  int count = 0;
  for (;;) {
    const int32_t ce = ucol_next(it, &status);
    if (ce == UCOL_NULLORDER || U_FAILURE(status)) break;
    if ((ce & 0xC0) != 0xC0) ++count;  // not a continuation
  }
  ucol_closeElements(it);
  return U_FAILURE(status) ? -1 : count;
}

// The root collation's longest contraction that begins with printable ASCII
// ("L" with a middle dot), in characters.
constexpr size_t kRootAsciiContractionReach = 2;

// The folded contractions of the collator made only of printable ASCII (upper
// case forms are dropped: lines are folded before they are compared), and in
// reach the length in characters of the longest contraction of any kind that
// begins with printable ASCII; false when they cannot be listed.
bool AsciiContractions(const UCollator* coll, std::vector<std::string>& out, size_t& reach) {
  // The root collation has no contraction of printable ASCII, so only the
  // locale's tailoring can bring one (listing the tailored strings is much
  // cheaper than listing every contraction).
  UErrorCode status = U_ZERO_ERROR;
  USet* contractions = ucol_getTailoredSet(coll, &status);
  if (U_FAILURE(status) || !contractions) return false;
  bool ok = true;
  const int32_t count = uset_getItemCount(contractions);
  for (int32_t i = 0; i < count && ok; ++i) {
    UChar32 start = 0, end = 0;
    UChar buffer[64];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t len = uset_getItem(contractions, i, &start, &end, buffer, 64, &st);
    if (len == 0) continue;  // single code points
    if (U_FAILURE(st)) {
      ok = false;
      break;
    }
    if (buffer[0] >= 0x20 && buffer[0] <= 0x7E) reach = std::max(reach, static_cast<size_t>(len));
    std::string text;
    for (int32_t k = 0; k < len; ++k) {
      if (buffer[k] < 0x20 || buffer[k] > 0x7E || (buffer[k] >= 'A' && buffer[k] <= 'Z')) {
        text.clear();
        break;
      }
      text += static_cast<char>(buffer[k]);
    }
    if (!text.empty()) out.push_back(text);
  }
  uset_close(contractions);
  return ok;
}

}  // namespace

// Derives the fast path from the collator and proves it, or gives nullptr.
struct TFastCollationBuilder {
  static std::unique_ptr<TFastCollation> Build(const UCollator* coll) {
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(coll, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON) return nullptr;
    if (U_FAILURE(status)) return nullptr;
    auto f = std::make_unique<TFastCollation>();
    std::vector<std::string> tokens;  // texts of the ranked elements
    std::vector<std::string> ignored;
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
      if (ch >= 'A' && ch <= 'Z') continue;
      const std::string one(1, static_cast<char>(ch));
      if (IcuCompare(coll, one, std::string_view()) == 0 && IcuCompare(coll, "a" + one, "a") == 0) {
        ignored.push_back(one);
      } else if (ElementCount(coll, one) == 1) {
        tokens.push_back(one);
      } else {
        f->holes_ = true;  // lines holding it take the slow path
      }
    }
    std::vector<std::string> contractions;
    size_t reach = kRootAsciiContractionReach;
    if (!AsciiContractions(coll, contractions, reach)) return nullptr;
    f->reach_ = reach;
    std::vector<std::string> triggers;
    for (const std::string& k : contractions) {
      for (char ch : k) {
        // A contraction over characters that are ignored or off the fast
        // path is not handled.
        if (std::find(tokens.begin(), tokens.end(), std::string(1, ch)) == tokens.end())
          return nullptr;
      }
      (ElementCount(coll, k) == 1 ? tokens : triggers).push_back(k);
    }
    if (tokens.size() > TFastCollation::kMaxRank) return nullptr;
    std::sort(tokens.begin(), tokens.end(), [coll](const std::string& x, const std::string& y) {
      return FullCompare(coll, x, y) < 0;
    });
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i].size() == 1) {
        const auto ch = static_cast<unsigned char>(tokens[i][0]);
        f->ranks_[ch] = static_cast<unsigned char>(i + 1);
        if (ch >= 'a' && ch <= 'z') f->ranks_[ch - 32] = static_cast<unsigned char>(i + 1);
      } else {
        f->contractions_.push_back({tokens[i], static_cast<unsigned char>(i + 1)});
      }
    }
    for (const std::string& t : triggers) {
      f->contractions_.push_back({t, 0});
      // Its first two bytes in every letter case, as a line holds them.
      auto cases = [](char c) {
        return c >= 'a' && c <= 'z' ? std::string{c, static_cast<char>(c - 32)} : std::string{c};
      };
      for (char b0 : cases(t[0])) {
        for (char b1 : cases(t[1])) {
          const unsigned char bytes[2] = {static_cast<unsigned char>(b0),
                                          static_cast<unsigned char>(b1)};
          uint16_t pair;
          std::memcpy(&pair, bytes, 2);
          f->triggerPairs_[pair >> 6] |= uint64_t{1} << (pair & 63);
        }
      }
    }
    for (size_t k = 0; k < ignored.size(); ++k) {
      f->ranks_[static_cast<unsigned char>(ignored[k][0])] = TFastCollation::kIgnored;
      f->ignoredIndex_[static_cast<unsigned char>(ignored[k][0])] = static_cast<unsigned char>(k);
      f->ignoredBytes_[k] = static_cast<unsigned char>(ignored[k][0]);
    }
    f->ranksAreBytes_ = std::all_of(tokens.begin(), tokens.end(),
                                    [](const std::string& t) { return t.size() == 1; });
    for (size_t i = 0; i < tokens.size() && f->ranksAreBytes_; ++i)
      f->rankBytes_[i + 1] = static_cast<unsigned char>(tokens[i][0]);
    f->ignorables_ = !ignored.empty();
    f->triggers_ = !triggers.empty();
    std::sort(f->contractions_.begin(), f->contractions_.end(),
              [](const TFastCollation::TContraction& x, const TFastCollation::TContraction& y) {
                if (x.text[0] != y.text[0]) return x.text[0] < y.text[0];
                return x.text.size() > y.text.size();
              });
    // Every contraction's first two bytes, as a bit set.
    std::array<uint64_t, 1024> contractionPairs{};
    for (size_t k = 0; k < f->contractions_.size(); ++k) {
      const std::string& t = f->contractions_[k].text;
      const unsigned pair =
          static_cast<unsigned char>(t[0]) * 256u + static_cast<unsigned char>(t[1]);
      contractionPairs[pair >> 6] |= uint64_t{1} << (pair & 63);
      const auto ch = static_cast<unsigned char>(f->contractions_[k].text[0]);
      for (unsigned b : {unsigned{ch}, (ch >= 'a' && ch <= 'z') ? ch - 32u : unsigned{ch}}) {
        if (f->byStart_[b][1] == 0) f->byStart_[b][0] = static_cast<unsigned short>(k);
        f->byStart_[b][1] = static_cast<unsigned short>(k + 1);
      }
    }
    f->simple_ = f->contractions_.empty() && !f->ignorables_ && !f->holes_;
    if (f->simple_) {
      f->pairRanks_.resize(65536);
      for (unsigned b0 = 0; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
          const unsigned char bytes[2] = {static_cast<unsigned char>(b0),
                                          static_cast<unsigned char>(b1)};
          uint16_t pair;
          std::memcpy(&pair, bytes, 2);
          f->pairRanks_[pair] =
              static_cast<uint16_t>(f->ranks_[b0] * (TFastCollation::kMaxRank + 1) + f->ranks_[b1]);
        }
      }
    }
    // No contraction is one character long.
    for (unsigned b = 0; b < 256; ++b) f->lastSteps_[b] = f->ranks_[b];
    f->pairSteps_.assign(65536, 0);
    for (unsigned b0 = 0; b0 < 256; ++b0) {
      const unsigned r = f->ranks_[b0];
      if (r == 0) continue;
      for (unsigned b1 = 0; b1 < 256; ++b1) {
        const unsigned folded = FoldAsciiByte(static_cast<unsigned char>(b0)) * 256u +
                                FoldAsciiByte(static_cast<unsigned char>(b1));
        const bool mayContract = r != TFastCollation::kIgnored && f->byStart_[b0][1] != 0 &&
                                 ((contractionPairs[folded >> 6] >> (folded & 63)) & 1);
        const unsigned char bytes[2] = {static_cast<unsigned char>(b0),
                                        static_cast<unsigned char>(b1)};
        uint16_t pair;
        std::memcpy(&pair, bytes, 2);
        f->pairSteps_[pair] = mayContract ? 0 : static_cast<unsigned char>(r);
      }
    }
    f->triggerTexts_ = triggers;
    for (const std::string& t : triggers) {
      auto& thirds = f->triggerThirds_[static_cast<unsigned char>(t[0])];
      if (t.size() < 3) {
        thirds.fill(~uint64_t{0});  // any byte may follow
      } else {
        const auto third = static_cast<unsigned char>(t[2]);
        thirds[third >> 6] |= uint64_t{1} << (third & 63);
      }
    }
    std::vector<std::pair<char, char>> heads;
    for (const std::string& t : triggers) {
      const std::pair<char, char> head{t[0], t[1]};
      if (std::find(heads.begin(), heads.end(), head) == heads.end()) heads.push_back(head);
    }
    f->triggerHeadsDoubled_ = true;
    for (const auto& [first, second] : heads) {
      f->triggerHeadsDoubled_ = f->triggerHeadsDoubled_ && first == second;
      TFastCollation::TSixteen a, b;
      std::memset(a.bytes, first, 16);
      std::memset(b.bytes, second, 16);
      f->triggerHeadBytes_.push_back(a);
      f->triggerHeadBytes_.push_back(b);
    }

    // The proof: every fast line of up to two elements (each a ranked or an
    // ignored text), and for contractions every line of up to three characters
    // over their letters, sorted by the fast order, must be strictly
    // increasing in the full order.
    std::vector<std::string> units = tokens;
    units.insert(units.end(), ignored.begin(), ignored.end());
    std::vector<std::string> lines{std::string()};
    for (const std::string& x : units) {
      lines.push_back(x);
      for (const std::string& y : units) lines.push_back(x + y);
    }
    if (!f->contractions_.empty()) {
      std::string letters = "a.";
      for (const auto& k : f->contractions_) {
        for (char ch : k.text) {
          if (letters.find(ch) == std::string::npos) letters += ch;
        }
      }
      std::vector<std::string> grown{std::string()};
      for (int len = 1; len <= 3; ++len) {
        std::vector<std::string> next;
        for (const std::string& g : grown) {
          for (char ch : letters) next.push_back(g + ch);
        }
        lines.insert(lines.end(), next.begin(), next.end());
        grown.swap(next);
      }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&f](const std::string& x) { return !f->IsFastLine(x); }),
                lines.end());
    std::sort(lines.begin(), lines.end(), [&f](const std::string& x, const std::string& y) {
      return f->CompareFrom(x, y, 0) < 0;
    });
    for (size_t i = 1; i < lines.size(); ++i) {
      if (f->CompareFrom(lines[i - 1], lines[i], 0) >= 0) return nullptr;
      if (FullCompare(coll, lines[i - 1], lines[i]) >= 0) return nullptr;
    }
    return f;
  }
};

namespace {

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
  c->fast = TFastCollationBuilder::Build(c->coll);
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
bool TryFastCompare(const unsigned char* ranks, std::string_view a, std::string_view b,
                    int& result) {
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

namespace {

int CompareOn(const UCollator* coll, const TFastCollation* f, std::string_view a,
              std::string_view b) {
  int result = 0;
  if (f) {
    if (f->Simple()) {
      if (TryFastCompare(f->Ranks(), a, b, result)) return result;
    } else if (f->IsFastLine(a) && f->IsFastLine(b)) {
      return f->CompareFrom(a, b, 0);
    }
  }
  thread_local std::string fa, fb;
  FoldInto(fa, a);
  FoldInto(fb, b);
  return FullCompare(coll, fa, fb);
}

}  // namespace

int Compare(std::string_view a, std::string_view b, bool caseSensitive) {
  TCollator& c = Collator();
  if (caseSensitive) return FullCompare(c.coll, a, b);
  return CompareOn(c.coll, c.fast.get(), a, b);
}

TCollationCopy::TCollationCopy() {
  TCollator& c = Collator();
  UErrorCode status = U_ZERO_ERROR;
  coll_ = ucol_clone(c.coll, &status);
  if (U_FAILURE(status) || !coll_) throw EEngineError("Cannot open the collation");
  fast_ = c.fast.get();
}

TCollationCopy::~TCollationCopy() {
  ucol_close(coll_);
}

int TCollationCopy::Compare(std::string_view a, std::string_view b) const {
  return CompareOn(coll_, fast_, a, b);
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
  return c.fast && c.fast->Simple() ? c.fast->Ranks() : nullptr;
}

const TFastCollation* FastCollation() {
  return Collator().fast.get();
}

size_t TFastCollation::RankedPrefix(std::string_view line) const {
  if (!simple_) return 0;
  size_t p = 0;
  while (p < line.size() && ranks_[static_cast<unsigned char>(line[p])] != 0) ++p;
  // A contraction beginning up to reach - 1 bytes before p may take in the
  // byte at p; one byte more is left to ICU for good measure.
  return p > reach_ ? p - reach_ : 0;
}

bool TFastCollation::IsFastLine(std::string_view v) const {
  if (!IsPrintableAscii(v)) return false;
  if (holes_) {
    for (char c : v) {
      if (ranks_[static_cast<unsigned char>(c)] == 0) return false;
    }
  }
  if (triggers_) {
    // Only a line holding such a contraction's text can hold one; the
    // element walk decides for those.
    if (!HoldsTriggerText(v)) return true;
    TCursor cur{v.data(), v.data() + v.size()};
    for (unsigned r; (r = NextQuick(cur)) != 0;) {
      if (r == kIgnored) return false;
    }
  }
  return true;
}

bool TFastCollation::TriggerTextAt(std::string_view v, size_t at) const {
  // The third byte rules out most places at once.
  if (at + 2 < v.size()) {
    const unsigned first = FoldAsciiByte(static_cast<unsigned char>(v[at]));
    const unsigned third = FoldAsciiByte(static_cast<unsigned char>(v[at + 2]));
    if (((triggerThirds_[first][third >> 6] >> (third & 63)) & 1) == 0) return false;
  }
  for (const std::string& t : triggerTexts_) {
    if (t.size() > v.size() - at) continue;
    size_t i = 0;
    while (i < t.size() &&
           FoldAsciiByte(static_cast<unsigned char>(v[at + i])) == static_cast<unsigned char>(t[i]))
      ++i;
    if (i == t.size()) return true;
  }
  return false;
}

bool TFastCollation::HoldsTriggerText(std::string_view v) const {
  const size_t n = v.size();
#ifdef __SSE2__
  // Sixteen places at a time: a place is looked at only where its two bytes,
  // folded, are the first two of such a contraction.
  const size_t heads = triggerHeadBytes_.size() / 2;
  if (heads <= 16 && n >= 2) {
    const __m128i belowA = _mm_set1_epi8('A' - 1), aboveZ = _mm_set1_epi8('Z' + 1);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    auto fold = [&](__m128i x) {
      const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(x, belowA), _mm_cmplt_epi8(x, aboveZ));
      return _mm_or_si128(x, _mm_and_si128(capital, caseBit));
    };
    // The places from..from+15 (those below first already looked at).
    auto holdsFrom = [&](const char* p, size_t from, size_t first) {
      const __m128i x0 = fold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m128i x1 = fold(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
      __m128i hit = _mm_setzero_si128();
      const TSixteen* bytes = triggerHeadBytes_.data();
      if (triggerHeadsDoubled_) {
        // A letter twice, at places checked one by one below.
        hit = _mm_cmpeq_epi8(x0, x1);
      } else {
        for (size_t h = 0; h < heads; ++h) {
          const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[2 * h].bytes));
          const __m128i b1 =
              _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[2 * h + 1].bytes));
          hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(x0, b0), _mm_cmpeq_epi8(x1, b1)));
        }
      }
      auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit)) & (0xFFFFu << (first - from));
      for (; bits != 0; bits &= bits - 1) {
        const size_t at = from + static_cast<size_t>(__builtin_ctz(bits));
        if (at + 1 >= n) break;
        uint16_t pair;
        std::memcpy(&pair, v.data() + at, 2);
        if (((triggerPairs_[pair >> 6] >> (pair & 63)) & 1) && TriggerTextAt(v, at)) return true;
      }
      return false;
    };
    if (n >= 17) {
      // Straight from the line; the last block ends at its last byte.
      size_t k = 0;
      for (; k + 17 <= n; k += 16) {
        if (holdsFrom(v.data() + k, k, k)) return true;
      }
      return k + 1 < n && holdsFrom(v.data() + n - 17, n - 17, k);
    }
    char line[48] = {};
    std::memcpy(line, v.data(), n);
    return holdsFrom(line, 0, 0);
  }
#endif
  for (size_t k = 0; k + 1 < n; ++k) {
    uint16_t pair;
    std::memcpy(&pair, v.data() + k, 2);
    if (((triggerPairs_[pair >> 6] >> (pair & 63)) & 1) && TriggerTextAt(v, k)) return true;
  }
  return false;
}

size_t TFastCollation::ElementRanks(std::string_view v, size_t skip, unsigned char* out,
                                    size_t max) const {
  if (skip == 0 && !ignorables_ && max > 0 && !v.empty()) {
    // Most lines have no contraction among their first max characters:
    // those are then the elements, each its table step. The steps are
    // taken without a branch; a line where a contraction may begin is
    // walked below.
    const auto* b = reinterpret_cast<const unsigned char*>(v.data());
    const size_t m = std::min(v.size(), max);
    const unsigned char* const steps = pairSteps_.data();  // out may alias anything
    unsigned mayContract = 0;
    for (size_t i = 0; i + 1 < m; ++i) {
      uint16_t pair;
      std::memcpy(&pair, b + i, 2);
      const unsigned step = steps[pair];
      out[i] = static_cast<unsigned char>(step);
      mayContract |= step == 0;
    }
    const unsigned last = Step(v.data() + m - 1, v.data() + v.size());
    out[m - 1] = static_cast<unsigned char>(last);
    if ((mayContract | (last == 0)) == 0) return m;
    // The places written beyond the elements hold 0 again.
    const size_t n = WalkElementRanks(v, 0, out, max);
    std::fill(out + n, out + std::max(n, m), 0);
    return n;
  }
  if (skip == 0 && ranksAreBytes_) {
    // Each character one element or ignored.
    size_t n = 0;
    for (size_t at = 0; at < v.size() && n < max; ++at) {
      const unsigned r = ranks_[static_cast<unsigned char>(v[at])];
      if (r != kIgnored) out[n++] = static_cast<unsigned char>(r);
    }
    return n;
  }
  return WalkElementRanks(v, skip, out, max);
}

size_t TFastCollation::WalkElementRanks(std::string_view v, size_t skip, unsigned char* out,
                                        size_t max) const {
  TCursor cur{v.data(), v.data() + v.size()};
  for (size_t k = 0; k < skip; ++k) {
    if (NextQuick(cur) == 0) return 0;
  }
  size_t n = 0;
  while (n < max) {
    const unsigned e = NextQuick(cur);
    if (e == 0) break;
    out[n++] = static_cast<unsigned char>(e);
  }
  return n;
}

size_t TFastCollation::ElementRanks(std::string_view v, unsigned char* out, size_t max,
                                    uint64_t& ignored) const {
  // Each ignored character: its place plus one (6 bits) and its index (6
  // bits); printable ASCII has fewer than 64 characters.
  constexpr uint64_t kRecorded = uint64_t{1} << 63;
  constexpr unsigned kSlots = 5, kPlaces = 63;
  uint64_t record = kRecorded;
  unsigned slots = 0;
  bool exact = ignorables_;
  if (ranksAreBytes_ && v.size() <= 64) {
    // Every character of a fast line is one element or ignored: one table
    // lookup each, without a branch on which (ignored characters come at
    // places no processor could guess); their places come in at the top of
    // a word shifted down once per character and are recorded after the
    // walk. Longer lines (rare) take the walk below.
    const auto* b = reinterpret_cast<const unsigned char*>(v.data());
    size_t n = 0, at = 0;
    uint64_t shifted = 0;
    for (; at < v.size() && n < max; ++at) {
      const unsigned r = ranks_[b[at]];
      const bool skipped = r == kIgnored;
      out[n] = static_cast<unsigned char>(r);
      n += !skipped;
      shifted = (shifted >> 1) | (uint64_t{skipped} << 63);
    }
    // The place written for a last ignored character holds the end again.
    if (n < max) out[n] = 0;
    for (uint64_t places = at == 0 ? 0 : shifted >> (64 - at); places != 0; places &= places - 1) {
      const auto place = static_cast<uint64_t>(std::countr_zero(places));
      if (slots < kSlots && place < kPlaces) {
        const uint64_t index = ignoredIndex_[b[place]];
        record |= ((place + 1) | (index << 6)) << (12 * slots);
        ++slots;
      } else {
        exact = false;
      }
    }
    ignored = exact ? record : 0;
    return n;
  }
  const char* const begin = v.data();
  const char* const end = begin + v.size();
  const char* p = begin;
  size_t n = 0;
  while (n < max && p < end) {
    const unsigned step = Step(p, end);
    if (step == kIgnored) {
      const auto at = static_cast<uint64_t>(p - begin);
      if (slots < kSlots && at < kPlaces) {
        const uint64_t index = ignoredIndex_[static_cast<unsigned char>(*p)];
        record |= ((at + 1) | (index << 6)) << (12 * slots);
        ++slots;
      } else {
        exact = false;
      }
      ++p;
      continue;
    }
    if (step != 0) {
      out[n++] = static_cast<unsigned char>(step);
      ++p;
      continue;
    }
    // A contraction may begin here (Next takes no ignored character first).
    TCursor cur{p, end};
    const unsigned e = Next(cur);
    if (e == 0) break;
    out[n++] = static_cast<unsigned char>(e);
    p = cur.p;
  }
  ignored = exact ? record : 0;
  return n;
}

int TFastCollation::CompareEnded(std::string_view a, std::string_view b) const {
  return ignorables_ ? FoldedByteCompare(a, b) : 0;
}

int TFastCollation::CompareFrom(std::string_view a, std::string_view b, size_t skip) const {
  // Lines equal after folding (duplicates, mostly) need no walk.
  if (FoldedEqual(a, b)) return 0;
  TCursor ca{a.data(), a.data() + a.size()};
  TCursor cb{b.data(), b.data() + b.size()};
  for (size_t k = 0; k < skip; ++k) {
    NextQuick(ca);
    NextQuick(cb);
  }
  for (;;) {
    const unsigned ra = NextQuick(ca);
    const unsigned rb = NextQuick(cb);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) break;
  }
  return ignorables_ ? FoldedByteCompare(a, b) : 0;
}

}  // namespace ql
