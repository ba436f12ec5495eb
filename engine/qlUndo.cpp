// Changes of a list kept for undo and redo: lines taken out and put in by
// index, and reorderings (with removals), all as entries into the list's
// arena.
#include "qlUndo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "qlAddressListImpl.h"
#include "qlErrors.h"

namespace ql {
namespace {

// Whether n lines are worth two threads (and two can run).
bool InTwoParts(size_t n) {
  constexpr size_t kParallelFrom = size_t{1} << 16;
  return n >= kParallelFrom && std::thread::hardware_concurrency() > 1;
}

// Runs part(0) on this thread and part(1) on another at once (one after the
// other when no thread can be had); an exception of either is rethrown once
// both have ended.
template <typename Part>
void RunBothParts(Part&& part) {
  std::exception_ptr failed;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        part(1);
      } catch (...) {
        failed = std::current_exception();
      }
    });
  } catch (...) {
    part(0);
    part(1);
    return;
  }
  try {
    part(0);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace

// Where every line of a list lay before a reordering: the arena offsets follow
// list order, so lengths and the (rare) gaps of garbage between lines give
// each line's offset back; a length of 255 or more is kept apart.
class TLineLayout final {
 public:
  // False when two lines overlap or lie out of order (then the arena must
  // be rebuilt first). A long list is taken in two halves at once.
  bool Take(const TListData& d) {
    const size_t n = d.entries.size();
    lens_.resize(n);
    const uint64_t* e = d.entries.data();
    first_ = n > 0 ? EntryOffset(e[0]) : 0;
    THalf lower, upper;
    const size_t mid = InTwoParts(n) ? n / 2 : n;
    if (mid < n) {
      RunBothParts([&](int part) {
        if (part == 0) {
          TakeRange(d, 0, mid, lower);
        } else {
          TakeRange(d, mid, n, upper);
        }
      });
    } else {
      TakeRange(d, 0, n, lower);
    }
    if (!lower.ordered || !upper.ordered) return false;
    gaps_ = std::move(lower.gaps);
    long_ = std::move(lower.longs);
    end_ = lower.end;
    split_ = 0;
    if (mid < n) {
      const uint64_t start = EntryOffset(e[mid]);
      if (start < lower.end) return false;
      if (start > lower.end) gaps_.emplace_back(static_cast<uint32_t>(mid), start - lower.end);
      split_ = mid;
      splitOffset_ = start;
      splitGap_ = gaps_.size();
      gaps_.insert(gaps_.end(), upper.gaps.begin(), upper.gaps.end());
      long_.merge(upper.longs);
      end_ = upper.end;
    }
    return true;
  }
  size_t Count() const { return lens_.size(); }
  size_t Bytes() const {
    return lens_.capacity() + long_.size() * 32 + gaps_.capacity() * sizeof(gaps_[0]);
  }
  uint64_t End() const { return end_; }
  // Calls visit(index, offset, length) for every line in order.
  template <typename Visit>
  void Walk(Visit&& visit) const {
    for (int part = 0; part < Parts(); ++part) WalkPart(part, visit);
  }
  // The same in parts that may be walked at once: two for a long list.
  int Parts() const { return split_ > 0 ? 2 : 1; }
  template <typename Visit>
  void WalkPart(int part, Visit&& visit) const {
    const size_t from = part == 0 ? 0 : split_;
    const size_t to = part == 0 && split_ > 0 ? split_ : lens_.size();
    uint64_t off = part == 0 ? first_ : splitOffset_;
    size_t g = part == 0 ? 0 : splitGap_;
    for (size_t i = from; i < to; ++i) {
      if (g < gaps_.size() && gaps_[g].first == i) off += gaps_[g++].second;
      const uint64_t len = lens_[i] != 255 ? lens_[i] : long_.at(static_cast<uint32_t>(i));
      visit(i, off, len);
      off += len;
    }
  }

 private:
  // What taking lines [from, to) found; the gap before from is not its.
  struct THalf {
    bool ordered = true;
    uint64_t end = 0;
    std::vector<std::pair<uint32_t, uint64_t>> gaps;
    std::unordered_map<uint32_t, uint64_t> longs;
  };
  void TakeRange(const TListData& d, size_t from, size_t to, THalf& half) {
    const uint64_t* e = d.entries.data();
    uint64_t end = from < to ? EntryOffset(e[from]) : 0;
    for (size_t i = from; i < to; ++i) {
      const uint64_t off = EntryOffset(e[i]);
      const uint64_t len = e[i] & kLenMask;
      if (off < end) {
        half.ordered = false;
        return;
      }
      if (off > end) half.gaps.emplace_back(static_cast<uint32_t>(i), off - end);
      if (len >= 255) {
        lens_[i] = 255;
        const uint64_t full = d.Length(e[i]);
        half.longs[static_cast<uint32_t>(i)] = full;
        end = off + full;
      } else {
        lens_[i] = static_cast<uint8_t>(len);
        end = off + len;
      }
    }
    half.end = end;
  }

  std::vector<uint8_t> lens_;
  std::unordered_map<uint32_t, uint64_t> long_;
  std::vector<std::pair<uint32_t, uint64_t>> gaps_;
  uint64_t first_ = 0;
  uint64_t end_ = 0;
  // Where the second part begins (none when 0): its first line, that
  // line's offset and its first gap after any gap before it.
  size_t split_ = 0;
  uint64_t splitOffset_ = 0;
  size_t splitGap_ = 0;
};

// Lines of a change: their indices and, while they are out of the list, their
// entries into the pinned arena.
struct TListChange::TLines {
  std::vector<int32_t> indices;  // ascending; unused when all
  bool all = false;              // every line of the list, count of them
  size_t count = 0;
  bool out = false;  // held here (not in the list)
  TEntryArray entries;
  std::unordered_map<uint64_t, uint64_t> longs;  // arena offset -> length
  std::shared_ptr<TArenaPin> pin;
  // A reordering's removed lines, instead of entries: the lines of the list
  // before (in the pinned arena) that the order does not name.
  std::unique_ptr<TLineLayout> layout;

  size_t Bytes() const {
    return indices.capacity() * sizeof(int32_t) + (out ? entries.size() * sizeof(uint64_t) : 0) +
           longs.size() * 32 + (layout ? layout->Bytes() : 0);
  }
};

struct TListChangeAccess {
  using TLines = TListChange::TLines;
  static TLines& Removed(TListChange& c) { return *c.removed_; }
  static void SetOrder(TListChange& c, std::vector<uint32_t> order) {
    c.order_ = std::move(order);
    c.reordered_ = true;
  }
};

namespace {

using TLines = TListChangeAccess::TLines;

uint64_t EntryFor(uint64_t offset, uint64_t len) {
  return (offset << kOffsetShift) | std::min(len, kLenMask);
}

// Keeps a taken-out entry (tag cleared) and its length when it is long.
void Keep(TLines& set, const TListData& d, uint64_t e) {
  e = WithTag(e, 0);
  set.entries.push_back(e);
  if ((e & kLenMask) == kLenMask) set.longs[EntryOffset(e)] = d.Length(e);
}

// Moves the lines of set (by index) from the list into set, without copying
// their bytes.
void TakeOut(TListData& d, TLines& set) {
  d.Compact();
  set.pin = d.Pin();
  set.entries.clear();
  set.longs.clear();
  if (set.all) {
    set.entries.swap(d.entries);
    for (uint64_t& e : set.entries) e = WithTag(e, 0);
    for (const uint64_t e : set.entries) {
      if ((e & kLenMask) == kLenMask) set.longs[EntryOffset(e)] = d.Length(e);
    }
    d.liveBytes = 0;
  } else {
    set.entries.reserve(set.indices.size());
    uint64_t* e = d.entries.data();
    const size_t n = d.entries.size();
    size_t out = 0, k = 0;
    for (size_t i = 0; i < n; ++i) {
      if (k < set.indices.size() && static_cast<size_t>(set.indices[k]) == i) {
        Keep(set, d, e[i]);
        d.liveBytes -= d.Length(e[i]);
        ++k;
        continue;
      }
      e[out++] = e[i];
    }
    d.entries.resize(out);
  }
  set.out = true;
}

// Makes the empty list d use the arena kept by pin (no longer in a list) as
// its own.
void AdoptPinnedArena(TListData& d, const std::shared_ptr<TArenaPin>& pin) {
  d.entries.clear();
  d.RetireArena();
  d.arena.Swap(pin->retired);
  pin->inList = true;
  d.pin = pin;
  d.longLengths.clear();
}

// Makes the entries of set point into the list's arena: directly when they
// already do, by adopting the pinned arena when the list holds nothing, else
// by copying their bytes to the arena's end.
void Materialize(TListData& d, TLines& set) {
  TArenaPin* pin = set.pin.get();
  if (pin == nullptr || (pin->inList && d.pin == set.pin)) {
    // already the list's arena
  } else if (!pin->inList && d.Count() == 0) {
    AdoptPinnedArena(d, set.pin);
  } else {
    uint64_t bytes = 0;
    for (const uint64_t e : set.entries) {
      bytes += (e & kLenMask) == kLenMask ? set.longs.at(EntryOffset(e)) : (e & kLenMask);
    }
    d.ReserveArena(bytes);
    const char* from = pin->retired.data();
    std::unordered_map<uint64_t, uint64_t> longs;
    for (uint64_t& e : set.entries) {
      const uint64_t len =
          (e & kLenMask) == kLenMask ? set.longs.at(EntryOffset(e)) : (e & kLenMask);
      const uint64_t offset = d.arena.size();
      d.arena.Append(from + EntryOffset(e), len);
      e = EntryFor(offset, len);
      if (len >= kLenMask) longs[offset] = len;
    }
    set.longs.swap(longs);
  }
  for (const auto& [offset, len] : set.longs) d.longLengths[offset] = len;
  for (const uint64_t e : set.entries) d.liveBytes += d.Length(e);
}

// Puts the lines of set back into the list at their indices.
void PutIn(TListData& d, TLines& set) {
  d.Compact();
  Materialize(d, set);
  const size_t m = d.entries.size();
  const size_t k = set.entries.size();
  if (set.all || m == 0) {
    if (m == 0) {
      d.entries.swap(set.entries);
    } else {
      // every line, into a list that is not empty: cannot happen in a sound
      // history; append rather than lose lines
      for (size_t i = 0; i < k; ++i) d.entries.push_back(set.entries[i]);
    }
  } else {
    d.entries.resize(m + k);
    uint64_t* e = d.entries.data();
    // From the back: the line at result index r is either the next of set
    // (when its index is r) or the next old line.
    size_t src = m, j = k;
    for (size_t r = m + k; r-- > 0;) {
      if (j > 0 && static_cast<size_t>(set.indices[j - 1]) == r) {
        e[r] = set.entries[--j];
      } else {
        e[r] = e[--src];
      }
    }
  }
  set.entries.clear();
  set.longs.clear();
  set.pin.reset();
  set.out = false;
}

// Grows the list's array (which still has room for every line) to n and puts
// each line now held at its former index (the rest read kTombstone).
uint64_t* SpreadKept(TListData& d, const std::vector<uint32_t>& order, size_t n) {
  const size_t kept = d.entries.size();
  // The kept entries aside (the smaller part), then filled in place.
  std::vector<uint64_t> aside(d.entries.data(), d.entries.data() + kept);
  d.entries.resize(n);
  uint64_t* b = d.entries.data();
  std::fill(b, b + n, kTombstone);
  for (size_t p = 0; p < kept; ++p) b[order[p]] = WithTag(aside[p], 0);
  return b;
}

// Makes the list the one layout describes, its arena being the one the
// layout was taken of: every line where it lay, the lines held now among
// them, read off the layout in order (in two parts at once when long).
void RestoreFromLayout(TListData& d, const TLineLayout& layout) {
  d.entries.resize_for_overwrite(layout.Count());
  uint64_t* b = d.entries.data();
  uint64_t live[2] = {0, 0};
  std::vector<std::pair<uint64_t, uint64_t>> longs[2];
  const auto part = [&](int k) {
    uint64_t bytes = 0;
    layout.WalkPart(k, [&](size_t i, uint64_t off, uint64_t len) {
      b[i] = EntryFor(off, len);
      if (len >= kLenMask) longs[k].emplace_back(off, len);
      bytes += len;
    });
    live[k] = bytes;
  };
  if (layout.Parts() == 2) {
    RunBothParts(part);
  } else {
    part(0);
  }
  for (const auto& some : longs)
    for (const auto& [off, len] : some) d.longLengths[off] = len;
  d.liveBytes = live[0] + live[1];
}

// A reordering taken back when its removed lines are known by the layout of
// the list before: the list is read off the layout when the arena is still
// the one described (or can be adopted), else the removed lines are copied
// from the pinned arena.
void UndoReorderFromLayout(TListData& d, TLines& removed, const std::vector<uint32_t>& order) {
  const TLineLayout& layout = *removed.layout;
  TArenaPin* pin = removed.pin.get();
  bool direct = pin->inList && d.pin == removed.pin;
  if (!direct && !pin->inList && d.Count() == 0) {
    AdoptPinnedArena(d, removed.pin);
    direct = true;
  }
  if (direct) {
    RestoreFromLayout(d, layout);
    removed.out = false;
    return;
  }
  const size_t n = layout.Count();
  uint64_t* b = SpreadKept(d, order, n);
  uint64_t bytes = 0;
  layout.Walk([&](size_t i, uint64_t, uint64_t len) {
    if (b[i] == kTombstone) bytes += len;
  });
  d.ReserveArena(bytes);
  const char* from = pin->retired.data();
  layout.Walk([&](size_t i, uint64_t off, uint64_t len) {
    if (b[i] == kTombstone) b[i] = d.Store(std::string_view(from + off, len));
  });
  removed.out = false;
  // The lines now lie elsewhere: the layout no longer says where.
  removed.layout.reset();
  removed.pin.reset();
}

}  // namespace

TListChange::TListChange()
    : removed_(std::make_unique<TLines>()), added_(std::make_unique<TLines>()) {}
TListChange::~TListChange() = default;
TListChange::TListChange(TListChange&&) noexcept = default;
TListChange& TListChange::operator=(TListChange&&) noexcept = default;

bool TListChange::Empty() const {
  return removed_->count == 0 && added_->count == 0 && !reordered_;
}
int TListChange::RemovedCount() const {
  return static_cast<int>(removed_->count);
}
int TListChange::AddedCount() const {
  return static_cast<int>(added_->count);
}

std::vector<std::pair<int, int>> TListChange::RemovedRanges(size_t most) const {
  std::vector<std::pair<int, int>> ranges;
  const TLines& removed = *removed_;
  if (removed.count == 0 || most == 0) return ranges;
  // False once a range more than wanted would begin.
  const auto extend = [&ranges, most](int index) {
    if (!ranges.empty() && ranges.back().second + 1 == index) {
      ranges.back().second = index;
    } else if (ranges.size() < most) {
      ranges.emplace_back(index, index);
    } else {
      return false;
    }
    return true;
  };
  if (reordered_) {
    // The lines before that the order does not name: the clear bits of a
    // bit set of the kept ones.
    const size_t n = order_.size() + removed.count;
    std::vector<uint64_t> kept((n + 63) / 64, 0);
    for (const uint32_t before : order_) kept[before / 64] |= uint64_t{1} << (before % 64);
    for (size_t w = 0; w < kept.size(); ++w) {
      uint64_t gone = ~kept[w];
      if (w == kept.size() - 1 && n % 64 != 0) gone &= (uint64_t{1} << (n % 64)) - 1;
      for (; gone != 0; gone &= gone - 1) {
        if (!extend(static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(gone)))))
          return ranges;
      }
    }
  } else if (removed.all) {
    ranges.emplace_back(0, static_cast<int>(removed.count) - 1);
  } else {
    for (const int32_t index : removed.indices)
      if (!extend(index)) break;
  }
  return ranges;
}

