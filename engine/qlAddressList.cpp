// TAddressList: storage, single-line operations, brackets and notification.
#include "qlAddressList.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "qlAddressListImpl.h"
#include "qlCollation.h"
#include "qlErrors.h"

namespace ql {

// ---- TMappedBuffer ----

TMappedBuffer::~TMappedBuffer() {
  Release();
}

void TMappedBuffer::Release() {
  // Only a mapped buffer is unmapped, with the full capacity it was mapped with; zeroing the
  // fields afterwards makes a second Release, or the destructor after one, do nothing.
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void TMappedBuffer::TrimPages() {
  constexpr size_t kPage = 4096;
  // Keeps the pages that hold data and hands the rest back to the kernel; e.g. size 5000 keeps
  // 8192 bytes. The mapping stays, and the dropped pages read back as zero when touched again.
  const size_t keep = (size_ + kPage - 1) / kPage * kPage;
  if (data_ && keep < capacity_) madvise(data_ + keep, capacity_ - keep, MADV_DONTNEED);
}

void TMappedBuffer::Prefault(size_t from, size_t to) const {
  constexpr size_t kPage = 4096;
  to = std::min(to, capacity_);
  // The start is rounded down to a page and the end is clamped to the capacity. Without
  // MADV_POPULATE_WRITE this does nothing, so callers cannot rely on the pages being present.
  from = from / kPage * kPage;
  if (!data_ || from >= to) return;
#ifdef MADV_POPULATE_WRITE
  madvise(data_ + from, to - from, MADV_POPULATE_WRITE);
#endif
}

void TMappedBuffer::Swap(TMappedBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

void TMappedBuffer::Reserve(size_t bytes) {
  if (bytes <= capacity_) return;
  constexpr size_t kPage = 4096;
  // Growth is at least half the current capacity, at least 64 KiB, rounded up to whole pages; e.g.
  // capacity 65536 asked for 70000 gives max(70000, 98304) = 98304.
  size_t wanted = std::max(bytes, capacity_ + capacity_ / 2);
  wanted = std::max<size_t>(wanted, 64 * 1024);
  wanted = (wanted + kPage - 1) / kPage * kPage;
  void* p;
  if (!data_) {
    p = mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // mremap may move the mapping, so every pointer or view into the old data is invalid after a
    // successful grow. On failure bad_alloc is thrown and the old mapping stays as it was.
    p = mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
  }
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Lists from a few megabytes on: fewer page faults, and the lines a sort
  // or a search reaches in random order stay within reach of the TLB (a
  // tenth less time for Clean List at a million lines, for about a
  // megabyte more at the end of the last large page).
  if (largePages_ && wanted >= (size_t{4} << 20)) madvise(p, wanted, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  capacity_ = wanted;
}

void TMappedBuffer::Resize(size_t bytes) {
  const size_t before = size_;
  ResizeForOverwrite(bytes);
  // Only the newly added bytes are zeroed; shrinking keeps the data below the new size.
  if (bytes > before) std::memset(data_ + before, 0, bytes - before);
}

void TMappedBuffer::Append(const char* bytes, size_t n) {
  if (size_ + n > capacity_) Reserve(size_ + n);
  // The copy is skipped for n == 0, so an empty append may pass a null pointer.
  if (n) std::memcpy(data_ + size_, bytes, n);
  size_ += n;
}

// ---- Impl ----

void TListData::Compact() const {
  if (tombstones == 0) {
    firstTombstone = SIZE_MAX;
    return;
  }
  uint64_t* e = entries.data();
  const size_t n = entries.size();
  // Entries before firstTombstone are already in place, so the sweep starts there and slides the
  // live entries down over the tombstones.
  size_t out = firstTombstone;
  for (size_t i = firstTombstone; i < n; ++i) {
    if (e[i] != kTombstone) e[out++] = e[i];
  }
  entries.resize(out);
  tombstones = 0;
  firstTombstone = SIZE_MAX;
}

uint64_t TListData::MakeLongEntry(uint64_t offset, uint64_t len) {
  // A length too large for the entry's length bits goes into longLengths, keyed by offset. The
  // length field is then set to all ones (kLenMask) to mark the entry as long.
  longLengths[offset] = len;
  return (offset << kOffsetShift) | kLenMask;
}

void TListData::ReserveArena(uint64_t extraBytes) {
  if (arena.size() + extraBytes >= kMaxArena) throw std::bad_alloc();
  arena.Reserve(arena.size() + extraBytes);
}

uint64_t TListData::Store(std::string_view line) {
  // Reserving before the offset is read matters: the reserve may move the arena, but offsets stay
  // valid because they are relative to its start.
  ReserveArena(line.size());
  const uint64_t offset = arena.size();
  const uint64_t entry = MakeEntry(offset, line.size());
  liveBytes += line.size();
  arena.Append(line.data(), line.size());
  return entry;
}

int TListData::Compare(std::string_view a, std::string_view b) const {
  return ql::Compare(a, b, caseSensitive);
}

bool TListData::Equal(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII A–Z are folded; every other byte, UTF-8 included, must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool TListData::FindIn(std::string_view line, size_t& index) const {
  Compact();
  // This is a signed lower-bound search, so an empty list gives hi = -1 and index 0. On a match
  // the search keeps going left, so index is the first equal line; otherwise it is the insertion
  // point. E.g. searching b in [a,b,b,c] gives 1, and searching bb gives 3.
  long long lo = 0, hi = static_cast<long long>(entries.size()) - 1;
  bool found = false;
  while (lo <= hi) {
    const long long mid = (lo + hi) / 2;
    const int c = Compare(View(entries[static_cast<size_t>(mid)]), line);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        lo = mid;
      }
    }
  }
  index = static_cast<size_t>(lo);
  return found;
}

void TListData::RetireArena() {
  if (pin) {
    // A pinned arena is moved into the pin, so whoever holds the pin keeps valid views after the
    // list lets go of it. The Release below then frees only the empty buffer that the swap left
    // behind.
    pin->retired.Swap(arena);
    pin->inList = false;
    pin.reset();
  }
  arena.Release();
}

const std::shared_ptr<TArenaPin>& TListData::Pin() {
  if (!pin) pin = std::make_shared<TArenaPin>();
  return pin;
}

void TListData::ClearAll() {
  entries.clear();
  RetireArena();
  longLengths.clear();
  tombstones = 0;
  firstTombstone = SIZE_MAX;
  liveBytes = 0;
}

void TListData::EnsureArenaOrder() {
  Compact();
  for (size_t i = 1; i < entries.size(); ++i) {
    // Equal offsets only come from empty lines, which are all alike.
    if (EntryOffset(entries[i]) < EntryOffset(entries[i - 1])) {
      RebuildArena();
      return;
    }
  }
}

void TListData::RebuildArena() {
  Compact();
  TMappedBuffer fresh;
  uint64_t live = 0;
  for (size_t i = 0; i < entries.size(); ++i) live += Length(entries[i]);
  // Asking for at least one byte makes the fresh buffer map its 64 KiB minimum even when every
  // line is empty; Reserve(0) would map nothing.
  fresh.Reserve(std::max<uint64_t>(live, 1));
  std::unordered_map<uint64_t, uint64_t> longs;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string_view v = View(entries[i]);
    const uint64_t offset = fresh.size();
    const unsigned tag = EntryTag(entries[i]);
    fresh.Append(v.data(), v.size());
    if (v.size() >= kLenMask) {
      longs[offset] = v.size();
      entries[i] = WithTag((offset << kOffsetShift) | kLenMask, tag);
    } else {
      entries[i] = WithTag((offset << kOffsetShift) | v.size(), tag);
    }
  }
  // The old arena is retired only after copying, because the views read above point into it.
  RetireArena();
  arena.Swap(fresh);
  longLengths.swap(longs);
  liveBytes = live;
}

// ---- TAddressList ----

TListData& TAddressListAccess::Of(TAddressList& list) {
  return *list.d_;
}
const TListData& TAddressListAccess::Of(const TAddressList& list) {
  return *list.d_;
}

TAddressList::TAddressList() : d_(std::make_unique<Impl>()) {}
TAddressList::~TAddressList() {
  // Changes kept for undo may still point into the arena.
  d_->RetireArena();
}

int TAddressList::Count() const {
  return static_cast<int>(d_->Count());
}

std::string_view TAddressList::Get(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= d_->Count()) throw EListIndexError(index);
  // Entries before the first tombstone are already at their final index, so compaction is needed
  // only at or past it.
  if (static_cast<size_t>(index) >= d_->firstTombstone) d_->Compact();
  return d_->View(d_->entries[static_cast<size_t>(index)]);
}

void TAddressList::Settle() const {
  d_->Compact();
}

int TAddressList::Add(std::string_view line) {
  Impl& d = *d_;
  if (!d.sorted) {
    d.Compact();
    const uint64_t e = d.Store(line);
    d.entries.push_back(e);
    d.Notify();
    return static_cast<int>(d.entries.size() - 1);
  }
  size_t index = 0;
  // In a sorted list a line equal to one already present (under the current case rule) is not
  // stored; the existing index is returned.
  if (d.FindIn(line, index)) return static_cast<int>(index);
  const uint64_t e = d.Store(line);
  d.entries.push_back(e);
  uint64_t* p = d.entries.data();
  // The new entry is pushed first to grow the vector; the tail is then shifted up one slot and the
  // entry written at its sorted position.
  std::memmove(p + index + 1, p + index, (d.entries.size() - 1 - index) * sizeof(uint64_t));
  p[index] = e;
  d.Notify();
  return static_cast<int>(index);
}

void TAddressList::Delete(int index) {
  Impl& d = *d_;
  if (index < 0 || static_cast<size_t>(index) >= d.Count()) throw EListIndexError(index);
  size_t i = static_cast<size_t>(index);
  if (i >= d.firstTombstone) d.Compact();
  const uint64_t e = d.entries[i];
  d.liveBytes -= d.Length(e);
  if ((e & kLenMask) == kLenMask) d.longLengths.erase(EntryOffset(e));
  // Removing the last entry with no pending tombstones just shrinks the vector. Otherwise a
  // tombstone is left, and inside a bracket the compaction waits for EndUpdate.
  if (i + 1 == d.entries.size() && d.tombstones == 0) {
    d.entries.resize(i);
  } else {
    d.entries[i] = kTombstone;
    ++d.tombstones;
    d.firstTombstone = std::min(d.firstTombstone, i);
    // Outside a bracket nothing batches the deletes: compact at once.
    if (d.updateCount == 0) d.Compact();
  }
  d.Notify();
}

void TAddressList::Replace(int index, std::string_view line) {
  Impl& d = *d_;
  // Replacing could break the sort order, so sorted lists refuse it. The old line's bytes stay in
  // the arena; only liveBytes drops.
  if (d.sorted) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || static_cast<size_t>(index) >= d.Count()) throw EListIndexError(index);
  const size_t i = static_cast<size_t>(index);
  if (i >= d.firstTombstone) d.Compact();
  const uint64_t old = d.entries[i];
  const uint64_t e = d.Store(line);
  d.liveBytes -= d.Length(old);
  if ((old & kLenMask) == kLenMask) d.longLengths.erase(EntryOffset(old));
  d.entries[i] = e;
  d.Notify();
}

