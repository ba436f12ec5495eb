// The collation sort of a list's entries (SortUniqueEntries): lines sorted
// by collation, ties by arena offset, and all but the first of each run of
// equal lines dropped. Case-insensitive lists in a collation with a fast
// path sort by ranks (TFastSorter: buckets by the first two elements, keys
// of the next thirty, then the full comparison for what the keys leave
// equal); lines off the fast path are sorted by collation keys on a thread
// of their own and placed among the fast ones by binary search.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <numeric>
#include <thread>
#include <type_traits>

#include <boost/sort/pdqsort/pdqsort.hpp>

#include "qlAddressListImpl.h"
#include "qlCollation.h"
#include "qlErrors.h"

namespace ql {
namespace {

constexpr unsigned kRankBase = TFastCollation::kMaxRank + 1;  // 0 = past the end
constexpr size_t kBuckets = kRankBase * kRankBase;
constexpr size_t kKeyStart = 2;                           // elements 0 and 1 pick the bucket
constexpr size_t kKeyChars = 10;                          // 80^10 < 2^64: ten ranks per key word
constexpr size_t kTailStart = kKeyStart + 3 * kKeyChars;  // after the three key words

// Three key words, so that most lines (and their duplicates) are ordered
// without being read again.
struct TSortItem {
  uint64_t key1;  // elements 2..11 in base kRankBase
  uint64_t key2;  // elements 12..21
  uint64_t key3;  // elements 22..31
  uint64_t entry;
};

// For a collation that ignores some characters: also the record of the
// ignored characters (TFastCollation::ElementRanks), which tells lines of
// the same element sequence apart without reading them.
struct TSortItemWithIgnored {
  uint64_t key1;
  uint64_t key2;
  uint64_t key3;
  uint64_t entry;
  uint64_t ignored;
};

// The sort's reports to its watch (none without one). Each pass counts the
// entries it goes through on a countdown of its own and adds them here every
// kTick entries, from whichever thread runs it.
class TSortTicker final {
 public:
  static constexpr size_t kTick = 16384;
  // Units of work per entry: partitioning and placing take one each, keying
  // and sorting a bucket (or a line off the fast path) kSortUnits.
  static constexpr uint64_t kSortUnits = 4;

  TSortTicker(const TSortWatch* watch, uint64_t total) : watch_(watch), total_(total) {}
  // Adds units of work done; true when the sort is to stop (from then on).
  bool Add(uint64_t units) {
    if (watch_ == nullptr) return false;
    if (stopped_.load(std::memory_order_relaxed)) return true;
    const uint64_t done = done_.fetch_add(units, std::memory_order_relaxed) + units;
    watch_->Reached(std::min(done, total_), total_);
    if (!watch_->Stop()) return false;
    stopped_.store(true);
    return true;
  }
  bool Stopped() const { return stopped_.load(); }

 private:
  const TSortWatch* watch_;
  const uint64_t total_;
  std::atomic<uint64_t> done_{0};
  std::atomic<bool> stopped_{false};
};

// One pass's countdown to its next report: Step() once per entry, true when
// the sort is to stop.
class TTickCountdown final {
 public:
  explicit TTickCountdown(TSortTicker& ticker, uint64_t units = 1)
      : ticker_(ticker), units_(units) {}
  bool Step() {
    if (--left_ != 0) return false;
    left_ = TSortTicker::kTick;
    return ticker_.Add(TSortTicker::kTick * units_);
  }

 private:
  TSortTicker& ticker_;
  const uint64_t units_;
  size_t left_ = TSortTicker::kTick;
};

// The ranks of a line's characters, when each character is one element.
class TByteRanker final {
 public:
  using TItem = TSortItem;
  // Lines equal in their key words and ending within them are equal.
  bool ShortLinesEndInKeys() const { return true; }
  int IgnoredOrder(const TItem&, const TItem&, size_t) const { return TFastCollation::kUnknown; }
  // pairs: the ranks of two bytes as one number (TFastCollation::PairRanks).
  TByteRanker(const unsigned char* ranks, const uint16_t* pairs) : ranks_(ranks), pairs_(pairs) {}
  size_t Bucket(std::string_view v) const {
    if (v.size() >= 2) return pairs_[Pair(reinterpret_cast<const unsigned char*>(v.data()))];
    return v.empty() ? 0 : ranks_[static_cast<unsigned char>(v[0])] * kRankBase;
  }
  void Keys(std::string_view v, TItem& item) const {
    const auto* p = reinterpret_cast<const unsigned char*>(v.data());
    if (v.size() >= kTailStart) {
      item.key1 = Key(p + kKeyStart);
      item.key2 = Key(p + kKeyStart + kKeyChars);
      item.key3 = Key(p + kKeyStart + 2 * kKeyChars);
      return;
    }
    // A shorter line reads as padded with bytes of rank 0.
    unsigned char padded[kTailStart] = {};
    if (v.size() > kKeyStart) std::memcpy(padded, p, v.size());
    item.key1 = Key(padded + kKeyStart);
    item.key2 = Key(padded + kKeyStart + kKeyChars);
    item.key3 = Key(padded + kKeyStart + 2 * kKeyChars);
  }
  // Rank order of the characters from kTailStart on; 0 when equal. key3:
  // the last key word of both lines.
  int TailCompare(std::string_view a, std::string_view b, uint64_t /*key3*/) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = kTailStart; i < n; ++i) {
      const unsigned ra = ranks_[static_cast<unsigned char>(a[i])];
      const unsigned rb = ranks_[static_cast<unsigned char>(b[i])];
      if (ra != rb) return ra < rb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }

