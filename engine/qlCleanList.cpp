// Clean List: the five stages over the Email List.
//
// Every line's fate is a pure function of the line itself, so instead of
// line-by-line deletes one pass (on all cores, over the lines in storage
// order) tags every line with the first of stages 2 to 5 that would remove
// it; stage 1 then sorts the list in place and drops duplicates (the first
// occurrence survives, with its tag), and each later stage removes its tagged
// lines in one sweep inside its own update bracket. The list seen at every
// notification, and the order of notifications and progress steps, are those
// of the stage-by-stage walk.
#include "qlCleanList.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "qlAddressListImpl.h"
#include "qlCollation.h"
#include "qlEmailUtils.h"
#include "qlErrors.h"
#include "qlIntlAddress.h"

namespace ql {
namespace {

constexpr unsigned char kKeep = 0;

void Advance(TProgress& progress) {
  progress.SetPartsComplete(progress.PartsComplete() + 1);
  progress.RepaintNow();
}

// Between stages: a cancel stops the run there (the list holds the result of
// the stages done so far).
void StopIfCancelled(const TProgress& progress) {
  if (progress.Cancelled()) throw ECancelled();
}

// A set of fragments searched as substrings. A bit set over pairs of bytes
// (a fragment's first two bytes, or a one-byte fragment followed by anything)
// rules out most positions with one lookup; a pair is indexed as the two
// bytes read as one little-endian 16-bit number. A bit per pair: the set
// (8 KB) stays in the nearest cache.
class TFragmentSet final {
 public:
  explicit TFragmentSet(const TAddressList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      const std::string_view f = list.Get(i);
      if (f.empty()) continue;  // an empty fragment occurs nowhere
      fragments_.emplace_back(f);
    }
    for (const std::string& f : fragments_) {
      const auto c0 = static_cast<unsigned char>(f[0]);
      if (f.size() == 1) {
        for (unsigned c1 = 0; c1 < 256; ++c1) Mark(c0, c1);
        oneByte_[c0] = true;
      } else {
        Mark(c0, static_cast<unsigned char>(f[1]));
      }
      byFirst_[c0].push_back(f);
    }
  }
  bool Empty() const { return fragments_.empty(); }
  bool OccursIn(std::string_view text) const { return OccursFrom(text, text.size()); }
  // True when a fragment occurs in text at a position below starts.
  bool OccursFrom(std::string_view text, size_t starts) const {
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (n == 0) return false;
    // Every position but the last has a pair.
    const size_t paired = std::min(n - 1, starts);
    for (size_t p = 0; p < paired; ++p) {
      uint16_t pair;
      std::memcpy(&pair, t + p, 2);
      if (((pairs_[pair >> 6] >> (pair & 63)) & 1) == 0) continue;
      if (MatchesAt(t, n, p)) return true;
    }
    return starts >= n && oneByte_[t[n - 1]];
  }

