#include "qlCheckList.h"

#include <algorithm>
#include <bit>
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

// The distinct domains of part of a list (letter case ignored), each by the
// first line naming it. A slot holds that line + 1 and, in the high bits the
// line numbers of the list leave free, a tag of the domain's hash, so most
// slots of other domains are passed over without reading their line. About 8
// bytes a distinct domain; the domains are read from their lines.
class TDomainSet final {
 public:
  explicit TDomainSet(const TAddressList& list)
      : list_(list),
        lineBits_(std::bit_width(static_cast<uint32_t>(list.Count()))),
        lineMask_((uint32_t{1} << lineBits_) - 1),
        slots_(1024, 0) {}

  // The first line naming domain (hash is FoldedHash(domain)); line itself
  // when no line before it did.
  uint32_t Add(std::string_view domain, uint64_t hash, uint32_t line) {
    if ((used_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = Tag(hash);
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const uint32_t held = slots_[s];
      if (held == 0) {
        slots_[s] = tag | (line + 1);
        ++used_;
        return line;
      }
      const uint32_t first = (held & lineMask_) - 1;
      if ((held & ~lineMask_) == tag && FoldedEqual(Key(first), domain)) return first;
    }
  }

  // The first line naming domain, or kNoDomain.
  uint32_t Find(std::string_view domain, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = Tag(hash);
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
      const uint32_t held = slots_[s];
      if (held == 0) return kNoDomain;
      const uint32_t first = (held & lineMask_) - 1;
      if ((held & ~lineMask_) == tag && FoldedEqual(Key(first), domain)) return first;
    }
  }

  // Room for domains distinct domains without growing again.
  void Reserve(size_t domains) {
    size_t size = slots_.size();
    while (size < domains * 2) size *= 2;
    if (size > slots_.size()) Rehash(size);
  }

  size_t Size() const { return used_; }
  // Calls visit(first line) for every domain held.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const uint32_t held : slots_)
      if (held != 0) visit((held & lineMask_) - 1);
  }

  // The domain of a line that passes the address check.
  std::string_view Key(uint32_t line) const {
    const std::string_view text = list_.Get(static_cast<int>(line));
    return text.substr(text.find('@') + 1);
  }

 private:
  uint32_t Tag(uint64_t hash) const {
    return lineBits_ >= 32 ? 0 : static_cast<uint32_t>(hash >> 32) & ~lineMask_;
  }

  // Slots are placed by the hash, which the tag holds only in part: it is
  // computed again from the line (rare, see Reserve).
  void Rehash(size_t size) {
    std::vector<uint32_t> slots(size, 0);
    const size_t mask = size - 1;
    for (const uint32_t held : slots_) {
      if (held == 0) continue;
      size_t s = FoldedHash(Key((held & lineMask_) - 1)) & mask;
      while (slots[s] != 0) s = (s + 1) & mask;
      slots[s] = held;
    }
    slots_.swap(slots);
  }

  const TAddressList& list_;
  const int lineBits_;  // the bits of the largest line number + 1
  const uint32_t lineMask_;
  std::vector<uint32_t> slots_;  // tag | first line + 1; 0 when free
  size_t used_ = 0;
};

// Lines a part of the list reads before it sizes its domain set by the
// share of distinct domains it met.
constexpr size_t kSampleLines = 1 << 15;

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

// The suggested domain for domain (lower case), or empty; byEdits tells a
// suggestion by edits alone (which a domain frequent in the list does not
// get) from one for a mistyped top-level domain.
std::string SuggestDomain(const std::string& domain, const TCheckData& data, bool& byEdits) {
  byEdits = false;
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
  const std::string* nearest = NearestMailboxDomain(domain, data);
  byEdits = nearest != nullptr;
  return nearest ? *nearest : std::string();
}

// What a flagged domain gets, as positions in the result's details.
struct TVerdict {
  int32_t disposable = kNone;
  int32_t typo = kNone;
  bool byEdits = false;  // the typo is dropped when the domain is frequent
};