 private:
  static uint16_t Pair(const unsigned char* p) {
    uint16_t pair;
    std::memcpy(&pair, p, 2);
    return pair;
  }
  // The ranks of p[0..kKeyChars) as one number in base kRankBase, looked up
  // two characters at a time.
  uint64_t Key(const unsigned char* p) const {
    static_assert(kKeyChars % 2 == 0);
    uint64_t key = 0;
    for (size_t i = 0; i < kKeyChars; i += 2) {
      key = key * (kRankBase * kRankBase) + pairs_[Pair(p + i)];
    }
    return key;
  }
  const unsigned char* ranks_;
  const uint16_t* pairs_;
};

// The element ranks of the general fast path (contractions, ignored
// characters); Ignoring: the collation ignores some characters.
template <bool Ignoring>
class TElementRanker final {
 public:
  using TItem = std::conditional_t<Ignoring, TSortItemWithIgnored, TSortItem>;
  explicit TElementRanker(const TFastCollation& fast) : fast_(fast) {}
  // Lines equal in their key words and ending within them (fewer bytes
  // than ranks there, so fewer elements too) are equal, unless ignored
  // characters set them apart: distinct fast lines have distinct element
  // sequences.
  bool ShortLinesEndInKeys() const { return !fast_.TiesByBytes(); }
  size_t Bucket(std::string_view v) const {
    unsigned char r[2] = {0, 0};
    fast_.ElementRanks(v, 0, r, 2);
    return r[0] * kRankBase + r[1];
  }
  void Keys(std::string_view v, TItem& item) const {
    unsigned char r[kTailStart] = {};
    if constexpr (Ignoring) {
      fast_.ElementRanks(v, r, kTailStart, item.ignored);
    } else {
      fast_.ElementRanks(v, 0, r, kTailStart);
    }
    item.key1 = Key(r + kKeyStart);
    item.key2 = Key(r + kKeyStart + kKeyChars);
    item.key3 = Key(r + kKeyStart + 2 * kKeyChars);
  }
  // The order of lines of equal key words in bucket, as far as their records
  // of ignored characters tell (TFastCollation::kUnknown otherwise): where
  // both element sequences ended within the key words, the same record is
  // the same line, and other records give their order.
  int IgnoredOrder(const TItem& x, const TItem& y, size_t bucket) const {
    if constexpr (Ignoring) {
      if (x.key3 % kRankBase != 0 || x.ignored == 0 || y.ignored == 0)
        return TFastCollation::kUnknown;
      if (x.ignored == y.ignored) return 0;
      // An element, back from the bucket or its key word.
      static constexpr auto kPowers = [] {
        std::array<uint64_t, kKeyChars> p{};
        p[0] = 1;
        for (size_t i = 1; i < kKeyChars; ++i) p[i] = p[i - 1] * kRankBase;
        return p;
      }();
      return fast_.CompareIgnored(x.ignored, y.ignored, [&x, bucket](size_t i) -> unsigned {
        if (i < kKeyStart)
          return static_cast<unsigned>(i == 0 ? bucket / kRankBase : bucket % kRankBase);
        if (i >= kTailStart) return 0;
        const size_t w = (i - kKeyStart) / kKeyChars;
        const uint64_t word = w == 0 ? x.key1 : w == 1 ? x.key2 : x.key3;
        const size_t last = kKeyStart + (w + 1) * kKeyChars - 1;
        return static_cast<unsigned>(word / kPowers[last - i] % kRankBase);
      });
    } else {
      return TFastCollation::kUnknown;
    }
  }
  int TailCompare(std::string_view a, std::string_view b, uint64_t key3) const {
    // Both element sequences ended within the key words (the last rank
    // there is the end's 0): they are the same sequence.
    if (key3 % kRankBase == 0) return fast_.CompareEnded(a, b);
    return fast_.CompareFrom(a, b, kTailStart);
  }

