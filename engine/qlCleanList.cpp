// Clean List: the five stages over the Email List.
//
// Every line's fate is a pure function of the line itself, so the work is
// done in two passes instead of line-by-line deletes: stage 1 sorts the list
// in place and drops duplicates (the first occurrence survives), then one
// pass (on all cores) records for each surviving line the first of stages 2
// to 5 that removes it; each stage then removes its lines in one sweep inside
// its own update bracket. The list seen at every notification, and the order
// of notifications and progress steps, are those of the stage-by-stage walk.
#include "qlCleanList.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "qlAddressListImpl.h"
#include "qlEmailUtils.h"

namespace ql {
namespace {

constexpr unsigned char kKeep = 0;

// Hides the bar on every path.
class TBarGuard final {
 public:
  explicit TBarGuard(TProgress& progress) : progress_(progress) {}
  ~TBarGuard() { progress_.SetVisible(false); }
  TBarGuard(const TBarGuard&) = delete;
  TBarGuard& operator=(const TBarGuard&) = delete;

 private:
  TProgress& progress_;
};

void Advance(TProgress& progress) {
  progress.SetPartsComplete(progress.PartsComplete() + 1);
  progress.RepaintNow();
}

// A set of fragments searched as substrings, grouped by their first byte.
class TFragmentSet final {
 public:
  explicit TFragmentSet(const TAddressList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      const std::string_view f = list.Get(i);
      if (f.empty()) continue;  // an empty fragment occurs nowhere
      fragments_.emplace_back(f);
    }
    for (const std::string& f : fragments_) {
      byFirst_[static_cast<unsigned char>(f[0])].push_back(f);
    }
  }
  bool Empty() const { return fragments_.empty(); }
  bool OccursIn(std::string_view text) const {
    for (size_t p = 0; p < text.size(); ++p) {
      const auto& candidates = byFirst_[static_cast<unsigned char>(text[p])];
      for (const std::string_view f : candidates) {
        if (f.size() <= text.size() - p && std::memcmp(text.data() + p, f.data(), f.size()) == 0) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  std::vector<std::string> fragments_;
  std::array<std::vector<std::string_view>, 256> byFirst_;
};

// Membership in the Remove List: an equal line held, as Find would report.
class TRemoveSet final {
 public:
  explicit TRemoveSet(const TAddressList& list) : list_(list) {
    const TListData& d = TAddressListAccess::Of(list);
    // Find on a sorted case-insensitive list reports found exactly when a
    // line equal after ASCII case folding is held.
    hashed_ = list.Sorted() && !list.CaseSensitive();
    if (!hashed_) return;
    d.Compact();
    set_.reserve(d.entries.size());
    for (size_t i = 0; i < d.entries.size(); ++i) set_.insert(Fold(d.View(d.entries[i])));
  }
  bool Empty() const { return list_.Count() == 0; }
  bool Holds(std::string_view line, std::string& scratch) const {
    if (!hashed_) {
      int index = 0;
      return list_.Find(line, index);
    }
    scratch.assign(line);
    for (char& c : scratch) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return set_.count(scratch) != 0;
  }
  bool Parallel() const { return hashed_; }

 private:
  static std::string Fold(std::string_view v) {
    std::string s(v);
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
  }
  const TAddressList& list_;
  bool hashed_ = false;
  std::unordered_set<std::string> set_;
};

// The first stage (2..5) that removes the line, or kKeep.
unsigned char Fate(std::string_view line, const TFragmentSet& domains, const TFragmentSet& texts,
                   const TRemoveSet& removes, std::string& scratch) {
  if (!IsValidEmail(line)) return 2;
  if (!domains.Empty()) {
    const size_t at = line.find('@');
    if (domains.OccursIn(line.substr(at + 1))) return 3;
  }
  if (!texts.Empty() && texts.OccursIn(line)) return 4;
  if (!removes.Empty() && removes.Holds(line, scratch)) return 5;
  return kKeep;
}

// Removes the lines whose fate is stage, keeping the others in order.
void Sweep(TListData& d, std::vector<unsigned char>& fate, unsigned char stage) {
  d.Compact();
  uint64_t* e = d.entries.data();
  const size_t n = d.entries.size();
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (fate[i] == stage) {
      d.liveBytes -= d.Length(e[i]);
      continue;
    }
    e[out] = e[i];
    fate[out] = fate[i];
    ++out;
  }
  d.entries.resize(out);
  fate.resize(out);
}

}  // namespace

bool ContainsFragment(std::string_view text, std::string_view fragment) {
  if (fragment.empty() || text.empty()) return false;
  return text.find(fragment) != std::string_view::npos;
}

void CleanList(TAddressList& emails, const TAddressList& domainFilter,
               const TAddressList& textFilter, const TAddressList& removeList,
               TProgress& progress) {
  progress.SetTotalParts(5);
  progress.SetPartsComplete(0);
  progress.SetVisible(true);
  TBarGuard bar(progress);
  TListData& d = TAddressListAccess::Of(emails);

  // Stage 1: sort, keeping the first of equal lines (the list's own letter
  // case setting does not matter: the de-duplicating order ignores case).
  {
    TUpdateGuard bracket(emails);
    const bool caseSensitive = d.caseSensitive;
    d.caseSensitive = false;
    try {
      d.SortUnique();
    } catch (...) {
      d.caseSensitive = caseSensitive;
      throw;
    }
    d.caseSensitive = caseSensitive;
  }
  Advance(progress);

  // Stage 2 decides the fate of every line at once, then each of stages 2
  // to 5 sweeps its own lines.
  std::vector<unsigned char> fate;
  {
    TUpdateGuard bracket(emails);
    const TFragmentSet domains(domainFilter);
    const TFragmentSet texts(textFilter);
    const TRemoveSet removes(removeList);
    d.Compact();
    const size_t n = d.entries.size();
    fate.assign(n, kKeep);
    auto decide = [&](size_t from, size_t to, std::exception_ptr& failure) {
      try {
        std::string scratch;
        for (size_t i = from; i < to; ++i) {
          fate[i] = Fate(d.View(d.entries[i]), domains, texts, removes, scratch);
        }
      } catch (...) {
        failure = std::current_exception();
      }
    };
    std::exception_ptr failures[2];
    std::thread helper;
    size_t half = n;
    if (n >= 100000 && removes.Parallel() && std::thread::hardware_concurrency() > 1) {
      half = n / 2;
      try {
        helper = std::thread(decide, half, n, std::ref(failures[1]));
      } catch (...) {
        half = n;
      }
    }
    decide(0, half, failures[0]);
    if (helper.joinable()) helper.join();
    for (auto& f : failures) {
      if (f) std::rethrow_exception(f);
    }
    Sweep(d, fate, 2);
    Advance(progress);
  }
  for (unsigned char stage = 3; stage <= 5; ++stage) {
    TUpdateGuard bracket(emails);
    Sweep(d, fate, stage);
    Advance(progress);
  }
}

}  // namespace ql
