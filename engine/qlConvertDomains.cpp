// Convert Domains over a list: decide every line, then rewrite the changed
// ones in one step.
#include "qlConvertDomains.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qlErrors.h"

namespace ql {
namespace {

// Lines between two questions to the progress whether to stop.
constexpr int kCancelStride = 1 << 14;

struct TConverted {
  TConversion result = TConversion::Unchanged;
  std::string domain;
};

}  // namespace

TConvertDomainsResult ConvertDomainsRecorded(TAddressList& list, TDomainForm form,
                                             TProgress& progress) {
  const TProgressShown bar(progress, 2);
  TConvertDomainsResult result;
  // Part 1: the new text of every line that changes (the list is only read).
  std::vector<int> indices;
  std::vector<std::string> lines;
  {
    std::unordered_map<std::string_view, TConverted> seen;
    const int n = list.Count();
    if (n > 0) list.Get(n - 1);  // settled: the views below stay valid
    for (int i = 0; i < n; ++i) {
      if ((i & (kCancelStride - 1)) == 0 && progress.Cancelled()) throw ECancelled();
      const std::string_view line = list.Get(i);
      const size_t at = line.find('@');
      if (at == std::string_view::npos) continue;
      const std::string_view domain = line.substr(at + 1);
      auto found = seen.find(domain);
      if (found == seen.end()) {
        TConverted converted;
        converted.result = ConvertDomain(domain, form, converted.domain);
        found = seen.emplace(domain, std::move(converted)).first;
      }
      const TConverted& converted = found->second;
      if (converted.result == TConversion::Failed) {
        ++result.failed;
      } else if (converted.result == TConversion::Converted && converted.domain != domain) {
        indices.push_back(i);
        lines.push_back(std::string(line.substr(0, at + 1)) + converted.domain);
      }
    }
  }
  progress.SetPartsComplete(1);
  progress.RepaintNow();
  if (progress.Cancelled()) throw ECancelled();

  // Part 2: the changed lines out, their new texts in, as one change.
  result.converted = static_cast<int>(indices.size());
  if (!indices.empty()) {
    TListChangeRecorder recorder(list);
    try {
      TUpdateGuard bracket(list);
      recorder.Remove(indices);
      if (list.Sorted()) {
        list.AddLines(lines);
      } else {
        recorder.InsertLines(indices, lines);
      }
    } catch (...) {
      // Out of memory part of the way: the list as it was.
      recorder.Finish().Undo(list);
      throw;
    }
    result.change = recorder.Finish();
  }
  progress.SetPartsComplete(2);
  progress.RepaintNow();
  return result;
}

}  // namespace ql
