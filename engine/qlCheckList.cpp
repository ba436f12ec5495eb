#include "qlCheckList.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "qlAsciiFold.h"
#include "qlEmailUtils.h"
#include "qlErrors.h"
#include "qlIdnDomain.h"
#include "qlIntlAddress.h"

namespace ql {

namespace {

// Lists from this many lines (and domain sets from this many domains) on are
// worked by two threads.
constexpr int kThreadedLines = 200000;
constexpr size_t kThreadedDomains = 20000;
// Lines between two questions to the progress whether to stop.
constexpr int kCancelStride = 1 << 16;
constexpr uint32_t kNoDomain = UINT32_MAX;
constexpr int32_t kNone = -1;
// The longest local part looked up as a role name (longer ones are none).
constexpr size_t kLongestRoleKey = 64;
// Mailbox domains up to this length take one edit, longer ones two.
constexpr size_t kShortMailboxDomain = 8;

// The distinct domains of the lines of a list (letter case ignored), each
// with the first line naming it and the number of lines naming it. A domain
// is read from its line when needed, so an entry takes 12 bytes.
class TDomainTable final {
 public:
  explicit TDomainTable(const TAddressList& list) : list_(list), slots_(1024, 0) {}

  // hash is FoldedHash(domain) >> 32.
  uint32_t Add(std::string_view domain, uint32_t hash, uint32_t line, uint32_t count) {
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const uint32_t held = slots_[s];
      if (held == 0) {
        entries_.push_back({line, hash, count});
        slots_[s] = static_cast<uint32_t>(entries_.size());
        return static_cast<uint32_t>(entries_.size() - 1);
      }
      if (entries_[held - 1].hash == hash && FoldedEqual(Key(held - 1), domain)) {
        entries_[held - 1].count += count;
        return held - 1;
      }
    }
  }

  size_t Size() const { return entries_.size(); }
  // The domain as the first line naming it spells it.
  std::string_view Key(uint32_t id) const {
    const std::string_view line = list_.Get(static_cast<int>(entries_[id].line));
    return line.substr(line.find('@') + 1);
  }
  uint32_t Line(uint32_t id) const { return entries_[id].line; }
  uint32_t Hash(uint32_t id) const { return entries_[id].hash; }
  uint32_t Count(uint32_t id) const { return entries_[id].count; }

 private:
  struct TEntry {
    uint32_t line;
    uint32_t hash;
    uint32_t count;
  };

  void Grow() {
    std::vector<uint32_t> slots(slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t id = 0; id < entries_.size(); ++id) {
      size_t s = entries_[id].hash & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = id + 1;
    }
    slots_.swap(slots);
  }