 private:
  bool MatchesAt(const unsigned char* t, size_t n, size_t p) const {
    for (const std::string_view f : byFirst_[t[p]]) {
      if (f.size() <= n - p && std::memcmp(t + p, f.data(), f.size()) == 0) return true;
    }
    return false;
  }
  void Mark(unsigned char first, unsigned char second) {
    const unsigned char bytes[2] = {first, second};
    uint16_t pair;
    std::memcpy(&pair, bytes, 2);
    pairs_[pair >> 6] |= uint64_t{1} << (pair & 63);
  }
  std::vector<std::string> fragments_;
  std::array<uint64_t, 1024> pairs_{};
  std::array<bool, 256> oneByte_{};  // the one-byte fragments
  std::array<std::vector<std::string_view>, 256> byFirst_;
};

// Membership in the Remove List: an equal line held, as Find would report.
// Find on a sorted case-insensitive list reports found exactly when a line
// equal after ASCII case folding is held, so such lists are looked up in an
// open-addressing table of folded hashes; any other list is searched by Find.
class TRemoveSet final {
 public:
  explicit TRemoveSet(const TAddressList& list)
      : list_(list), d_(TAddressListAccess::Of(list)), empty_(list.Count() == 0) {
    hashed_ = list.Sorted() && !list.CaseSensitive();
    if (!hashed_) return;
    d_.Compact();
    const size_t m = d_.entries.size();
    size_t size = 16;
    while (size < 2 * m) size <<= 1;
    mask_ = size - 1;
    slots_.assign(size, 0);
    for (size_t i = 0; i < m; ++i) {
      const uint64_t h = FoldedHash(d_.View(d_.entries[i]));
      size_t pos = h & mask_;
      while (slots_[pos] != 0) pos = (pos + 1) & mask_;
      slots_[pos] = (h & ~uint64_t{0xFFFFFFFF}) | (i + 1);
    }
  }
  bool Empty() const { return empty_; }
  // Starts loading the table slot that Holds(line, hash) will read.
  uint64_t Prefetch(std::string_view line) const {
    const uint64_t h = FoldedHash(line);
    __builtin_prefetch(&slots_[h & mask_]);
    return h;
  }
  bool Holds(std::string_view line, uint64_t h) const {
    if (!hashed_) {
      int index = 0;
      return list_.Find(line, index);
    }
    const uint64_t high = h & ~uint64_t{0xFFFFFFFF};
    for (size_t pos = h & mask_;; pos = (pos + 1) & mask_) {
      const uint64_t slot = slots_[pos];
      if (slot == 0) return false;
      if ((slot & ~uint64_t{0xFFFFFFFF}) != high) continue;
      const size_t i = static_cast<size_t>(slot & 0xFFFFFFFF) - 1;
      if (FoldedEqual(d_.View(d_.entries[i]), line)) return true;
    }
  }
  bool Parallel() const { return hashed_; }

 private:
  const TAddressList& list_;
  const TListData& d_;
  const bool empty_;
  bool hashed_ = false;
  size_t mask_ = 0;
  std::vector<uint64_t> slots_;
};

// The domain and text filters' verdicts on domain parts, remembered per
// thread (lists hold few distinct domains, so most lines find theirs here),
// for the judge that owns them.
struct TDomainVerdicts {
  static constexpr size_t kSlots = 4096;
  static constexpr size_t kMaxLength = 32;
  struct TSlot {
    uint64_t owner = 0;  // 0: empty
    uint64_t words[kMaxLength / 8] = {};
    unsigned char length = 0;
    unsigned char verdict = 0;
  };
  std::array<TSlot, kSlots> slots;
};

// This thread's verdicts; nullptr when there is no memory for them (fates
// are decided on the sort's threads, where nothing may throw).
TDomainVerdicts* ThreadVerdicts() {
  thread_local std::unique_ptr<TDomainVerdicts> verdicts;
  thread_local bool tried = false;
  if (!verdicts && !tried) {
    tried = true;
    verdicts.reset(new (std::nothrow) TDomainVerdicts());
  }
  return verdicts.get();
}

// The domain part's bytes (at most 32, from line[from] to the end) as four
// words, zero-padded. Each word is loaded whole: a word read back from bytes
// just copied one by one would wait for them.
inline void DomainWords(std::string_view line, size_t from, uint64_t (&words)[4]) {
  const size_t n = line.size() - from;
  const char* p = line.data() + from;
  size_t k = 0;
  for (; (k + 1) * 8 <= n; ++k) std::memcpy(&words[k], p + 8 * k, 8);
  for (size_t j = k; j < 4; ++j) words[j] = 0;
  const size_t rest = n - 8 * k;
  if (rest == 0) return;
  uint64_t w = 0;
  if (std::endian::native == std::endian::little && line.size() >= 8) {
    // The line's last eight bytes, shifted down to the rest.
    std::memcpy(&w, line.data() + line.size() - 8, 8);
    w >>= 8 * (8 - rest);
  } else {
    std::memcpy(&w, p + 8 * k, rest);
  }
  words[k] = w;
}

// What deciding a line's fate needs besides the line, taken a few lines
// ahead so that the tables it points into have arrived by then.
struct TFateKey {
  size_t at = std::string_view::npos;      // the '@' of a well-formed address
  uint64_t removeHash = 0;                 // the line's FoldedHash, for a hashed Remove List
  uint64_t domainWords[4] = {};            // the domain part, when it is remembered
  TDomainVerdicts::TSlot* slot = nullptr;  // where its verdict is remembered
};

// Decides each line's fate: the first stage (2..5) that removes it, or kKeep.
class TFateJudge final {
 public:
  TFateJudge(const TFragmentSet& domains, const TFragmentSet& texts, const TRemoveSet& removes,
             bool international)
      : domains_(domains),
        texts_(texts),
        removes_(removes),
        id_(NextId()),
        filtered_(!domains.Empty() || !texts.Empty()),
        hashedRemoves_(removes.Parallel() && !removes.Empty()),
        international_(international) {}