 private:
  // The ranks r[0..kKeyChars) as one number in base kRankBase, two at a
  // time (half the chain of multiplications).
  static uint64_t Key(const unsigned char* r) {
    static_assert(kKeyChars % 2 == 0);
    uint64_t key = 0;
    for (size_t i = 0; i < kKeyChars; i += 2) {
      key = key * (kRankBase * kRankBase) + (r[i] * kRankBase + r[i + 1]);
    }
    return key;
  }
  const TFastCollation& fast_;
};

// While partitioning, entries that fit carry their bucket instead of the
// wider offset and length fields: 32 bits offset, 3 tag, 13 bucket, 16 length.
constexpr uint64_t kPackedOffsetLimit = uint64_t{1} << 32;
constexpr uint64_t kPackedLengthLimit = uint64_t{1} << 16;
static_assert(kBuckets < (1u << 13));

inline uint64_t Pack(uint64_t e, size_t bucket) {
  return (EntryOffset(e) << 32) | (uint64_t{EntryTag(e)} << 29) | (uint64_t{bucket} << 16) |
         (e & kLenMask);
}
inline uint64_t Unpack(uint64_t p) {
  return ((p >> 32) << kOffsetShift) | (((p >> 29) & 7) << kLenBits) | (p & 0xFFFF);
}
inline size_t PackedBucket(uint64_t p) {
  return (p >> 16) & 0x1FFF;
}

// Two halves each with its front part first (e[0..lowerFront) and
// e[half..upperFront)) get the fronts together in e[0..lowerFront +
// upperFront - half): the lower half's rest changes places with as many of
// the upper front's entries, from its end. The order within each part is not
// kept.
inline void JoinFronts(uint64_t* e, size_t lowerFront, size_t half, size_t upperFront) {
  const size_t exchanged = std::min(half - lowerFront, upperFront - half);
  std::swap_ranges(e + lowerFront, e + lowerFront + exchanged, e + upperFront - exchanged);
}

// The buckets of the fast lines: their counts, and whether the entries carry
// their bucket.
struct TBuckets {
  bool packed = false;
  std::vector<size_t> start;  // start[b + 1]: the count of bucket b
};

template <typename TRanker>
class TFastSorter {
 public:
  using TItem = typename TRanker::TItem;

  TFastSorter(const TListData& impl, const TRanker& ranker, const TLineTagger* tagger,
              TSortTicker& ticker)
      : impl_(impl), ranker_(ranker), tagger_(tagger), ticker_(ticker) {}

  // Puts the fast lines of e[0..n) (IsFastLine) in front, in any order, and
  // returns their count; in the same pass counts them per bucket into
  // buckets and, when buckets.packed, packs them. The others follow them.
  // Throws std::bad_alloc only before anything moves; ECancelled when the
  // watch says stop, leaving the entries a permutation of what they were.
  size_t Partition(uint64_t* e, size_t n, const TFastCollation& fastPath, TBuckets& buckets) const {
    bool packed = impl_.arena.size() < kPackedOffsetLimit;
    uint64_t longest = 0;
    for (size_t i = 0; i < n; ++i) longest = std::max(longest, e[i] & kLenMask);
    packed = packed && longest < kPackedLengthLimit;
    buckets.packed = packed;
    buckets.start.assign(kBuckets + 1, 0);
    // [from, i) holds fast entries, packed and counted; [j, to) slow ones.
    // In a simple collation a fast line is a printable ASCII one.
    const bool simple = fastPath.Simple();
    auto part = [this, e, packed, simple, &fastPath](size_t from, size_t to, size_t* counts) {
      size_t i = from, j = to;
      TTickCountdown tick(ticker_);
      while (i < j) {
        if (tick.Step()) break;
        const std::string_view v = impl_.View(e[i]);
        if (simple ? IsPrintableAscii(v) : fastPath.IsFastLine(v)) {
          const size_t b = ranker_.Bucket(v);
          ++counts[b + 1];
          if (packed) e[i] = Pack(e[i], b);
          ++i;
        } else {
          std::swap(e[i], e[--j]);
        }
      }
      return i;
    };
    // Large lists: two threads, one half each.
    std::vector<size_t> upperCounts;
    std::thread helper;
    size_t half = n, upperEnd = n;
    if (n >= 100000 && std::thread::hardware_concurrency() > 1) {
      try {
        upperCounts.assign(kBuckets + 1, 0);
        helper = std::thread([&part, &upperEnd, &upperCounts,
                              n](size_t from) { upperEnd = part(from, n, upperCounts.data()); },
                             n / 2);
        half = n / 2;
      } catch (...) {
        // one thread does it all
      }
    }
    const size_t lowerEnd = part(0, half, buckets.start.data());
    if (helper.joinable()) helper.join();
    if (ticker_.Stopped()) {
      // Stopped part of the way: the entries packed so far are unpacked.
      if (packed) {
        for (size_t i = 0; i < lowerEnd; ++i) e[i] = Unpack(e[i]);
        for (size_t i = half; i < upperEnd; ++i) e[i] = Unpack(e[i]);
      }
      throw ECancelled();
    }
    if (half == n) return lowerEnd;
    for (size_t b = 0; b <= kBuckets; ++b) buckets.start[b] += upperCounts[b];
    // The halves' fast lines together (the lower half's slow ones are few).
    JoinFronts(e, lowerEnd, half, upperEnd);
    return lowerEnd + (upperEnd - half);
  }

