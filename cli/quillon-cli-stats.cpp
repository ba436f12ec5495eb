// quillon-cli stats: the domains of address lists with their counts and shares.
#include <cstdio>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlDomainStats.h"
#include "qlErrors.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

namespace qlcli {

extern const char* const kStatsUsage;
const char* const kStatsUsage = "quillon-cli stats FILE...";

int RunStats(const std::vector<std::string>& args) {
  // The command takes no options, only operands and --help.
  TArgs parsed(args, {}, {});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kStatsUsage);
    return kExitOk;
  }
  if (parsed.Operands().empty()) throw EUsage("no input FILE given");
  CheckStandardInputOnce(parsed.Operands());
  const TInputs files;
  WarnAboutListFiles(parsed.Operands(), files);

  ql::TAddressList lines;
  lines.SetCaseSensitive(false);
  ShowProgressLine("stats: reading");
  ql::OpenListFiles(parsed.Operands(), false, lines, nullptr, files);
  ShowProgressLine("stats: counting " + std::to_string(lines.Count()) + " lines");
  const ql::TDomainStats stats = ql::CountDomains(lines);
  ClearProgressLine();

  // COUNT <tab> SHARE% <tab> DOMAIN, largest first; the lines without an "@"
  // always come last.
  std::string block;
  // Each call appends one line; once the block reaches 1 << 16 = 65536 bytes it goes to stdout and
  // starts again, so large outputs are written in batches.
  const auto put = [&](uint64_t count, const std::string& label) {
    block += std::to_string(count);
    block += '\t';
    // The share is taken of stats.lines, all lines read, so the "(no @)" lines count toward every
    // share.
    block += ql::FormatShare(count, stats.lines);
    block += "%\t";
    block += label;
    block += '\n';
    if (block.size() >= (size_t{1} << 16)) {
      std::fwrite(block.data(), 1, block.size(), stdout);
      block.clear();
    }
  };
  for (const ql::TDomainCount& c : stats.domains) put(c.count, c.domain);
  // The "(no @)" line is printed even when its count is zero.
  put(stats.withoutAt, "(no @)");
  // Writes what is left below the threshold.
  std::fwrite(block.data(), 1, block.size(), stdout);
  FlushStandardOutput();
  return kExitOk;
}

}  // namespace qlcli