  // Takes what Fate will need of line and starts fetching it; on the thread
  // that calls Fate.
  void Prepare(std::string_view line, TFateKey& key) const {
    key.at = international_ ? EmailSeparator(line, true) : ValidEmailSeparator(line);
    key.slot = nullptr;
    if (key.at != std::string_view::npos && filtered_ &&
        line.size() - key.at - 1 <= TDomainVerdicts::kMaxLength) {
      if (TDomainVerdicts* verdicts = ThreadVerdicts()) {
        DomainWords(line, key.at + 1, key.domainWords);
        uint64_t h = 0x243F6A8885A308D3ULL ^ (line.size() - key.at - 1);
        for (const uint64_t w : key.domainWords) h = HashMix(h, w);
        key.slot = &verdicts->slots[HashMix(h, id_) % TDomainVerdicts::kSlots];
        __builtin_prefetch(key.slot);
      }
    }
    if (hashedRemoves_) key.removeHash = removes_.Prefetch(line);
  }

  // key: what Prepare took of line.
  unsigned char Fate(std::string_view line, const TFateKey& key) const {
    if (key.at == std::string_view::npos) return 2;
    if (filtered_) {
      const unsigned verdict = DomainVerdict(line.substr(key.at + 1), key);
      if (verdict & kDomainHit) return 3;
      // A text entry within the domain part, or starting before it.
      if ((verdict & kTextHit) || texts_.OccursFrom(line, key.at + 1)) return 4;
    }
    if (!removes_.Empty() && removes_.Holds(line, key.removeHash)) return 5;
    return kKeep;
  }

 private:
  static constexpr unsigned kDomainHit = 1, kTextHit = 2;
  static uint64_t NextId() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }
  unsigned Verdict(std::string_view domain) const {
    return (domains_.OccursIn(domain) ? kDomainHit : 0u) |
           (texts_.OccursIn(domain) ? kTextHit : 0u);
  }
  unsigned DomainVerdict(std::string_view domain, const TFateKey& key) const {
    TDomainVerdicts::TSlot* slot = key.slot;
    if (!slot) return Verdict(domain);
    if (slot->owner == id_ && slot->length == domain.size() &&
        std::memcmp(slot->words, key.domainWords, sizeof key.domainWords) == 0) {
      return slot->verdict;
    }
    const unsigned verdict = Verdict(domain);
    slot->owner = id_;
    std::memcpy(slot->words, key.domainWords, sizeof key.domainWords);
    slot->length = static_cast<unsigned char>(domain.size());
    slot->verdict = static_cast<unsigned char>(verdict);
    return verdict;
  }

  const TFragmentSet& domains_;
  const TFragmentSet& texts_;
  const TRemoveSet& removes_;
  const uint64_t id_;
  const bool filtered_;
  const bool hashedRemoves_;
  const bool international_;
};

