// Domain statistics: one pass over the lines with an open-addressing hash
// table keyed by the domain with ASCII letter case folded.
#include "qlDomainStats.h"

#include "qlAsciiFold.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace ql {
namespace {

// Lists from this many lines on are counted by two threads.
constexpr int kThreadedLines = 200000;

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

struct TDomainCounter::Impl {
  // A slot holds a domain's hash and its index + 1 (0: empty), so a probe
  // touches the domain's text only when the hashes match.
  struct TSlot {
    uint64_t hash = 0;
    uint64_t index = 0;
  };
  std::vector<TDomainCount> domains;  // in the order first met
  std::vector<TSlot> slots;
  size_t mask = 0;
  uint64_t withoutAt = 0;
  uint64_t lines = 0;

  Impl() { Rehash(1024); }

  void Rehash(size_t size) {
    std::vector<TSlot> old(size);
    old.swap(slots);
    mask = size - 1;
    for (const TSlot& slot : old) {
      if (slot.index == 0) continue;
      size_t s = slot.hash & mask;
      while (slots[s].index != 0) s = (s + 1) & mask;
      slots[s] = slot;
    }
  }

  void Count(std::string_view domain) { Count(domain, FoldedHash(domain), 1); }

  // Counts the lines [from, to) of list. Lines go in batches: the hashes of a
  // batch are computed and their slots fetched before any is probed, so the
  // table's cache misses overlap.
  void CountRange(const TAddressList& list, int from, int to) {
    constexpr int kBatch = 32;
    std::string_view batch[kBatch];
    uint64_t batchHashes[kBatch];
    for (int first = from; first < to; first += kBatch) {
      const int count = std::min(kBatch, to - first);
      int found = 0;
      for (int i = 0; i < count; ++i) {
        const std::string_view line = list.Get(first + i);
        const void* at = std::memchr(line.data(), '@', line.size());
        if (at == nullptr) {
          ++withoutAt;
          continue;
        }
        const size_t pos = static_cast<size_t>(static_cast<const char*>(at) - line.data());
        batch[found] = line.substr(pos + 1);
        batchHashes[found] = FoldedHash(batch[found]);
        __builtin_prefetch(&slots[batchHashes[found] & mask]);
        ++found;
      }
      lines += static_cast<uint64_t>(count);
      for (int i = 0; i < found; ++i) Count(batch[i], batchHashes[i], 1);
    }
  }

  // Adds the counts of other, in the order other met its domains.
  void Merge(const Impl& other) {
    for (const TDomainCount& c : other.domains) Count(c.domain, FoldedHash(c.domain), c.count);
    withoutAt += other.withoutAt;
    lines += other.lines;
  }

  void Count(std::string_view domain, uint64_t h, uint64_t n) {
    size_t s = h & mask;
    while (const uint64_t at = slots[s].index) {
      if (slots[s].hash == h && FoldedEqual(domains[at - 1].domain, domain)) {
        domains[at - 1].count += n;
        return;
      }
      s = (s + 1) & mask;
    }
    domains.push_back({std::string(domain), n});
    slots[s] = {h, domains.size()};
    if (domains.size() * 2 > slots.size()) Rehash(slots.size() * 2);
  }
};

TDomainCounter::TDomainCounter() : d_(std::make_unique<Impl>()) {}
TDomainCounter::~TDomainCounter() = default;

void TDomainCounter::Add(std::string_view line) {
  ++d_->lines;
  const void* at = std::memchr(line.data(), '@', line.size());
  if (at == nullptr) {
    ++d_->withoutAt;
    return;
  }
  const size_t pos = static_cast<size_t>(static_cast<const char*>(at) - line.data());
  d_->Count(line.substr(pos + 1));
}

TDomainStats TDomainCounter::Result() const {
  TDomainStats stats;
  stats.withoutAt = d_->withoutAt;
  stats.lines = d_->lines;
  const size_t n = d_->domains.size();
  std::vector<std::string> keys;
  keys.reserve(n);
  for (const TDomainCount& c : d_->domains) keys.push_back(Folded(c.domain));
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const uint64_t ca = d_->domains[a].count, cb = d_->domains[b].count;
    if (ca != cb) return ca > cb;
    return keys[a] < keys[b];  // std::string compares bytes unsigned
  });
  stats.domains.reserve(n);
  for (const uint32_t i : order) stats.domains.push_back(d_->domains[i]);
  return stats;
}

void TDomainCounter::AddList(const TAddressList& list) {
  const int n = list.Count();
  if (n == 0) return;
  // Large lists are counted by two threads, one half each, the second half
  // merged after the first, so the spelling met first still wins. Reading
  // the last line first leaves the list with nothing to tidy up lazily, so
  // the threads only read it.
  list.Get(n - 1);
  Impl upper;
  std::exception_ptr upperError;
  std::thread helper;
  int half = n;
  if (n >= kThreadedLines && std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread([&] {
        try {
          upper.CountRange(list, n / 2, n);
        } catch (...) {
          upperError = std::current_exception();
        }
      });
      half = n / 2;
    } catch (...) {
      // one thread counts all
    }
  }
  try {
    d_->CountRange(list, 0, half);
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (!helper.joinable()) return;
  helper.join();
  if (upperError) std::rethrow_exception(upperError);
  d_->Merge(upper);
}

TDomainStats CountDomains(const TAddressList& list) {
  TDomainCounter counter;
  counter.AddList(list);
  return counter.Result();
}

std::string FormatShare(uint64_t count, uint64_t total) {
  if (total == 0) return "0.00";
  // Rounded half up in integers, so the text never depends on floating point.
  const unsigned __int128 scaled =
      (static_cast<unsigned __int128>(count) * 20000 + total) / (2 * total);
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(scaled / 100),
                static_cast<unsigned long long>(scaled % 100));
  return text;
}

}  // namespace ql