  const TAddressList& list_;
  std::vector<uint32_t> slots_;  // id + 1, 0 when free
  std::vector<TEntry> entries_;
};

// Runs work(0, begin, end) over [0, n), split at n / 2 with work(1, ...) on a
// second thread when n reaches threshold and the machine has two cores.
// A failure of either part is rethrown after both ended.
void RunInHalves(size_t n, size_t threshold, const std::function<void(int, size_t, size_t)>& work) {
  std::exception_ptr upperError;
  std::thread helper;
  size_t half = n;
  if (n >= threshold && std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread([&] {
        try {
          work(1, n / 2, n);
        } catch (...) {
          upperError = std::current_exception();
        }
      });
      half = n / 2;
    } catch (...) {
      // one thread does all
    }
  }
  try {
    work(0, 0, half);
  } catch (...) {
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (upperError) std::rethrow_exception(upperError);
}

void CheckCancel(const TProgress& progress) {
  if (progress.Cancelled()) throw ECancelled();
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
  return out;
}

bool IsAllowed(std::string_view domain, const TTextSet& allow) {
  if (allow.empty()) return false;
  for (size_t pos = 0;;) {
    if (allow.find(domain.substr(pos)) != allow.end()) return true;
    pos = domain.find('.', pos);
    if (pos == std::string_view::npos) return false;
    ++pos;
  }
}

// The position of the listed disposable domain that matches domain, or kNone.
int32_t FindDisposable(std::string_view domain, const TCheckData& data, const TTextSet& allow) {
  if (IsAllowed(domain, allow)) return kNone;
  for (size_t pos = 0;;) {
    const std::string_view suffix = domain.substr(pos);
    const auto it = data.disposableIndex.find(suffix);
    if (it != data.disposableIndex.end()) {
      if (pos == 0) return static_cast<int32_t>(it->second);
      // A parent counts down to the registrable domain only; every listed
      // parent further up is shorter still.
      const std::string_view registrable = data.publicSuffixes->RegistrableDomain(domain);
      if (!registrable.empty() && suffix.size() >= registrable.size())
        return static_cast<int32_t>(it->second);
      return kNone;
    }
    pos = domain.find('.', pos);
    if (pos == std::string_view::npos) return kNone;
    ++pos;
  }
}

// The well-known mailbox domain nearest to domain within its edit limit.
const std::string* NearestMailboxDomain(std::string_view domain, const TCheckData& data) {
  const std::string* best = nullptr;
  int bestDistance = 3;
  for (const std::string& target : data.mailboxDomains) {
    const int limit = target.size() > kShortMailboxDomain ? 2 : 1;
    const size_t gap = domain.size() > target.size() ? domain.size() - target.size()
                                                     : target.size() - domain.size();
    if (gap > static_cast<size_t>(limit)) continue;
    const int distance = EditDistanceAtMost(domain, target, limit);
    if (distance <= limit && distance < bestDistance) {
      best = &target;
      bestDistance = distance;
    }
  }
  return best;
}

// The suggested domain for domain (lower case), or empty.
std::string SuggestDomain(const std::string& domain, bool frequent, const TCheckData& data) {
  if (data.knownDomains.count(domain)) return {};
  const size_t dot = domain.rfind('.');
  if (dot != std::string::npos) {
    const auto tld = data.tldTypos.find(std::string_view(domain).substr(dot + 1));
    if (tld != data.tldTypos.end()) {
      std::string fixed = domain.substr(0, dot + 1) + tld->second;
      if (data.knownDomains.count(fixed)) return fixed;
      const std::string* nearest = NearestMailboxDomain(fixed, data);
      return nearest ? *nearest : fixed;
    }
  }
  // A domain the list itself names often is taken to be real.
  if (frequent) return {};
  const std::string* nearest = NearestMailboxDomain(domain, data);
  return nearest ? *nearest : std::string();
}

// What a flagged domain gets, as positions in the result's details.
struct TVerdict {
  int32_t disposable = kNone;
  int32_t typo = kNone;
};

// A domain decided by one thread, before the details are numbered.
struct TFlagged {
  uint32_t id;
  int32_t disposable;  // into data.disposable, or kNone
  std::string suggestion;
};

}  // namespace

const char* CategoryName(TCheckCategory category) {
  switch (category) {
    case TCheckCategory::Disposable:
      return "disposable";
    case TCheckCategory::Role:
      return "role";
    case TCheckCategory::Typo:
      return "typo";
    case TCheckCategory::International:
      return "international";
  }
  return "";
}

int EditDistanceAtMost(std::string_view a, std::string_view b, int limit) {
  const size_t la = a.size();
  const size_t lb = b.size();
  const size_t gap = la > lb ? la - lb : lb - la;
  if (gap > static_cast<size_t>(limit)) return limit + 1;
  // Three rows of the optimal string alignment table.
  std::vector<int> rows(3 * (lb + 1));
  int* before = rows.data();
  int* previous = before + (lb + 1);
  int* current = previous + (lb + 1);
  for (size_t j = 0; j <= lb; ++j) previous[j] = static_cast<int>(j);
  int previousMin = 0;
  for (size_t i = 1; i <= la; ++i) {
    current[0] = static_cast<int>(i);
    int rowMin = current[0];
    for (size_t j = 1; j <= lb; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int d = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d = std::min(d, before[j - 2] + 1);
      current[j] = d;
      rowMin = std::min(rowMin, d);
    }
    // Later cells grow from this row, or by a transposition from the one
    // before it.
    if (rowMin > limit && previousMin >= limit) return limit + 1;
    previousMin = rowMin;
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[lb], limit + 1);
}