size_t TListChange::Bytes() const {
  return sizeof(*this) + removed_->Bytes() + added_->Bytes() + order_.capacity() * sizeof(uint32_t);
}

const void* TListChange::RetiredArena() const {
  for (const TLines* set : {removed_.get(), added_.get()}) {
    if (set->out && set->pin && !set->pin->inList) return set->pin.get();
  }
  return nullptr;
}

size_t TListChange::RetiredArenaBytes() const {
  for (const TLines* set : {removed_.get(), added_.get()}) {
    if (set->out && set->pin && !set->pin->inList) return set->pin->retired.capacity();
  }
  return 0;
}

void TListChange::Undo(TAddressList& list) {
  TListData& d = TAddressListAccess::Of(list);
  TUpdateGuard bracket(list);
  if (added_->count > 0) TakeOut(d, *added_);
  if (!reordered_) {
    if (removed_->count > 0) PutIn(d, *removed_);
    return;
  }
  // The kept lines go back to their former indices, the removed ones fill the
  // rest in order.
  d.Compact();
  TLines& removed = *removed_;
  if (removed.layout) {
    UndoReorderFromLayout(d, removed, order_);
    return;
  }
  Materialize(d, removed);
  const size_t kept = d.entries.size();
  const size_t n = kept + removed.entries.size();
  uint64_t* b = SpreadKept(d, order_, n);
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    if (b[i] == kTombstone) b[i] = removed.entries[j++];
  }
  removed.entries.clear();
  removed.longs.clear();
  removed.pin.reset();
  removed.out = false;
}