  // Sorts e[0..n) of fast lines as Partition left them, removes duplicates,
  // returns the new count. beforeDropping runs once the entries are grouped,
  // before any is dropped; if it throws, or the watch says stop before any
  // is dropped (ECancelled), the entries are left a permutation of what they
  // were before Partition.
  template <typename Hook>
  size_t Run(uint64_t* e, size_t n, TBuckets& buckets, Hook&& beforeDropping) {
    const bool packed = buckets.packed;
    std::vector<size_t>& start = buckets.start;
    if (n == 0) {
      beforeDropping();
      return 0;
    }
    for (size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    // Work space of every worker, taken before anything moves.
    const unsigned hw = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const unsigned workers = n >= 50000 ? hw : 1;
    // A bucket larger than the work space (lists of few distinct heads, such
    // as millions of empty lines) is sorted in place instead.
    const size_t cap = n / 8 + 65536;
    size_t largest = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      const size_t size = start[b + 1] - start[b];
      if (size <= cap) largest = std::max(largest, size);
    }
    // Each in a mapping of its own, on large pages from a few megabytes:
    // the sort of a large bucket reaches its items in random order.
    static_assert(std::is_trivially_copyable_v<TItem>);
    std::vector<std::unique_ptr<TMappedBuffer>> space;
    try {
      for (unsigned w = 0; w < workers; ++w) {
        space.push_back(std::make_unique<TMappedBuffer>());
        space.back()->Reserve(std::max<size_t>(largest, 1) * sizeof(TItem));
      }
    } catch (...) {
      if (packed) {
        for (size_t i = 0; i < n; ++i) e[i] = Unpack(e[i]);
      }
      throw;
    }
    std::vector<size_t> next(start.begin(), start.end() - 1);
    auto bucketOf = [this, packed](uint64_t v) { return packed ? PackedBucket(v) : Bucket(v); };
    // Puts the entries of buckets [from, to), all of which lie in their
    // range, in place: pass after pass over the buckets with entries still
    // out of place, each such entry is exchanged with the next free place of
    // its own bucket. The exchanges of one pass do not wait on one another,
    // so their memory accesses overlap (following one cycle of exchanges at
    // a time would wait on each).
    auto unpackAll = [&] {
      if (packed) {
        for (size_t i = 0; i < n; ++i) e[i] = Unpack(e[i]);
      }
    };
    // Every exchange puts one entry in its place.
    auto place = [&](size_t from, size_t to) {
      TTickCountdown tick(ticker_);
      for (bool misplaced = true; misplaced;) {
        misplaced = false;
        for (size_t b = from; b < to; ++b) {
          const size_t end = start[b + 1];
          for (size_t i = next[b]; i < end; ++i) {
            std::swap(e[i], e[next[bucketOf(e[i])]++]);
            if (tick.Step()) return;
          }
          misplaced = misplaced || next[b] < end;
        }
      }
    };
    // Large lists are placed by two threads: the entries of the lower buckets
    // (about half of them) are first brought into the lower part; then each
    // part is placed on its own.
    size_t middle = 1;
    while (middle < kBuckets && start[middle] < n / 2) ++middle;
    std::thread upper;
    if (n >= 100000 && middle < kBuckets && std::thread::hardware_concurrency() > 1) {
      // Each half puts its entries of the lower buckets first (without a
      // branch on which they are, the second half on a thread of its own);
      // then the two halves' lower entries are brought together.
      auto lowerFirst = [&](size_t from, size_t to) {
        size_t p = from;
        for (size_t i = from; i < to; ++i) {
          const uint64_t x = e[i];
          const bool lower = bucketOf(x) < middle;
          e[i] = e[p];
          e[p] = x;
          p += lower;
        }
        return p;
      };
      const size_t half = n / 2;
      size_t upperLower = half;
      std::thread helper;
      try {
        helper = std::thread([&] { upperLower = lowerFirst(half, n); });
      } catch (...) {
        upperLower = lowerFirst(half, n);
      }
      const size_t lowerLower = lowerFirst(0, half);
      if (helper.joinable()) helper.join();
      JoinFronts(e, lowerLower, half, upperLower);
      try {
        upper = std::thread(place, middle, kBuckets);
      } catch (...) {
        // placed below, on this thread
      }
    }
    if (upper.joinable()) {
      place(0, middle);
      upper.join();
    } else {
      place(0, kBuckets);
    }
    try {
      if (ticker_.Stopped()) throw ECancelled();
      beforeDropping();
    } catch (...) {
      unpackAll();
      throw;
    }
    // Sort each bucket; larger ones first so the workers finish together.
    std::vector<unsigned> order;
    for (size_t b = 0; b < kBuckets; ++b) {
      if (start[b + 1] > start[b]) order.push_back(static_cast<unsigned>(b));
    }
    std::sort(order.begin(), order.end(), [&](unsigned x, unsigned y) {
      return start[x + 1] - start[x] > start[y + 1] - start[y];
    });
    std::vector<size_t> kept(kBuckets, 0);
    std::vector<unsigned char> sorted(kBuckets, 0);
    std::atomic<size_t> cursor{0};
    auto work = [&](TMappedBuffer& buffer) {
      auto* items = reinterpret_cast<TItem*>(buffer.data());
      uint64_t unreported = 0;
      for (;;) {
        if (unreported >= TSortTicker::kTick || ticker_.Stopped()) {
          if (ticker_.Add(unreported * TSortTicker::kSortUnits)) break;
          unreported = 0;
        }
        const size_t k = cursor.fetch_add(1);
        if (k >= order.size()) break;
        const unsigned b = order[k];
        const size_t size = start[b + 1] - start[b];
        kept[b] = SortBucket(e + start[b], size, b, packed, items, largest);
        sorted[b] = 1;
        unreported += size;
      }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t) {
      try {
        threads.emplace_back([&work, &space, t] { work(*space[t]); });
      } catch (...) {
        break;  // fewer workers
      }
    }
    work(*space[0]);
    for (auto& t : threads) t.join();
    if (ticker_.Stopped()) {
      // The buckets sorted hold their kept entries first, the others are as
      // placed: every entry is still there.
      for (size_t b = 0; b < kBuckets; ++b) {
        if (sorted[b] || !packed) continue;
        for (size_t i = start[b]; i < start[b + 1]; ++i) e[i] = Unpack(e[i]);
      }
      throw ECancelled();
    }
    // Close the gaps the duplicates left.
    size_t out = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      if (kept[b] == 0) continue;
      if (out != start[b]) std::memmove(e + out, e + start[b], kept[b] * sizeof(uint64_t));
      out += kept[b];
    }
    return out;
  }

