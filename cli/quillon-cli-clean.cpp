// quillon-cli clean: Clean List over files, with one status line per stage.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlCleanList.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

namespace qlcli {

const char* const kCleanUsage =
    "quillon-cli clean -o OUT [--remove FILE]... [--domains FILE] [--text FILE] [--quoted] "
    "[--quoted-out] [--international] FILE...";

namespace {

constexpr int kStages = 5;
const std::array<const char*, kStages> kStageNames = {"duplicates", "malformed", "domain filter",
                                                      "text filter", "Remove List"};

// Watches Clean List through the Email List's change notification and the
// progress calls. Stage 1 notifies before the bar reaches 1; every later stage
// k advances the bar to k and then notifies. So the first notification seen at
// parts complete p belongs to stage max(1, p) (a later one there comes from a
// stage that failed before advancing the bar); stage 1 is final once the bar
// reaches 1, a later stage k once the bar reaches k+1 or is hidden at k. A
// stage that failed is never reported.
class TCleanReporter final : public TTerminalProgress {
 public:
  TCleanReporter(const ql::TAddressList& emails, int startCount)
      : TTerminalProgress("clean", "stages"), emails_(emails), startCount_(startCount) {}

  void ListChanged() {
    const int stage = std::max(1, PartsComplete());
    if (stage <= kStages && left_[stage - 1] < 0) left_[stage - 1] = emails_.Count();
  }

  void SetPartsComplete(int parts) override {
    TTerminalProgress::SetPartsComplete(parts);
    ReportUpTo(parts == 1 ? 1 : parts - 1);
  }

  void SetVisible(bool visible) override {
    TTerminalProgress::SetVisible(visible);
    if (!visible) ReportUpTo(PartsComplete());
  }

 private:
  void ReportUpTo(int stage) {
    while (reported_ < stage && reported_ < kStages && left_[reported_] >= 0) {
      const int before = reported_ == 0 ? startCount_ : left_[reported_ - 1];
      const int left = left_[reported_];
      Status("clean: stage " + std::to_string(reported_ + 1) + "/" + std::to_string(kStages) +
             " (" + kStageNames[reported_] + "): removed " + std::to_string(before - left) + ", " +
             std::to_string(left) + " left");
      ++reported_;
    }
  }

  const ql::TAddressList& emails_;
  int startCount_;
  std::array<int, kStages> left_ = {-1, -1, -1, -1, -1};
  int reported_ = 0;
};

void LoadFilterList(const std::string& path, ql::TAddressList& list, const TInputs& inputs) {
  // One entry per line; empty lines are entries too (they match nothing).
  list.AddLines(ql::ReadPlainLines(path, inputs));
}

}  // namespace

int RunClean(const std::vector<std::string>& args) {
  TArgs parsed(args, {"--output", "--remove", "--domains", "--text"},
               {"--quoted", "--quoted-out", "--international"}, {{"-o", "--output"}});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kCleanUsage);
    return kExitOk;
  }
  const std::string output = parsed.Single("--output");
  if (output.empty()) throw EUsage("missing -o OUT");
  if (parsed.Operands().empty()) throw EUsage("no input FILE given");
  const std::string domainsFile = parsed.Single("--domains");
  const std::string textFile = parsed.Single("--text");

  ql::TAddressList removes;
  removes.SetCaseSensitive(false);
  removes.SetSorted(true);
  ql::TAddressList domainFilter;
  ql::TAddressList textFilter;
  ql::TAddressList emails;
  emails.SetCaseSensitive(false);

  std::vector<std::string> filters = parsed.Values("--remove");
  if (parsed.Has("--domains")) filters.push_back(domainsFile);
  if (parsed.Has("--text")) filters.push_back(textFile);
  std::vector<std::string> inputs = filters;
  inputs.insert(inputs.end(), parsed.Operands().begin(), parsed.Operands().end());
  CheckStandardInputOnce(inputs);
  // A job of minutes must not fail at its end for an output it cannot write.
  if (!IsStandardOutput(output)) {
    RecoverOutputFolder(output);
    ql::CheckCanCreate(output);
  }
  const TInputs files;
  // The lists to clean, the large files, are not searched for a NUL byte
  // ahead of reading: their reader tells.
  WarnAboutListFiles(filters, files);
  WarnAboutListFiles(parsed.Operands(), files, false);

  ShowProgressLine("clean: reading");
  if (!parsed.Values("--remove").empty())
    ql::OpenListFiles(parsed.Values("--remove"), false, removes, nullptr, files);
  if (parsed.Has("--domains")) LoadFilterList(domainsFile, domainFilter, files);
  if (parsed.Has("--text")) LoadFilterList(textFile, textFilter, files);
  std::vector<size_t> endedAtNul;
  ql::OpenListFiles(parsed.Operands(), parsed.Flag("--quoted"), emails, nullptr, files,
                    &endedAtNul);
  WarnAboutNulStops(parsed.Operands(), endedAtNul, files);
  Status("clean: read " + std::to_string(emails.Count()) + " lines");

  TCleanReporter reporter(emails, emails.Count());
  emails.SetOnChange([&reporter] { reporter.ListChanged(); });
  ql::TCleanOptions options;
  options.keepInternational = parsed.Flag("--international");
  ql::CleanList(emails, domainFilter, textFilter, removes, reporter, options);
  emails.SetOnChange(nullptr);

  ShowProgressLine("clean: writing " + output);
  WriteListOutputAndClear(output, parsed.Flag("--quoted-out"), emails);
  ClearProgressLine();
  return kExitOk;
}

}  // namespace qlcli
