// quillon-cli check-list: disposable domains, role accounts, mistyped
// domains and addresses that need SMTPUTF8, one line per finding.
#include <cstdio>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlCheckData.h"
#include "qlCheckList.h"
#include "qlErrors.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

namespace qlcli {

// Declared extern first so that the definition below has external linkage. A const object at
// namespace scope would otherwise be private to this file.
extern const char* const kCheckListUsage;
const char* const kCheckListUsage =
    "quillon-cli check-list [--disposable] [--roles] [--typos] [--international] "
    "[--allow DOMAIN]... FILE...";

// Runs check-list in a fixed order: parse the options, load the check data, read every FILE into
// one list, run the checks, then print each finding and a summary.
int RunCheckList(const std::vector<std::string>& args) {
  // "--allow" is the only option that takes a value and may be repeated; the four category
  // switches are bare flags.
  TArgs parsed(args, {"--allow"}, {"--disposable", "--roles", "--typos", "--international"});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kCheckListUsage);
    return kExitOk;
  }
  if (parsed.Operands().empty()) throw EUsage("no input FILE given");
  ql::TCheckOptions options;
  // All of them when none is chosen.
  const bool any = parsed.Flag("--disposable") || parsed.Flag("--roles") ||
                   parsed.Flag("--typos") || parsed.Flag("--international");
  // With no category flag, any is false and every category is on. With only --roles given, any is
  // true and only roles is on.
  options.disposable = !any || parsed.Flag("--disposable");
  options.roles = !any || parsed.Flag("--roles");
  options.typos = !any || parsed.Flag("--typos");
  options.international = !any || parsed.Flag("--international");
  for (const std::string& domain : parsed.Values("--allow")) {
    // Catches "--allow=" and "--allow ''", which would otherwise add an empty domain.
    if (domain.empty()) throw EUsage("--allow needs a domain");
    options.allow.push_back(domain);
  }

  const std::string folder = ql::DataFolder();
  // An empty folder name means no data folder was found. The check data is loaded before any list
  // is read, so missing data fails before a long read.
  if (folder.empty()) throw ql::EEngineError("Cannot find the data folder of the checks");
  const auto data = ql::TCheckData::Load(folder);

  // Fails before anything is read when "-" is named twice.
  CheckStandardInputOnce(parsed.Operands());
  const TInputs files;
  WarnAboutListFiles(parsed.Operands(), files);
  ql::TAddressList lines;
  lines.SetCaseSensitive(false);
  ShowProgressLine("check-list: reading");
  ql::OpenListFiles(parsed.Operands(), false, lines, nullptr, files);
  TTerminalProgress progress("check-list", "parts");
  // Each hit names its address by index into lines, so lines must stay unchanged until the output
  // loop below has run.
  const ql::TCheckResult result = ql::CheckList(lines, *data, options, progress);
  ClearProgressLine();

  // ADDRESS <tab> CATEGORY <tab> DETAIL, in list order.
  std::string block;
  for (const ql::TCheckHit& hit : result.hits) {
    const std::string_view line = lines.Get(hit.line);
    block.append(line);
    block += '\t';
    block += ql::CategoryName(hit.category);
    block += '\t';
    block += result.Detail(hit, line);
    block += '\n';
    // Output is written in blocks of at least 65536 bytes, so memory stays bounded however many
    // hits there are.
    if (block.size() >= (size_t{1} << 16)) {
      std::fwrite(block.data(), 1, block.size(), stdout);
      block.clear();
    }
  }
  // Writes what is left, which may be empty. The flush then turns a failed write into an error
  // before the summary line is printed.
  std::fwrite(block.data(), 1, block.size(), stdout);
  FlushStandardOutput();
  // counts[0..3] are printed as disposable, role, typo and international, in that order.
  Status("check-list: " + std::to_string(result.checked) + " addresses checked, " +
         std::to_string(result.counts[0]) + " disposable, " + std::to_string(result.counts[1]) +
         " role, " + std::to_string(result.counts[2]) + " typo, " +
         std::to_string(result.counts[3]) + " international");
  return kExitOk;
}

}  // namespace qlcli