 private:
  size_t Bucket(uint64_t entry) const { return ranker_.Bucket(impl_.View(entry)); }
  int TailCompare(std::string_view a, std::string_view b, uint64_t key3) const {
    return ranker_.TailCompare(a, b, key3);
  }

  // Whether two lines of equal key words in bucket are the same line.
  bool SameLine(const TItem& x, const TItem& y, size_t bucket, bool shortEnd) const {
    const int c = ranker_.IgnoredOrder(x, y, bucket);
    if (c != TFastCollation::kUnknown) return c == 0;
    const uint64_t lx = x.entry & kLenMask, ly = y.entry & kLenMask;
    if (shortEnd && lx <= kTailStart && ly <= kTailStart) return lx == ly;
    return TailCompare(impl_.View(x.entry), impl_.View(y.entry), x.key3) == 0;
  }

  // Order of two lines with equal key words (the last being key3): by the
  // rest, then by offset.
  [[gnu::noinline]] bool TailLess(uint64_t x, uint64_t y, uint64_t key3) const {
    const int c = TailCompare(impl_.View(x), impl_.View(y), key3);
    if (c != 0) return c < 0;
    return EntryOffset(x) < EntryOffset(y);
  }

  // Sorts one bucket, keeps the first of each run of equal lines at the
  // front, puts the dropped entries behind them; returns the kept count.
  // Entries come in packed or plain and leave plain. items holds room for
  // capacity items; a larger bucket is sorted without them.
  size_t SortBucket(uint64_t* e, size_t n, size_t bucket, bool packed, TItem* items,
                    size_t capacity) const {
    if (n > capacity) return SortBucketInPlace(e, n, packed);
    if (n == 1) {
      if (packed) e[0] = Unpack(e[0]);
      if (tagger_) tagger_->Tag(impl_, e, 1);
      return 1;
    }
    constexpr size_t kAhead = 16;
    const char* arena = impl_.arena.data();
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) {
        const uint64_t ahead = packed ? Unpack(e[i + kAhead]) : e[i + kAhead];
        // Both ends: a line may straddle two cache lines.
        __builtin_prefetch(arena + EntryOffset(ahead));
        const uint64_t last = std::min<uint64_t>(ahead & kLenMask, 64);
        __builtin_prefetch(arena + EntryOffset(ahead) + (last > 0 ? last - 1 : 0));
      }
      const uint64_t entry = packed ? Unpack(e[i]) : e[i];
      items[i].entry = entry;
      ranker_.Keys(impl_.View(entry), items[i]);
    }
    // Kept small so the sort inlines it; lines equal in both key words are rare.
    const bool shortEnd = ranker_.ShortLinesEndInKeys();
    auto less = [this, shortEnd, bucket](const TItem& x, const TItem& y) {
      if (x.key1 != y.key1) return x.key1 < y.key1;
      if (x.key2 != y.key2) return x.key2 < y.key2;
      if (x.key3 != y.key3) return x.key3 < y.key3;
      // Lines that end within the key words have nothing more to compare
      // (the length field of a long line exceeds kTailStart).
      const uint64_t lx = x.entry & kLenMask, ly = y.entry & kLenMask;
      if (shortEnd && lx <= kTailStart && ly <= kTailStart) {
        if (lx != ly) return lx < ly;
        return EntryOffset(x.entry) < EntryOffset(y.entry);
      }
      if (const int c = ranker_.IgnoredOrder(x, y, bucket); c != TFastCollation::kUnknown) {
        if (c != 0) return c < 0;
        return EntryOffset(x.entry) < EntryOffset(y.entry);
      }
      return TailLess(x.entry, y.entry, x.key3);
    };
    // Partitioned without branching on the comparisons, whose outcome no
    // processor can guess: a fifth less time than std::sort here.
    boost::sort::pdqsort_branchless(items, items + n, less);
    size_t kept = 0, dropped = n;
    for (size_t i = 0; i < n; ++i) {
      const bool duplicate =
          i > 0 && items[i].key1 == items[i - 1].key1 && items[i].key2 == items[i - 1].key2 &&
          items[i].key3 == items[i - 1].key3 && SameLine(items[i], items[i - 1], bucket, shortEnd);
      if (duplicate) {
        e[--dropped] = items[i].entry;
      } else {
        e[kept++] = items[i].entry;
      }
    }
    // The kept lines were just read, so their tags are cheap to decide now.
    if (tagger_) tagger_->Tag(impl_, e, kept);
    return kept;
  }

  // SortBucket without work space: the keys are taken at every comparison.
  size_t SortBucketInPlace(uint64_t* e, size_t n, bool packed) const {
    if (packed) {
      for (size_t i = 0; i < n; ++i) e[i] = Unpack(e[i]);
    }
    // Most often every line of such a bucket is the same (empty lines): the
    // first of them in list order is kept.
    size_t first = 0;
    const std::string_view v0 = impl_.View(e[0]);
    bool same = true;
    for (size_t i = 1; i < n && same; ++i) {
      const std::string_view v = impl_.View(e[i]);
      same = FoldedEqual(v0, v);
      if (EntryOffset(e[i]) < EntryOffset(e[first])) first = i;
    }
    if (same) {
      std::swap(e[0], e[first]);
      if (tagger_) tagger_->Tag(impl_, e, 1);
      return 1;
    }
    auto order = [this](uint64_t x, uint64_t y) {
      const std::string_view vx = impl_.View(x), vy = impl_.View(y);
      TItem ix{}, iy{};
      ranker_.Keys(vx, ix);
      ranker_.Keys(vy, iy);
      if (ix.key1 != iy.key1) return ix.key1 < iy.key1 ? -1 : 1;
      if (ix.key2 != iy.key2) return ix.key2 < iy.key2 ? -1 : 1;
      if (ix.key3 != iy.key3) return ix.key3 < iy.key3 ? -1 : 1;
      return TailCompare(vx, vy, ix.key3);
    };
    std::sort(e, e + n, [&order](uint64_t x, uint64_t y) {
      const int c = order(x, y);
      if (c != 0) return c < 0;
      return EntryOffset(x) < EntryOffset(y);
    });
    // Kept entries are swapped to the front, so the bucket stays a
    // permutation of what it was.
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      if (kept > 0 && order(e[kept - 1], e[i]) == 0) continue;
      std::swap(e[kept++], e[i]);
    }
    if (tagger_) tagger_->Tag(impl_, e, kept);
    return kept;
  }

  const TListData& impl_;
  const TRanker& ranker_;
  const TLineTagger* tagger_;
  TSortTicker& ticker_;
};