void TListChange::Redo(TAddressList& list) {
  TListData& d = TAddressListAccess::Of(list);
  TUpdateGuard bracket(list);
  if (!reordered_) {
    if (removed_->count > 0) TakeOut(d, *removed_);
  } else {
    d.Compact();
    TLines& removed = *removed_;
    // The layout still tells where the removed lines lie while the arena is
    // the one it describes; else they are kept as entries.
    const bool layoutHolds =
        removed.layout && removed.pin && removed.pin->inList && d.pin == removed.pin;
    if (!layoutHolds) {
      removed.layout.reset();
      removed.pin = d.Pin();
    }
    removed.entries.clear();
    removed.longs.clear();
    const size_t kept = order_.size();
    TEntryArray after;
    after.resize(kept);
    uint64_t* e = d.entries.data();
    for (size_t p = 0; p < kept; ++p) {
      after[p] = e[order_[p]];
      e[order_[p]] = kTombstone;
    }
    for (size_t i = 0; i < d.entries.size(); ++i) {
      if (e[i] == kTombstone) continue;
      if (!layoutHolds) Keep(removed, d, e[i]);
      d.liveBytes -= d.Length(e[i]);
    }
    removed.out = true;
    d.entries.swap(after);
  }
  if (added_->count > 0) PutIn(d, *added_);
}