std::string TCheckResult::Detail(const TCheckHit& hit, std::string_view line) const {
  const std::string& detail = details[hit.detail];
  if (hit.category != TCheckCategory::Typo) return detail;
  const size_t at = line.find('@');
  return std::string(line.substr(0, at == std::string_view::npos ? 0 : at + 1)) + detail;
}

TCheckResult CheckList(const TAddressList& list, const TCheckData& data,
                       const TCheckOptions& options, TProgress& progress) {
  TProgressShown shown(progress, 3);
  TCheckResult result;
  const int n = list.Count();
  if (n == 0) {
    progress.SetPartsComplete(3);
    return result;
  }
  TTextSet allow;
  for (const std::string& domain : options.allow) allow.insert(Lower(domain));
  const bool domains = options.disposable || options.typos;

  // Part 1: the domain of every line, gathered by distinct domain. Reading
  // the last line first leaves the list nothing to tidy up lazily, so the
  // threads only read it.
  list.Get(n - 1);
  std::vector<uint32_t> lineDomain(static_cast<size_t>(n), kNoDomain);
  std::unique_ptr<TDomainTable> tables[2] = {std::make_unique<TDomainTable>(list),
                                             std::make_unique<TDomainTable>(list)};
  uint64_t checked[2] = {0, 0};
  RunInHalves(static_cast<size_t>(n), kThreadedLines, [&](int part, size_t begin, size_t end) {
    TDomainTable& table = *tables[part];
    uint64_t valid = 0;  // counted apart from the other thread's
    for (size_t i = begin; i < end; ++i) {
      if ((i & (kCancelStride - 1)) == 0) CheckCancel(progress);
      const std::string_view line = list.Get(static_cast<int>(i));
      size_t at = ValidEmailSeparator(line);
      if (at == std::string_view::npos && options.international && HasNonAscii(line))
        at = IntlEmailSeparator(line);
      if (at == std::string_view::npos) continue;
      ++valid;
      const std::string_view domain = line.substr(at + 1);
      lineDomain[i] = domains ? table.Add(domain, static_cast<uint32_t>(FoldedHash(domain) >> 32),
                                          static_cast<uint32_t>(i), 1)
                              : 0;
    }
    checked[part] = valid;
  });
  result.checked = checked[0] + checked[1];
  // The second half's domains join the first's (ids of the first stay).
  const TDomainTable& upper = *tables[1];
  std::vector<uint32_t> upperIds(upper.Size());
  for (uint32_t id = 0; id < upper.Size(); ++id)
    upperIds[id] = tables[0]->Add(upper.Key(id), upper.Hash(id), upper.Line(id), upper.Count(id));
  tables[1].reset();
  const TDomainTable& table = *tables[0];
  progress.SetPartsComplete(1);
  progress.RepaintNow();
  CheckCancel(progress);

  // Part 2: each distinct domain decided once.
  std::vector<TFlagged> flagged[2];
  RunInHalves(
      domains ? table.Size() : 0, kThreadedDomains, [&](int part, size_t begin, size_t end) {
        for (size_t id = begin; id < end; ++id) {
          if ((id & 4095) == 0) CheckCancel(progress);
          const std::string domain = Lower(table.Key(static_cast<uint32_t>(id)));
          TFlagged found{static_cast<uint32_t>(id), kNone, {}};
          if (options.disposable) found.disposable = FindDisposable(domain, data, allow);
          if (options.typos) {
            const uint64_t count = table.Count(static_cast<uint32_t>(id));
            const bool frequent =
                count >= kFrequentDomainLines && count * kFrequentDomainShare >= result.checked;
            found.suggestion = SuggestDomain(domain, frequent, data);
          }
          if (found.disposable != kNone || !found.suggestion.empty())
            flagged[part].push_back(std::move(found));
        }
      });
  // Details: role names, then disposable domains, then suggestions; each
  // flagged domain points at its verdict (1-based; 0 for none).
  const uint32_t disposableBase = static_cast<uint32_t>(data.roles.size());
  result.details.reserve(disposableBase + data.disposable.size());
  result.details.insert(result.details.end(), data.roles.begin(), data.roles.end());
  result.details.insert(result.details.end(), data.disposable.begin(), data.disposable.end());
  std::vector<uint32_t> verdictOf(domains ? table.Size() : 0, 0);
  std::vector<TVerdict> verdicts;
  for (std::vector<TFlagged>& part : flagged) {
    for (TFlagged& found : part) {
      TVerdict verdict;
      if (found.disposable != kNone)
        verdict.disposable = static_cast<int32_t>(disposableBase) + found.disposable;
      if (!found.suggestion.empty()) {
        verdict.typo = static_cast<int32_t>(result.details.size());
        result.details.push_back(std::move(found.suggestion));
      }
      verdicts.push_back(verdict);
      verdictOf[found.id] = static_cast<uint32_t>(verdicts.size());
    }
    std::vector<TFlagged>().swap(part);
  }
  const auto smtpUtf8 = static_cast<uint32_t>(result.details.size());
  if (options.international) result.details.emplace_back("needs SMTPUTF8");
  progress.SetPartsComplete(2);
  progress.RepaintNow();
  CheckCancel(progress);

  // Part 3: the hits of every line, in list order.
  std::vector<TCheckHit> hits[2];
  RunInHalves(static_cast<size_t>(n), kThreadedLines, [&](int part, size_t begin, size_t end) {
    std::vector<TCheckHit>& out = hits[part];
    char key[kLongestRoleKey];
    for (size_t i = begin; i < end; ++i) {
      if ((i & (kCancelStride - 1)) == 0) CheckCancel(progress);
      uint32_t id = lineDomain[i];
      if (id == kNoDomain) continue;
      const int line = static_cast<int>(i);
      const TVerdict* verdict = nullptr;
      if (domains) {
        // Lines of the second half carry ids of its own table, when it had one.
        if (!upperIds.empty() && i >= static_cast<size_t>(n) / 2) id = upperIds[id];
        if (verdictOf[id] != 0) verdict = &verdicts[verdictOf[id] - 1];
      }
      if (verdict != nullptr && verdict->disposable != kNone)
        out.push_back(
            {line, TCheckCategory::Disposable, static_cast<uint32_t>(verdict->disposable)});
      if (options.roles) {
        const std::string_view text = list.Get(line);
        const size_t at = text.find('@');
        size_t length = 0;
        bool fits = true;
        for (size_t k = 0; k < at; ++k) {
          const char c = text[k];
          if (c == '-' || c == '_' || c == '.') continue;
          if (length == kLongestRoleKey) {
            fits = false;
            break;
          }
          key[length++] = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
        }
        if (fits) {
          const auto role = data.roleIndex.find(std::string_view(key, length));
          if (role != data.roleIndex.end())
            out.push_back({line, TCheckCategory::Role, role->second});
        }
      }
      if (verdict != nullptr && verdict->typo != kNone)
        out.push_back({line, TCheckCategory::Typo, static_cast<uint32_t>(verdict->typo)});
      if (options.international && NeedsSmtpUtf8(list.Get(line)))
        out.push_back({line, TCheckCategory::International, smtpUtf8});
    }
  });
  result.hits = std::move(hits[0]);
  result.hits.insert(result.hits.end(), hits[1].begin(), hits[1].end());
  for (const TCheckHit& hit : result.hits) ++result.counts[static_cast<int>(hit.category)];
  progress.SetPartsComplete(3);
  progress.RepaintNow();
  return result;
}

}  // namespace ql