// Tags e[0..n) (lines of d) with their fates, each prepared kAhead lines
// ahead. With fetchLines (lines scattered over the arena) each line is also
// fetched kFar lines ahead.
void TagLines(const TListData& d, const TFateJudge& judge, uint64_t* e, size_t n, bool fetchLines) {
  constexpr size_t kAhead = 8;
  constexpr size_t kFar = 24;
  const char* arena = d.arena.data();
  // A line and the cache line after its start: it may straddle two.
  auto fetch = [arena](uint64_t entry) {
    const char* line = arena + EntryOffset(entry);
    __builtin_prefetch(line);
    __builtin_prefetch(line + 63);
  };
  if (fetchLines) {
    for (size_t i = 0; i < std::min(n, kFar); ++i) fetch(e[i]);
  }
  TFateKey ring[kAhead];
  for (size_t i = 0; i < std::min(n, kAhead); ++i) judge.Prepare(d.View(e[i]), ring[i]);
  for (size_t i = 0; i < n; ++i) {
    if (fetchLines && i + kFar < n) fetch(e[i + kFar]);
    TFateKey& key = ring[i % kAhead];
    e[i] = WithTag(e[i], judge.Fate(d.View(e[i]), key));
    if (i + kAhead < n) judge.Prepare(d.View(e[i + kAhead]), key);
  }
}

// Removes the lines tagged with stage, keeping the others in order; the
// last stage also clears the tags of the survivors.
void Sweep(TListData& d, unsigned stage, bool last) {
  d.Compact();
  uint64_t* e = d.entries.data();
  const size_t n = d.entries.size();
  // Without a branch on which lines go: they come in no order a processor
  // could guess.
  size_t out = 0;
  uint64_t removedBytes = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t x = e[i];
    const bool removed = EntryTag(x) == stage;
    const uint64_t len = x & kLenMask;
    if (len == kLenMask) [[unlikely]] {
      if (removed) removedBytes += d.Length(x) - len;  // a long line
    }
    removedBytes += removed ? len : 0;
    e[out] = last ? WithTag(x, 0) : x;
    out += !removed;
  }
  d.liveBytes -= removedBytes;
  d.entries.resize(out);
}

// Tags every line with its fate, on up to two threads, moving the bar within
// the stage up to upTo thousandths.
void TagFates(TListData& d, const TFateJudge& judge, const TRemoveSet& removes, TProgress& progress,
              int upTo) {
  const size_t n = d.entries.size();
  uint64_t* e = d.entries.data();
  auto decide = [&](size_t from, size_t to, std::exception_ptr& failure) {
    try {
      TagLines(d, judge, e + from, to - from, false);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  // Chunks handed out one by one, so a thread slowed by other work on the
  // machine does not hold up the rest.
  constexpr size_t kChunk = 65536;
  std::atomic<size_t> cursor{0};
  std::atomic<bool> stopped{false};
  auto worker = [&](std::exception_ptr& failure) {
    for (;;) {
      if (progress.Cancelled()) {
        stopped = true;
        break;
      }
      const size_t from = cursor.fetch_add(kChunk);
      if (from >= n || failure) break;
      decide(from, std::min(n, from + kChunk), failure);
      progress.SetPartProgress(static_cast<int>(std::min(n, from + kChunk) * upTo / n));
    }
  };
  std::exception_ptr failures[2];
  std::thread helper;
  if (n >= 2 * kChunk && removes.Parallel() && std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread(worker, std::ref(failures[1]));
    } catch (...) {
      // one thread does it all
    }
  }
  worker(failures[0]);
  if (helper.joinable()) helper.join();
  for (auto& f : failures) {
    if (f) std::rethrow_exception(f);
  }
  if (stopped) throw ECancelled();
}

// Tags the lines kept by the sort with their fates (from the sort's threads;
// only with a Remove List that is hashed or empty, so no Find runs there).
class TFateTagger final : public TLineTagger {
 public:
  explicit TFateTagger(const TFateJudge& judge) : judge_(judge) {}
  void Tag(const TListData& d, uint64_t* e, size_t n) const override {
    TagLines(d, judge_, e, n, true);
  }

 private:
  const TFateJudge& judge_;
};

// The sort's watch in stage 1: it stops when a cancel is asked for, and
// moves the bar within the stage from `from` to 1000 thousandths.
class TSortProgress final : public TSortWatch {
 public:
  TSortProgress(TProgress& progress, int from) : progress_(progress), from_(from) {}
  bool Stop() const override { return progress_.Cancelled(); }
  void Reached(uint64_t done, uint64_t total) const override {
    if (total == 0) return;
    progress_.SetPartProgress(from_ +
                              static_cast<int>(done * static_cast<uint64_t>(1000 - from_) / total));
  }

 private:
  TProgress& progress_;
  const int from_;
};

}  // namespace