// Sort by collation, ties by offset, then drop all but the first of equal runs.
// Up to two million lines are sorted by their collation keys aside, and the
// ticker may stop that (ECancelled, e as it was); more are sorted in place
// to the end.
size_t CollationSortUnique(const TListData& impl, uint64_t* e, size_t n, TSortTicker& ticker) {
  if (n > 1 && n <= 2000000) {
    // Collation keys: one ICU call per line instead of one per comparison,
    // kept in one block so the memory goes back in one piece.
    struct TKeyed {
      uint64_t at;
      uint64_t size;
      uint64_t entry;
    };
    std::string keys;
    std::vector<TKeyed> keyed(n);
    TTickCountdown keying(ticker, TSortTicker::kSortUnits);
    for (size_t i = 0; i < n; ++i) {
      if (keying.Step()) throw ECancelled();
      const std::string k = CollationKey(impl.View(e[i]), impl.caseSensitive);
      keyed[i] = TKeyed{keys.size(), k.size(), e[i]};
      keys += k;
    }
    auto key = [&keys](const TKeyed& x) { return std::string_view(keys).substr(x.at, x.size); };
    // keyed is the sort's own: a stop may leave it in any state.
    TTickCountdown comparing(ticker, 0);
    std::sort(keyed.begin(), keyed.end(), [&](const TKeyed& x, const TKeyed& y) {
      if (comparing.Step()) throw ECancelled();
      const int c = key(x).compare(key(y));
      if (c != 0) return c < 0;
      return EntryOffset(x.entry) < EntryOffset(y.entry);
    });
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0 && key(keyed[i]) == key(keyed[i - 1])) continue;
      e[out++] = keyed[i].entry;
    }
    return out;
  }
  std::sort(e, e + n, [&impl](uint64_t x, uint64_t y) {
    const int c = impl.Compare(impl.View(x), impl.View(y));
    if (c != 0) return c < 0;
    return EntryOffset(x) < EntryOffset(y);
  });
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (out > 0 && impl.Equal(impl.View(e[out - 1]), impl.View(e[i]))) continue;
    e[out++] = e[i];
  }
  return out;
}

