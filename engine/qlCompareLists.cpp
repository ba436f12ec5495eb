/*
 * Splits two address lists into the lines both hold, the lines only the first holds and the lines
 * only the second holds, with ASCII letter case ignored. TLineSet indexes each list once by folded
 * hash, so each lookup usually needs one probe. CompareLists counts every distinct line and
 * records the indices of the chosen set. AddCompareSet then copies those lines into a target, so
 * it must get the same lists and set that produced the result.
 */
#include "qlCompareLists.h"

#include <string_view>

#include "qlAsciiFold.h"

namespace ql {

namespace {

// The distinct lines of a list (ASCII letter case ignored), each by the index
// of its first occurrence.
class TLineSet final {
 public:
  explicit TLineSet(const TAddressList& list) : list_(list) {
    const int n = list.Count();
    // The table size is a power of two, at least 16 and at least twice the line count (20 lines
    // give 64). This lets the mask work and keeps at least half the slots free, so every probe
    // ends at an empty slot.
    size_t size = 16;
    while (size < static_cast<size_t>(n) * 2) size *= 2;
    slots_.assign(size, 0);
    for (int i = 0; i < n; ++i) Insert(i);
  }

  // The index of the first line equal to text, or -1.
  int Find(std::string_view text) const { return Find(text, FoldedHash(text)); }

 private:
  static uint64_t Slot(uint64_t hash, int index) {
    // Keeps the hash's upper 32 bits, so most mismatches are rejected without comparing text;
    // storing index + 1 lets 0 mean a free slot.
    return (hash & 0xFFFFFFFF00000000ULL) | static_cast<uint32_t>(index + 1);
  }

  int Find(std::string_view text, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const uint64_t slot = slots_[s];
      if (slot == 0) return -1;
      const int index = static_cast<int>(static_cast<uint32_t>(slot)) - 1;
      if ((slot >> 32) == (hash >> 32) && FoldedEqual(list_.Get(index), text)) return index;
    }
  }

  void Insert(int index) {
    const std::string_view text = list_.Get(index);
    const uint64_t hash = FoldedHash(text);
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const uint64_t slot = slots_[s];
      if (slot == 0) {
        slots_[s] = Slot(hash, index);
        return;
      }
      const int held = static_cast<int>(static_cast<uint32_t>(slot)) - 1;
      // An equal line already holds this slot, so the earlier index stays and Find returns the
      // first occurrence.
      if ((slot >> 32) == (hash >> 32) && FoldedEqual(list_.Get(held), text)) return;
    }
  }

  const TAddressList& list_;
  std::vector<uint64_t> slots_;  // hash's upper half, index + 1; 0 when free
};

}  // namespace

TCompareResult CompareLists(const TAddressList& first, const TAddressList& second,
                            TCompareSet chosen) {
  TCompareResult result;
  const TLineSet firstSet(first);
  const TLineSet secondSet(second);
  for (int i = 0; i < first.Count(); ++i) {
    const std::string_view text = first.Get(i);
    if (firstSet.Find(text) != i) continue;  // a later occurrence
    const bool shared = secondSet.Find(text) >= 0;
    if (shared) {
      ++result.counts.both;
      if (chosen == TCompareSet::Both) result.lines.push_back(i);
    } else {
      ++result.counts.onlyFirst;
      if (chosen == TCompareSet::OnlyFirst) result.lines.push_back(i);
    }
  }
  for (int i = 0; i < second.Count(); ++i) {
    const std::string_view text = second.Get(i);
    // Counts a line of the second list only at its first occurrence and only when the first list
    // lacks it.
    if (secondSet.Find(text) != i || firstSet.Find(text) >= 0) continue;
    ++result.counts.onlySecond;
    if (chosen == TCompareSet::OnlySecond) result.lines.push_back(i);
  }
  return result;
}

void AddCompareSet(const TAddressList& first, const TAddressList& second, TCompareSet chosen,
                   const TCompareResult& result, TAddressList& target) {
  // Only the "only in the second" set holds indices into the second list; the other two sets index
  // the first.
  const TAddressList& source = chosen == TCompareSet::OnlySecond ? second : first;
  TUpdateGuard guard(target);
  for (const int index : result.lines) target.Add(source.Get(index));
}

}  // namespace ql