bool ContainsFragment(std::string_view text, std::string_view fragment) {
  if (fragment.empty() || text.empty()) return false;
  return text.find(fragment) != std::string_view::npos;
}

namespace {

// The five stages; the caller shows the bar.
void CleanStages(TAddressList& emails, const TAddressList& domainFilter,
                 const TAddressList& textFilter, const TAddressList& removeList,
                 TProgress& progress, const TCleanOptions& options) {
  TListData& d = TAddressListAccess::Of(emails);
  StopIfCancelled(progress);

  // Stage 1: sort, keeping the first of equal lines (the list's own letter
  // case setting does not matter: the de-duplicating order ignores case).
  {
    TUpdateGuard bracket(emails);
    const TFragmentSet domains(domainFilter);
    const TFragmentSet texts(textFilter);
    const TRemoveSet removes(removeList);
    // Fates are pure, so the sort may decide them for the lines it keeps,
    // sparing the duplicates; a Remove List searched by Find is consulted
    // on one thread, before the sort.
    const bool decideWhileSorting = removes.Parallel() || removes.Empty();
    const TFateJudge judge(domains, texts, removes, options.keepInternational);
    const TFateTagger tagger(judge);
    // A fate pass of its own (Find on every line) takes about half the stage.
    const int fatesShare = decideWhileSorting ? 0 : 500;
    const TSortProgress watch(progress, fatesShare);
    const bool caseSensitive = d.caseSensitive;
    try {
      if (!decideWhileSorting) TagFates(d, judge, removes, progress, fatesShare);
      d.caseSensitive = false;
      d.SortUnique(decideWhileSorting ? &tagger : nullptr, &watch);
    } catch (...) {
      // Stopped or failed inside the stage: the lines as they were, untagged
      // (in another order when the sort had begun).
      d.caseSensitive = caseSensitive;
      for (uint64_t& e : d.entries) e = WithTag(e, 0);
      throw;
    }
    d.caseSensitive = caseSensitive;
  }
  Advance(progress);

  for (unsigned stage = 2; stage <= 5; ++stage) {
    StopIfCancelled(progress);
    TUpdateGuard bracket(emails);
    Sweep(d, stage, stage == 5);
    Advance(progress);
  }
}

}  // namespace

void CleanList(TAddressList& emails, const TAddressList& domainFilter,
               const TAddressList& textFilter, const TAddressList& removeList, TProgress& progress,
               const TCleanOptions& options) {
  const TProgressShown bar(progress, 5);
  CleanStages(emails, domainFilter, textFilter, removeList, progress, options);
}

TListChange CleanListRecorded(TAddressList& emails, const TAddressList& domainFilter,
                              const TAddressList& textFilter, const TAddressList& removeList,
                              TProgress& progress, const TCleanOptions& options) {
  // Clean List only sorts and removes: the change is a reordering. The bar
  // shows (full once the stages are done) until the change is worked out,
  // and a cancel meanwhile is still heard.
  const TProgressShown bar(progress, 5);
  return RecordReorder(
      emails, [&] { CleanStages(emails, domainFilter, textFilter, removeList, progress, options); },
      &progress);
}

}  // namespace ql