void TAddressList::Clear() {
  Impl& d = *d_;
  // An already empty list still gets its arena released, but it sends no change notification.
  if (d.Count() == 0) {
    d.ClearAll();
    return;
  }
  d.ClearAll();
  d.Notify();
}

bool TAddressList::Find(std::string_view line, int& index) const {
  size_t i = 0;
  const bool found = d_->FindIn(line, i);
  index = static_cast<int>(i);
  return found;
}

void TAddressList::BeginUpdate() {
  ++d_->updateCount;
}

void TAddressList::EndUpdate() {
  Impl& d = *d_;
  // An EndUpdate without a matching BeginUpdate is ignored. Only the outermost one compacts and
  // notifies, once for the whole bracket.
  if (d.updateCount <= 0) return;
  if (--d.updateCount == 0) {
    d.Compact();
    d.Notify();
  }
}

int TAddressList::UpdateCount() const {
  return d_->updateCount;
}

bool TAddressList::Sorted() const {
  return d_->sorted;
}

void TAddressList::SetSorted(bool sorted) {
  Impl& d = *d_;
  if (d.sorted == sorted) return;
  d.sorted = sorted;
  // Turning sorting on sorts the lines and drops duplicates; turning it off keeps the current
  // order.
  if (sorted && d.Count() > 0) {
    d.SortUnique();
    d.Notify();
  }
}

bool TAddressList::CaseSensitive() const {
  return d_->caseSensitive;
}

void TAddressList::SetCaseSensitive(bool caseSensitive) {
  Impl& d = *d_;
  if (d.caseSensitive == caseSensitive) return;
  d.caseSensitive = caseSensitive;
  // A new case rule changes which lines are equal, so a sorted list is sorted again and
  // deduplicated under it.
  if (d.sorted && d.Count() > 0) {
    d.SortUnique();
    d.Notify();
  }
}

void TAddressList::SetOnChange(ChangeHandler handler) {
  d_->onChange = std::move(handler);
}

}  // namespace ql