// The order of a fast line x and a line v settled by their ranks, where
// they first differ within v's first ranked bytes (RankedPrefix); 0 when it
// is not settled there.
inline int RankedOrder(const unsigned char* ranks, std::string_view x, std::string_view v,
                       size_t ranked) {
  const size_t n = std::min(x.size(), ranked);
  for (size_t i = 0; i < n; ++i) {
    const unsigned rx = ranks[static_cast<unsigned char>(x[i])];
    const unsigned rv = ranks[static_cast<unsigned char>(v[i])];
    if (rx != rv) return rx < rv ? -1 : 1;
  }
  return 0;
}

// compare(x, v, ranked) for PlaceSorted: RankedOrder where it settles the
// order (with ranks, a simple collation's), else full(x, v).
template <typename TFull>
auto RankedFirst(const unsigned char* ranks, TFull full) {
  return [ranks, full](std::string_view x, std::string_view v, size_t ranked) {
    if (ranks) {
      if (const int c = RankedOrder(ranks, x, v, ranked)) return c;
    }
    return full(x, v);
  };
}

// Finds for each sorted line lines[a..b) the number of sorted entries in
// e[0..n) before it, knowing the answers lie in [lo, hi): the middle line is
// searched first and splits the range for the others, so the searches share
// their first steps. compare(x, v, ranked) is Compare with v's RankedPrefix.
template <typename TCompare>
void PlaceSorted(const TListData& impl, const TFastCollation* fast, const TCompare& compare,
                 const uint64_t* e, size_t lo, size_t hi, const uint64_t* lines, size_t a, size_t b,
                 size_t* pos) {
  while (a < b) {
    const size_t m = a + (b - a) / 2;
    const std::string_view v = impl.View(lines[m]);
    const size_t ranked = fast ? fast->RankedPrefix(v) : 0;
    const size_t p = static_cast<size_t>(
        std::partition_point(e + lo, e + hi,
                             [&](uint64_t x) { return compare(impl.View(x), v, ranked) < 0; }) -
        e);
    pos[m] = p;
    PlaceSorted(impl, fast, compare, e, lo, p, lines, a, m, pos);
    lo = p;
    a = m + 1;
  }
}