// A domain decided by one thread, before the details are numbered.
struct TFlagged {
  uint32_t line;       // the first line naming it
  int32_t disposable;  // into data.disposable, or kNone
  bool byEdits;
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

  // Part 1: every line that passes the address check gets the first line
  // naming its domain (each half of the list by a thread of its own, with a
  // domain set of its own). Reading the last line first leaves the list
  // nothing to tidy up lazily, so the threads only read it.
  list.Get(n - 1);
  std::vector<uint32_t> firstLine(static_cast<size_t>(n), kNoDomain);
  std::unique_ptr<TDomainSet> sets[2];
  uint64_t checked[2] = {0, 0};
  RunInHalves(static_cast<size_t>(n), kThreadedLines, [&](int part, size_t begin, size_t end) {
    sets[part] = std::make_unique<TDomainSet>(list);
    TDomainSet& set = *sets[part];
    uint64_t valid = 0;  // counted apart from the other thread's
    for (size_t i = begin; i < end; ++i) {
      if ((i & (kCancelStride - 1)) == 0) CheckCancel(progress);
      // Sized once by the share of distinct domains met so far, so it seldom
      // grows (which reads every domain again).
      if (domains && i == begin + kSampleLines && end - begin > 2 * kSampleLines)
        set.Reserve(set.Size() * (end - begin) / kSampleLines + 1);
      const std::string_view line = list.Get(static_cast<int>(i));
      size_t at = ValidEmailSeparator(line);
      if (at == std::string_view::npos && options.international && HasNonAscii(line))
        at = IntlEmailSeparator(line);
      if (at == std::string_view::npos) continue;
      ++valid;
      const std::string_view domain = line.substr(at + 1);
      firstLine[i] = domains ? set.Add(domain, FoldedHash(domain), static_cast<uint32_t>(i))
                             : static_cast<uint32_t>(i);
    }
    checked[part] = valid;
  });
  result.checked = checked[0] + checked[1];
  // A domain of the second half the first half names too: its first line
  // there points at the first half's (lines reach their domain's first line
  // of the whole list through at most two steps).
  if (domains && sets[1]) {
    const TDomainSet& lower = *sets[0];
    sets[1]->ForEach([&](uint32_t first) {
      const std::string_view domain = sets[1]->Key(first);
      const uint32_t found = lower.Find(domain, FoldedHash(domain));
      if (found != kNoDomain) firstLine[first] = found;
    });
  }
  sets[0].reset();
  sets[1].reset();
  const auto firstOf = [&firstLine](size_t i) -> uint32_t {
    const uint32_t first = firstLine[i];
    return first == kNoDomain ? kNoDomain : firstLine[first];
  };
  progress.SetPartsComplete(1);
  progress.RepaintNow();
  CheckCancel(progress);