// ---- recording ----

TListChangeRecorder::TListChangeRecorder(TAddressList& list) : list_(list) {
  TListData& d = TAddressListAccess::Of(list);
  d.Compact();
  // One byte of garbage: every line stored from now on lies at or behind the
  // fence, every line held before lies before it (an empty line too).
  d.ReserveArena(1);
  d.arena.Append("", 1);
  fence_ = d.arena.size();
}

TListChangeRecorder::~TListChangeRecorder() = default;

void TListChangeRecorder::Remove(const std::vector<int>& indices) {
  TListData& d = TAddressListAccess::Of(list_);
  TLines& set = *change_.removed_;
  const TUpdateGuard bracket(list_);
  d.Compact();
  for (size_t k = 0; k < indices.size(); ++k) {
    if (indices[k] < 0 || static_cast<size_t>(indices[k]) >= d.entries.size() ||
        (k > 0 && indices[k] <= indices[k - 1]))
      throw EListIndexError(indices[k]);
  }
  set.count = indices.size();
  // Every line: the entries move to the change as they are.
  set.all = set.count > 0 && set.count == d.entries.size();
  if (!set.all) set.indices.assign(indices.begin(), indices.end());
  if (set.count > 0) TakeOut(d, set);
  removed_ = true;
}

void TListChangeRecorder::Insert(int index, std::string_view line) {
  TListData& d = TAddressListAccess::Of(list_);
  if (d.sorted) throw EListError("Operation not allowed on sorted list");
  d.Compact();
  if (index < 0 || static_cast<size_t>(index) > d.entries.size()) throw EListIndexError(index);
  const uint64_t e = d.Store(line);
  d.entries.push_back(e);
  uint64_t* p = d.entries.data();
  const size_t i = static_cast<size_t>(index);
  std::memmove(p + i + 1, p + i, (d.entries.size() - 1 - i) * sizeof(uint64_t));
  p[i] = e;
  d.Notify();
}

