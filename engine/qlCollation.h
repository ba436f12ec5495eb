// Collation of address list lines.
//
// Compare(a, b) is the ICU collation of the process's default locale (as the
// environment sets it; the C locale gives ICU's POSIX locale) at tertiary
// strength, of the two lines with ASCII letters folded to lower case (unless
// caseSensitive), bytes read as UTF-8; ties are broken by comparing the
// (folded) bytes unsigned. So two lines compare equal exactly when they are
// equal after folding ASCII letter case, and the order is total.
// One collator per process, opened on first use; SetCollationLocale lets tests
// and tools choose the locale before (or between) uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct UCollator;

namespace ql {

int Compare(std::string_view a, std::string_view b, bool caseSensitive = false);
// Replaces the process collator with one for the given ICU locale id ("" = default).
void SetCollationLocale(const std::string& localeId);
// The ICU locale id the current collator was opened for.
std::string CollationLocale();

// The ASCII fast path of the case-insensitive comparison: a table of ranks
// (1..69) for the printable ASCII bytes 0x20..0x7E with "A".."Z" ranked as
// "a".."z", 0 for every other byte. Two lines made only of such bytes compare
// as their rank sequences (shorter first on a common prefix), exactly as
// Compare does. nullptr when the current locale's collation does not order
// such lines that way (contractions, ignorable or tied characters); callers
// then use FastCollation or Compare.
const unsigned char* FastCollationRanks();

// The general fast path: the printable ASCII lines of a locale whose
// collation has ASCII contractions (Czech "ch", Danish "aa", Hungarian "cs",
// "dzs", ...) or ignores punctuation (Thai) still order by a sequence of
// small ranks, one per collation element. A "fast line" is a printable ASCII
// line holding none of the few contractions that do not fit that scheme (such
// as the Hungarian doubled forms "ccs", "lly", "ssz"); two fast lines compare
// as their rank sequences, and, where the collation ignores some characters,
// then as their folded bytes, exactly as Compare does. Proven at start-up on
// every line of up to two elements (and up to three characters made of the
// contraction letters).
class TFastCollation final {
 public:
  static constexpr unsigned kMaxRank = 79;  // ranks 1..kMaxRank; 0 = the end
  static constexpr unsigned char kIgnored = 0xFF;

  // True when a line's ranks are its bytes' ranks (no contractions, nothing
  // ignored): then Ranks() is the table of FastCollationRanks.
  bool Simple() const { return simple_; }
  // True when lines with equal rank sequences are ordered by their bytes.
  bool TiesByBytes() const { return ignorables_; }
  const unsigned char* Ranks() const { return ranks_.data(); }
  // For a simple collation: the ranks of two bytes as one number,
  // rank(first) * (kMaxRank + 1) + rank(second), indexed by the two bytes
  // read as one little-endian 16-bit number.
  const uint16_t* PairRanks() const { return pairRanks_.data(); }

  bool IsFastLine(std::string_view line) const;
  // Writes the ranks of the elements of a fast line, from element skip on, to
  // out (at most max of them); returns how many were written. Places of out
  // beyond them that held 0 still do.
  size_t ElementRanks(std::string_view line, size_t skip, unsigned char* out, size_t max) const;
  // Order of two fast lines from element skip on (equal heads assumed), with
  // the byte tie-break where it applies; 0 exactly when equal after folding.
  int CompareFrom(std::string_view a, std::string_view b, size_t skip) const;
  // ElementRanks from the first element, also giving the ignored characters
  // met on the way in ignored: where the collation ignores some characters
  // and the line holds at most five, each below byte 63, an exact record of
  // their places and bytes, with the top bit set; otherwise 0. Two fast lines
  // of the same element sequence, wholly walked, are the same line (letter
  // case aside) exactly when such records are equal and not 0. out[n] (n
  // the count returned), when n < max, may be set to 0.
  size_t ElementRanks(std::string_view line, unsigned char* out, size_t max,
                      uint64_t& ignored) const;
  // Order of two fast lines of the same element sequence elements (ranks,
  // ended by 0), walked wholly, from their records of ignored characters
  // (both not 0): as CompareEnded would give, or kUnknown where the records
  // cannot tell (a collation with contractions).
  static constexpr int kUnknown = 2;
  // elementAt(i): the rank of element i, 0 past the end.
  template <typename ElementAt>
  int CompareIgnored(uint64_t a, uint64_t b, ElementAt&& elementAt) const;
  // Order of two fast lines with the same element sequence: by their folded
  // bytes where the collation ignores some characters, else 0 (they are the
  // same line, letter case aside).
  int CompareEnded(std::string_view a, std::string_view b) const;