  // Part 2: each distinct domain decided once, at its first line.
  std::vector<TFlagged> flagged[2];
  RunInHalves(domains ? static_cast<size_t>(n) : 0, kThreadedLines,
              [&](int part, size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) {
                  if ((i & (kCancelStride - 1)) == 0) CheckCancel(progress);
                  if (firstLine[i] != i) continue;
                  const std::string_view text = list.Get(static_cast<int>(i));
                  const std::string domain = Lower(text.substr(text.find('@') + 1));
                  TFlagged found{static_cast<uint32_t>(i), kNone, false, {}};
                  if (options.disposable) found.disposable = FindDisposable(domain, data, allow);
                  if (options.typos) found.suggestion = SuggestDomain(domain, data, found.byEdits);
                  if (found.disposable != kNone || !found.suggestion.empty())
                    flagged[part].push_back(std::move(found));
                }
              });
  // Details: role names, then disposable domains, then suggestions. The
  // flagged domains in list order of their first lines, marked in a bitmap.
  const uint32_t disposableBase = static_cast<uint32_t>(data.roles.size());
  result.details.reserve(disposableBase + data.disposable.size());
  result.details.insert(result.details.end(), data.roles.begin(), data.roles.end());
  result.details.insert(result.details.end(), data.disposable.begin(), data.disposable.end());
  std::vector<uint64_t> isFlagged(domains ? static_cast<size_t>(n) / 64 + 1 : 0, 0);
  std::vector<uint32_t> flaggedLines;
  std::vector<TVerdict> verdicts;
  for (std::vector<TFlagged>& part : flagged) {
    for (TFlagged& found : part) {
      TVerdict verdict;
      if (found.disposable != kNone)
        verdict.disposable = static_cast<int32_t>(disposableBase) + found.disposable;
      if (!found.suggestion.empty()) {
        verdict.typo = static_cast<int32_t>(result.details.size());
        verdict.byEdits = found.byEdits;
        result.details.push_back(std::move(found.suggestion));
      }
      verdicts.push_back(verdict);
      flaggedLines.push_back(found.line);
      isFlagged[found.line / 64] |= uint64_t{1} << (found.line % 64);
    }
    std::vector<TFlagged>().swap(part);
  }
  const auto smtpUtf8 = static_cast<uint32_t>(result.details.size());
  if (options.international) result.details.emplace_back("needs SMTPUTF8");
  const auto verdictOf = [&](uint32_t first) -> int32_t {
    if (first == kNoDomain || (isFlagged[first / 64] & (uint64_t{1} << (first % 64))) == 0)
      return kNone;
    return static_cast<int32_t>(std::lower_bound(flaggedLines.begin(), flaggedLines.end(), first) -
                                flaggedLines.begin());
  };
  progress.SetPartsComplete(2);
  progress.RepaintNow();
  CheckCancel(progress);

  // Part 3: the hits of every line, in list order, and the lines of each
  // flagged domain counted.
  std::vector<TCheckHit> hits[2];
  std::vector<uint64_t> lineCounts[2];
  RunInHalves(static_cast<size_t>(n), kThreadedLines, [&](int part, size_t begin, size_t end) {
    std::vector<TCheckHit>& out = hits[part];
    std::vector<uint64_t>& counts = lineCounts[part];
    counts.assign(verdicts.size(), 0);
    char key[kLongestRoleKey];
    for (size_t i = begin; i < end; ++i) {
      if ((i & (kCancelStride - 1)) == 0) CheckCancel(progress);
      if (firstLine[i] == kNoDomain) continue;
      const int line = static_cast<int>(i);
      const TVerdict* verdict = nullptr;
      if (domains) {
        const int32_t v = verdictOf(firstOf(i));
        if (v != kNone) {
          verdict = &verdicts[static_cast<size_t>(v)];
          ++counts[static_cast<size_t>(v)];
        }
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
  // A domain the list itself names often is taken to be real: its
  // suggestion by edits goes.
  std::vector<bool> dropped(result.details.size(), false);
  bool anyDropped = false;
  for (size_t v = 0; v < verdicts.size(); ++v) {
    const uint64_t count = lineCounts[0][v] + (lineCounts[1].empty() ? 0 : lineCounts[1][v]);
    if (verdicts[v].byEdits && count >= kFrequentDomainLines &&
        count * kFrequentDomainShare >= result.checked) {
      dropped[static_cast<size_t>(verdicts[v].typo)] = true;
      anyDropped = true;
    }
  }
  if (anyDropped)
    for (std::vector<TCheckHit>& part : hits)
      part.erase(std::remove_if(part.begin(), part.end(),
                                [&dropped](const TCheckHit& hit) {
                                  return hit.category == TCheckCategory::Typo &&
                                         dropped[hit.detail];
                                }),
                 part.end());
  result.hits = std::move(hits[0]);
  result.hits.insert(result.hits.end(), hits[1].begin(), hits[1].end());
  for (const TCheckHit& hit : result.hits) ++result.counts[static_cast<int>(hit.category)];
  progress.SetPartsComplete(3);
  progress.RepaintNow();
  return result;
}

}  // namespace ql