void TListChangeRecorder::InsertLines(const std::vector<int>& indices,
                                      const std::vector<std::string>& lines) {
  TListData& d = TAddressListAccess::Of(list_);
  if (d.sorted) throw EListError("Operation not allowed on sorted list");
  if (indices.size() != lines.size()) throw EListError("Each inserted line needs one index");
  d.Compact();
  const size_t m = d.entries.size();
  const size_t k = indices.size();
  for (size_t j = 0; j < k; ++j) {
    if (indices[j] < 0 || static_cast<size_t>(indices[j]) >= m + k ||
        (j > 0 && indices[j] <= indices[j - 1]))
      throw EListIndexError(indices[j]);
  }
  if (k == 0) return;
  std::vector<uint64_t> stored;
  stored.reserve(k);
  for (const std::string& line : lines) stored.push_back(d.Store(line));
  d.entries.resize(m + k);
  uint64_t* e = d.entries.data();
  // From the back: the line at index r is the next new line when its index
  // is r, else the next old line.
  size_t src = m, j = k;
  for (size_t r = m + k; r-- > 0;) {
    if (j > 0 && static_cast<size_t>(indices[j - 1]) == r) {
      e[r] = stored[--j];
    } else {
      e[r] = e[--src];
    }
  }
  d.Notify();
}

TListChange TListChangeRecorder::Finish() {
  TListData& d = TAddressListAccess::Of(list_);
  d.Compact();
  TLines& added = *change_.added_;
  added.indices.clear();
  for (size_t i = 0; i < d.entries.size(); ++i) {
    if (EntryOffset(d.entries[i]) >= fence_) added.indices.push_back(static_cast<int32_t>(i));
  }
  added.count = added.indices.size();
  added.indices.shrink_to_fit();
  fence_ = UINT64_MAX;
  return std::move(change_);
}

TListChange ClearRecorded(TAddressList& list) {
  TListData& d = TAddressListAccess::Of(list);
  TListChange change;
  d.Compact();
  if (d.entries.empty()) return change;
  TLines& set = *change.removed_;
  set.all = true;
  set.count = d.entries.size();
  TakeOut(d, set);
  // The arena goes to the change (no line of the list is left in it).
  d.ClearAll();
  d.Notify();
  return change;
}