  // For a simple collation, the leading bytes of a line off the fast path
  // that rank as on it: where a fast line and this line first differ
  // (letters folded) within them, their ranks there give the order, as
  // Compare would. Bytes before the first byte off the fast path, less the
  // longest contraction that may begin there; 0 for other collations.
  size_t RankedPrefix(std::string_view line) const;

  // A cursor over a fast line's element ranks.
  struct TCursor {
    const char* p;
    const char* end;
  };
  // The next element's rank, 0 at the end; a contraction that keeps a line
  // off the fast path yields kIgnored.
  inline unsigned Next(TCursor& c) const;
  // Next, with the characters that are one element whatever follows them
  // (most of them) and ignored characters taken by one table lookup each.
  inline unsigned NextQuick(TCursor& c) const;
  // The table's step for the character at p: its rank when it is one
  // element whatever follows, kIgnored, or 0 when a contraction may begin.
  inline unsigned Step(const char* p, const char* end) const;

 private:
  friend struct TFastCollationBuilder;
  struct TContraction {
    std::string text;    // folded
    unsigned char rank;  // 0: the line is not a fast line
  };
  std::array<unsigned char, 256> ranks_{};  // by byte, letters folded; kIgnored
  std::vector<uint16_t> pairRanks_;         // simple collations only
  // By a byte and the byte after it (read as one little-endian 16-bit
  // number): the first byte's rank when it is one element there, kIgnored
  // when it is ignored, 0 when a contraction may begin there. lastSteps_
  // the same for a line's last byte.
  std::vector<unsigned char> pairSteps_;
  std::array<unsigned char, 256> lastSteps_{};
  std::array<unsigned char, 256> ignoredIndex_{};  // of each ignored byte, from 0
  std::array<unsigned char, 64> ignoredBytes_{};   // by index
  // The byte of each rank, when every rank is one byte (no contractions).
  std::array<unsigned char, kMaxRank + 1> rankBytes_{};
  bool ranksAreBytes_ = false;
  // Contractions by the byte they begin with (either case): the range
  // [byStart_[b][0], byStart_[b][1]) of contractions_, longest first.
  std::array<std::array<unsigned short, 2>, 256> byStart_{};
  std::vector<TContraction> contractions_;
  bool simple_ = true;
  bool ignorables_ = false;
  bool holes_ = false;     // some printable ASCII byte is not on the fast path
  bool triggers_ = false;  // some contraction keeps its lines off the fast path
  // Bit set of such contractions' first two bytes in either case, indexed by
  // the two bytes read as one little-endian 16-bit number.
  std::array<uint64_t, 1024> triggerPairs_{};
  std::vector<std::string> triggerTexts_;  // such contractions, folded
  // By the first byte of such a contraction (folded): the bit set of the
  // third bytes that follow it in one (every byte where one is two bytes).
  std::array<std::array<uint64_t, 4>, 256> triggerThirds_{};
  // Their distinct first two bytes (folded), each byte repeated sixteen
  // times (first, second, first, ...), for comparing sixteen places at once.
  struct alignas(16) TSixteen {
    char bytes[16];
  };
  std::vector<TSixteen> triggerHeadBytes_;
  bool triggerHeadsDoubled_ = false;  // each is one letter twice (Hungarian "ssz")
  // ElementRanks by the element walk alone.
  size_t WalkElementRanks(std::string_view line, size_t skip, unsigned char* out, size_t max) const;
  // True when the text of such a contraction begins at v[at].
  bool TriggerTextAt(std::string_view v, size_t at) const;
  // True when v holds the text of such a contraction.
  bool HoldsTriggerText(std::string_view v) const;
  // The longest contraction (in characters) that begins with printable
  // ASCII, the root collation's and the tailoring's.
  size_t reach_ = SIZE_MAX;
};

inline unsigned TFastCollation::Next(TCursor& c) const {
  while (c.p < c.end) {
    const auto b = static_cast<unsigned char>(*c.p);
    const unsigned r = ranks_[b];
    if (r == kIgnored) {
      ++c.p;
      continue;
    }
    const unsigned first = byStart_[b][0], last = byStart_[b][1];
    for (unsigned k = first; k < last; ++k) {
      // Contractions of this start, longest first; the first byte matches.
      const TContraction& t = contractions_[k];
      if (t.text.size() > static_cast<size_t>(c.end - c.p)) continue;
      size_t i = 1;
      for (; i < t.text.size(); ++i) {
        auto x = static_cast<unsigned char>(c.p[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (x != static_cast<unsigned char>(t.text[i])) break;
      }
      if (i == t.text.size()) {
        c.p += t.text.size();
        return t.rank ? t.rank : kIgnored;
      }
    }
    ++c.p;
    return r;
  }
  return 0;
}

inline unsigned TFastCollation::Step(const char* p, const char* end) const {
  if (p + 1 == end) return lastSteps_[static_cast<unsigned char>(*p)];
  uint16_t pair;
  std::memcpy(&pair, p, 2);
  return pairSteps_[pair];
}

inline unsigned TFastCollation::NextQuick(TCursor& c) const {
  while (c.p < c.end) {
    const unsigned step = Step(c.p, c.end);
    if (step == 0) return Next(c);
    ++c.p;
    if (step != kIgnored) return step;
  }
  return 0;
}

template <typename ElementAt>
int TFastCollation::CompareIgnored(uint64_t a, uint64_t b, ElementAt&& elementAt) const {
  if (!ranksAreBytes_) return kUnknown;
  // Slot by slot (places ascending), the first difference decides: the same
  // place, by the ignored bytes; else at the earlier place one line holds an
  // ignored byte where the other holds its next element's byte, or ends.
  for (unsigned j = 0; j < 5; ++j) {
    const unsigned sa = static_cast<unsigned>(a >> (12 * j)) & 0xFFF;
    const unsigned sb = static_cast<unsigned>(b >> (12 * j)) & 0xFFF;
    if (sa == sb) {
      if (sa == 0) return 0;
      continue;
    }
    const unsigned pa = sa & 63, pb = sb & 63;  // place plus one; 0: none
    if (pa == pb) return ignoredBytes_[sa >> 6] < ignoredBytes_[sb >> 6] ? -1 : 1;
    const bool aFirst = pa != 0 && (pb == 0 || pa < pb);
    const unsigned s = aFirst ? sa : sb;
    // Elements before the place: the place less the j ignored bytes there.
    const unsigned next = elementAt((s & 63) - 1 - j);
    const int order = next == 0 ? 1 : (ignoredBytes_[s >> 6] < rankBytes_[next] ? -1 : 1);
    return aFirst ? order : -order;
  }
  return 0;
}

// The fast path of the current locale; nullptr when none could be proven.
const TFastCollation* FastCollation();

// The case-insensitive Compare on a private copy of the current collator,
// for a thread that compares while another uses Compare. The current
// collator must stay in place while a copy exists.
class TCollationCopy final {
 public:
  TCollationCopy();
  ~TCollationCopy();
  TCollationCopy(const TCollationCopy&) = delete;
  TCollationCopy& operator=(const TCollationCopy&) = delete;
  int Compare(std::string_view a, std::string_view b) const;

 private:
  UCollator* coll_ = nullptr;
  const TFastCollation* fast_ = nullptr;
};

// A byte string whose unsigned lexicographic order is exactly Compare's
// order: the ICU sort key of the (folded) line followed by its (folded) bytes.
std::string CollationKey(std::string_view line, bool caseSensitive = false);

}  // namespace ql