// PlaceSorted for case-insensitive lists of fast lines e[0..n) and lines off
// the fast path, the upper half of the lines on a second thread with its own
// copy of the collator. Most comparisons are settled by ranks.
void PlaceSortedInParallel(const TListData& impl, const uint64_t* e, size_t n,
                           const uint64_t* lines, size_t count, size_t* pos) {
  const TFastCollation* fast = FastCollation();
  const unsigned char* ranks = fast && fast->Simple() ? fast->Ranks() : nullptr;
  const auto compare =
      RankedFirst(ranks, [](std::string_view x, std::string_view y) { return Compare(x, y); });
  if (count < 2000 || std::thread::hardware_concurrency() < 2) {
    PlaceSorted(impl, fast, compare, e, 0, n, lines, 0, count, pos);
    return;
  }
  const size_t m = count / 2;
  PlaceSorted(impl, fast, compare, e, 0, n, lines, m, m + 1, pos);
  std::exception_ptr failure;
  std::thread helper;
  try {
    helper = std::thread([&, m] {
      try {
        const TCollationCopy copy;
        const auto copyCompare = RankedFirst(
            ranks, [&copy](std::string_view x, std::string_view y) { return copy.Compare(x, y); });
        PlaceSorted(impl, fast, copyCompare, e, pos[m], n, lines, m + 1, count, pos);
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (...) {
    PlaceSorted(impl, fast, compare, e, pos[m], n, lines, m + 1, count, pos);
  }
  PlaceSorted(impl, fast, compare, e, 0, pos[m], lines, 0, m, pos);
  if (helper.joinable()) helper.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

namespace {

template <typename TRanker>
size_t SortWithFastPath(const TListData& impl, uint64_t* e, size_t n, const TLineTagger* tagger,
                        TSortTicker& ticker, const TFastCollation& fastPath,
                        const TRanker& ranker) {
  TFastSorter<TRanker> sorter(impl, ranker, tagger, ticker);
  TBuckets buckets;
  // Fast lines in front; the others follow them.
  const size_t fast = sorter.Partition(e, n, fastPath, buckets);
  auto stopIfAsked = [&ticker] {
    if (ticker.Add(0)) throw ECancelled();
  };
  if (fast == n) return sorter.Run(e, fast, buckets, stopIfAsked);
  // The slow part is sorted aside; e[fast..n) keeps its entries until then,
  // so a failure leaves a permutation of the entries.
  std::vector<uint64_t> slow;
  try {
    slow.assign(e + fast, e + n);
  } catch (...) {
    if (buckets.packed) {
      for (size_t i = 0; i < fast; ++i) e[i] = Unpack(e[i]);
    }
    throw;
  }
  // The slow part is sorted (and its kept lines tagged) on a thread of its
  // own (the only one using the collator meanwhile) while the fast part is
  // grouped.
  size_t slowKept = 0;
  std::exception_ptr slowFailure;
  auto sortSlow = [&] {
    try {
      slowKept = CollationSortUnique(impl, slow.data(), slow.size(), ticker);
      if (tagger) tagger->Tag(impl, slow.data(), slowKept);
    } catch (...) {
      slowFailure = std::current_exception();
    }
  };
  struct TJoiner {
    std::thread t;
    ~TJoiner() {
      if (t.joinable()) t.join();
    }
  } slowThread;
  if (slow.size() >= 2000) {
    try {
      slowThread.t = std::thread(sortSlow);
    } catch (...) {
      // sorted below, on this thread
    }
  }
  if (!slowThread.t.joinable()) sortSlow();
  const size_t fastKept = sorter.Run(e, fast, buckets, [&] {
    if (slowThread.t.joinable()) slowThread.t.join();
    if (slowFailure) std::rethrow_exception(slowFailure);
    stopIfAsked();
  });
  slow.resize(slowKept);
  // No fast line equals a slow one: place each slow line by binary search.
  std::vector<size_t> pos(slowKept);
  PlaceSortedInParallel(impl, e, fastKept, slow.data(), slowKept, pos.data());
  size_t w = fastKept + slowKept, i = fastKept;
  for (size_t k = slowKept; k-- > 0;) {
    while (i > pos[k]) e[--w] = e[--i];
    e[--w] = slow[k];
  }
  return fastKept + slowKept;
}

}  // namespace

size_t SortUniqueEntries(const TListData& impl, uint64_t* e, size_t n, const TLineTagger* tagger,
                         const TSortWatch* watch) {
  const TFastCollation* fast = impl.caseSensitive ? nullptr : FastCollation();
  if (!fast) {
    TSortTicker ticker(watch, n * TSortTicker::kSortUnits);
    const size_t kept = CollationSortUnique(impl, e, n, ticker);
    if (tagger) tagger->Tag(impl, e, kept);
    return kept;
  }
  // Partitioning, placing, sorting the buckets.
  TSortTicker ticker(watch, n * (2 + TSortTicker::kSortUnits));
  if (fast->Simple()) {
    return SortWithFastPath(impl, e, n, tagger, ticker, *fast,
                            TByteRanker(fast->Ranks(), fast->PairRanks()));
  }
  if (fast->TiesByBytes()) {
    return SortWithFastPath(impl, e, n, tagger, ticker, *fast, TElementRanker<true>(*fast));
  }
  return SortWithFastPath(impl, e, n, tagger, ticker, *fast, TElementRanker<false>(*fast));
}

}  // namespace ql