namespace {

// The former index of a line from its arena offset. The lines of the list
// before lie in the arena in order, so a non-empty line's former index is the
// number of lines that began before it: the non-empty lines starting at a
// lower offset (one bit per arena byte) and the empty lines at a lower or the
// same offset (an empty line takes no byte, so it may share its offset with
// the next line and comes before it). A block of one cache line holds the
// count of lines before it, the bits of 384 arena bytes and the places of up
// to six empty lines among them, on large pages, so a lookup costs one
// memory access; a block with more empty lines than that, rare, looks them
// up among all of them.
class TFormerIndex final {
 public:
  explicit TFormerIndex(const TLineLayout& layout);

  void Prefetch(uint64_t off) const { __builtin_prefetch(&Blocks()[off / kBytesPerBlock]); }

  // The former index of the non-empty line at off.
  uint64_t OfLine(uint64_t off) const { return LinesBefore(off, true); }

  // The former index of the first empty line at off not yet claimed; each
  // call claims one (empty lines at one offset keep their order).
  uint64_t ClaimEmpty(uint64_t off) { return LinesBefore(off, false) + claimed_[off]++; }

 private:
  static constexpr uint64_t kBytesPerBlock = 6 * 64;
  static constexpr uint16_t kNoEmpty = 0xFFFF;  // an unused place
  static constexpr uint16_t kMany = 0xFFFE;     // first place: see empties_
  // A layout holds at most UINT32_MAX lines.
  struct alignas(64) TBlock {
    uint32_t before;      // lines starting before the block
    uint16_t empties[6];  // places of the block's empty lines, ascending
    uint64_t words[6];
  };

  const TBlock* Blocks() const { return reinterpret_cast<const TBlock*>(buffer_.data()); }
  TBlock* Blocks() { return reinterpret_cast<TBlock*>(buffer_.data()); }

  // The lines starting before off, and the empty lines at off too when
  // atOffToo; without a branch on where in the block off lies.
  [[gnu::always_inline]] uint64_t LinesBefore(uint64_t off, bool atOffToo) const {
    const TBlock& block = Blocks()[off / kBytesPerBlock];
    const uint64_t bit = off % kBytesPerBlock;
    const uint64_t w = bit / 64;
    const uint64_t partial = (uint64_t{1} << (bit % 64)) - 1;
    uint64_t r = block.before;
    for (uint64_t k = 0; k < 6; ++k) {
      const uint64_t mask = k < w ? ~uint64_t{0} : (k == w ? partial : 0);
      r += static_cast<uint64_t>(std::popcount(block.words[k] & mask));
    }
    if (block.empties[0] == kMany) return r + ManyEmptiesBefore(off, atOffToo);
    const uint64_t limit = bit + (atOffToo ? 1 : 0);
    for (const uint16_t place : block.empties) r += place < limit ? 1 : 0;
    return r;
  }

  // The empty lines in off's block before off (or at it, too).
  uint64_t ManyEmptiesBefore(uint64_t off, bool atOffToo) const {
    const auto from =
        std::lower_bound(empties_.begin(), empties_.end(), off / kBytesPerBlock * kBytesPerBlock);
    const auto to = atOffToo ? std::upper_bound(from, empties_.end(), off)
                             : std::lower_bound(from, empties_.end(), off);
    return static_cast<uint64_t>(to - from);
  }

  TMappedBuffer buffer_;
  std::vector<uint64_t> empties_;  // offsets of the empty lines, ascending
  std::unordered_map<uint64_t, uint64_t> claimed_;
};

TFormerIndex::TFormerIndex(const TLineLayout& layout) {
  const size_t blocks = layout.End() / kBytesPerBlock + 1;
  buffer_.Resize(blocks * sizeof(TBlock));
  TBlock* block = Blocks();
  layout.Walk([&](size_t, uint64_t off, uint64_t len) {
    if (len > 0) {
      const uint64_t bit = off % kBytesPerBlock;
      block[off / kBytesPerBlock].words[bit / 64] |= uint64_t{1} << (bit % 64);
    } else {
      empties_.push_back(off);
    }
  });
  uint64_t sum = 0;
  size_t nextEmpty = 0;
  for (size_t b = 0; b < blocks; ++b) {
    TBlock& here = block[b];
    here.before = static_cast<uint32_t>(sum);
    std::fill(std::begin(here.empties), std::end(here.empties), kNoEmpty);
    const uint64_t blockStart = uint64_t{b} * kBytesPerBlock;
    size_t inBlock = 0;
    for (; nextEmpty < empties_.size() && empties_[nextEmpty] < blockStart + kBytesPerBlock;
         ++nextEmpty, ++inBlock) {
      if (inBlock < std::size(here.empties))
        here.empties[inBlock] = static_cast<uint16_t>(empties_[nextEmpty] - blockStart);
    }
    if (inBlock > std::size(here.empties)) here.empties[0] = kMany;
    sum += inBlock;
    for (const uint64_t word : here.words) sum += static_cast<uint64_t>(std::popcount(word));
  }
}

// What placing a part of the kept lines found.
struct TPlaced {
  bool same = true;      // each non-empty line is where it was
  bool empties = false;  // empty lines are among them (left to the caller)
};

// Fills order[from, to) with the former indices of the non-empty lines of
// entries, clearing their tags.
[[gnu::always_inline]] inline TPlaced PlaceKeptLines(const TFormerIndex& former, uint64_t* entries,
                                                     uint32_t* order, size_t from, size_t to,
                                                     const TProgress* progress) {
  constexpr size_t kAhead = 16;
  constexpr size_t kAheadInOrder = 512;  // a page of entries
  TPlaced placed;
  for (size_t p = from; p < to; ++p) {
    if (progress != nullptr && (p & 0xFFFF) == 0 && progress->Cancelled()) throw ECancelled();
    // The entries too: reading them in order is not enough for the
    // processor to fetch them early while the lookups keep it busy.
    if (p + kAheadInOrder < to) __builtin_prefetch(&entries[p + kAheadInOrder]);
    if (p + kAhead < to) former.Prefetch(EntryOffset(entries[p + kAhead]));
    const uint64_t e = entries[p] = WithTag(entries[p], 0);
    if ((e & kLenMask) == 0) {
      placed.empties = true;
      continue;
    }
    const uint64_t index = former.OfLine(EntryOffset(e));
    order[p] = static_cast<uint32_t>(index);
    placed.same = placed.same && index == p;
  }
  return placed;
}

// The same, where the processor counts bits in one instruction (chosen at
// run time; not by target_clones, which lets no exception through).
[[gnu::target("popcnt")]] TPlaced PlaceKeptCounting(const TFormerIndex& former, uint64_t* entries,
                                                    uint32_t* order, size_t from, size_t to,
                                                    const TProgress* progress) {
  return PlaceKeptLines(former, entries, order, from, to, progress);
}

TPlaced PlaceKept(const TFormerIndex& former, uint64_t* entries, uint32_t* order, size_t from,
                  size_t to, const TProgress* progress) {
  static const bool counts = __builtin_cpu_supports("popcnt");
  return counts ? PlaceKeptCounting(former, entries, order, from, to, progress)
                : PlaceKeptLines(former, entries, order, from, to, progress);
}

// The change from the list described by layout to the list now held: each
// kept line's former index, and the lines no longer held. Large lists are
// done by two threads; kept empty lines, rare, afterwards on one.
// With a progress, a cancel stops it (ECancelled).
// built: the layout's former indices when made already (else made here).
TListChange ChangeSinceLayout(TListData& d, std::unique_ptr<TLineLayout>& keptLayout,
                              const TProgress* progress = nullptr,
                              std::unique_ptr<TFormerIndex> built = nullptr) {
  const TLineLayout& layout = *keptLayout;
  TListChange change;
  d.Compact();
  const size_t kept = d.entries.size();
  if (!built) built = std::make_unique<TFormerIndex>(layout);
  TFormerIndex& former = *built;
  std::vector<uint32_t> order(kept);
  uint64_t* entries = d.entries.data();
  auto place = [&](size_t from, size_t to) {
    return PlaceKept(former, entries, order.data(), from, to, progress);
  };
  bool identity = kept == layout.Count();
  TPlaced lower, upper;
  if (InTwoParts(kept)) {
    RunBothParts([&](int part) {
      if (part == 0) {
        lower = place(0, kept / 2);
      } else {
        upper = place(kept / 2, kept);
      }
    });
  } else {
    lower = place(0, kept);
  }
  identity = identity && lower.same && upper.same;
  if (lower.empties || upper.empties) {
    for (size_t p = 0; p < kept; ++p) {
      if ((entries[p] & kLenMask) != 0) continue;
      const uint64_t index = former.ClaimEmpty(EntryOffset(entries[p]));
      order[p] = static_cast<uint32_t>(index);
      identity = identity && index == p;
    }
  }
  if (identity) return change;
  TLines& removed = TListChangeAccess::Removed(change);
  removed.pin = d.Pin();
  removed.count = layout.Count() - kept;
  removed.out = true;
  removed.layout = std::move(keptLayout);
  TListChangeAccess::SetOrder(change, std::move(order));
  return change;
}

}  // namespace

TListChange RecordAdditions(TAddressList& list, const std::function<void()>& work) {
  TListChangeRecorder recorder(list);
  try {
    work();
  } catch (...) {
    recorder.Finish().Undo(list);
    throw;
  }
  return recorder.Finish();
}

TListChange RecordReorder(TAddressList& list, const std::function<void()>& work,
                          const TProgress* progress) {
  TListData& d = TAddressListAccess::Of(list);
  d.Compact();
  auto layout = std::make_unique<TLineLayout>();
  if (!layout->Take(d)) {
    d.RebuildArena();
    layout = std::make_unique<TLineLayout>();
    layout->Take(d);
  }
  if (layout->Count() > UINT32_MAX) throw std::bad_alloc();
  // The former indices are made from the layout on a thread of their own
  // while the work runs (it leaves a core idle at times); without that
  // thread, or short of memory there, they are made afterwards.
  std::unique_ptr<TFormerIndex> former;
  std::thread builder;
  if (layout->Count() >= (size_t{1} << 20) && std::thread::hardware_concurrency() > 1) {
    try {
      builder = std::thread([&former, &layout] {
        try {
          former = std::make_unique<TFormerIndex>(*layout);
        } catch (...) {
          former.reset();
        }
      });
    } catch (...) {
      // made afterwards
    }
  }
  struct TJoin {
    std::thread& t;
    ~TJoin() {
      if (t.joinable()) t.join();
    }
  } joinBuilder{builder};
  try {
    work();
    if (builder.joinable()) builder.join();
    return ChangeSinceLayout(d, layout, progress, std::move(former));
  } catch (...) {
    if (builder.joinable()) builder.join();
    // Stopped part of the way: back to the list as it was, its lines read
    // off the layout in one pass (the bytes lie where they did) rather than
    // through the change, which takes several times as long.
    d.Compact();
    bool room = true;
    try {
      d.entries.reserve(layout->Count());
    } catch (...) {
      room = false;
    }
    if (room) {
      RestoreFromLayout(d, *layout);
      d.Notify();
    } else {
      TListChange partial = ChangeSinceLayout(d, layout);
      partial.Undo(list);
    }
    throw;
  }
}

// ---- history ----

TUndoHistory::TUndoHistory(size_t budgetBytes) : budget_(budgetBytes) {}

void TUndoHistory::Push(std::string name, int page,
                        std::vector<std::pair<TAddressList*, TListChange>> changes) {
  TStep step;
  step.name = std::move(name);
  step.page = page;
  for (auto& change : changes) {
    if (!change.second.Empty()) step.changes.push_back(std::move(change));
  }
  if (step.changes.empty()) return;
  redo_.clear();
  undo_.push_back(std::move(step));
  Trim();
}

const TUndoHistory::TStep& TUndoHistory::Undo() {
  if (undo_.empty()) throw std::logic_error("nothing to undo");
  TStep& step = undo_.back();
  for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
    it->second.Undo(*it->first);
  redo_.push_back(std::move(step));
  undo_.pop_back();
  Trim(true);
  return redo_.back();
}

const TUndoHistory::TStep& TUndoHistory::Redo() {
  if (redo_.empty()) throw std::logic_error("nothing to redo");
  TStep& step = redo_.back();
  for (auto& change : step.changes) change.second.Redo(*change.first);
  undo_.push_back(std::move(step));
  redo_.pop_back();
  Trim();
  return undo_.back();
}

void TUndoHistory::Clear() {
  undo_.clear();
  redo_.clear();
}

size_t TUndoHistory::Bytes() const {
  size_t bytes = 0;
  std::unordered_set<const void*> arenas;
  for (const auto* steps : {&undo_, &redo_}) {
    for (const TStep& step : *steps) {
      for (const auto& change : step.changes) {
        bytes += change.second.Bytes();
        if (const void* arena = change.second.RetiredArena(); arena && arenas.insert(arena).second)
          bytes += change.second.RetiredArenaBytes();
      }
    }
  }
  return bytes;
}

void TUndoHistory::Trim(bool justUndone) {
  // The oldest steps go first: those to undo from the bottom, then those to
  // redo from the far end; the step just done stays.
  const size_t keepUndo = justUndone ? 0 : 1;
  const size_t keepRedo = justUndone ? 1 : 0;
  while (Bytes() > budget_) {
    if (undo_.size() > keepUndo) {
      undo_.pop_front();
    } else if (redo_.size() > keepRedo) {
      redo_.pop_front();
    } else {
      break;
    }
  }
}

}  // namespace ql
