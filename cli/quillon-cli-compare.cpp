// quillon-cli compare: the addresses two lists share, or that only one holds.
#include <cstdio>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlCompareLists.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

namespace qlcli {

// Declared extern so that the const definition below is visible to other files.
extern const char* const kCompareUsage;
const char* const kCompareUsage =
    "quillon-cli compare (--both | --only-first | --only-second) FIRST SECOND -o OUT";

int RunCompare(const std::vector<std::string>& args) {
  TArgs parsed(args, {"--output"}, {"--both", "--only-first", "--only-second"},
               {{"-o", "--output"}});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kCompareUsage);
    return kExitOk;
  }
  // Counts the three set flags, which must add up to exactly one. Zero or two flags give the same
  // usage error.
  const int chosenCount = (parsed.Flag("--both") ? 1 : 0) + (parsed.Flag("--only-first") ? 1 : 0) +
                          (parsed.Flag("--only-second") ? 1 : 0);
  if (chosenCount != 1) throw EUsage("give one of --both, --only-first, --only-second");
  const ql::TCompareSet chosen = parsed.Flag("--both")         ? ql::TCompareSet::Both
                                 : parsed.Flag("--only-first") ? ql::TCompareSet::OnlyFirst
                                                               : ql::TCompareSet::OnlySecond;
  const std::string output = parsed.Single("--output");
  if (output.empty()) throw EUsage("missing -o OUT");
  // Exactly two operands are needed: FIRST and SECOND.
  if (parsed.Operands().size() != 2) throw EUsage("give two input files, FIRST and SECOND");

  CheckStandardInputOnce(parsed.Operands());
  // Recovers the output folder and checks the output can be created before the two lists are read.
  PrepareOutputFile(output);
  const TInputs files;
  WarnAboutListFiles(parsed.Operands(), files);
  ql::TAddressList first;
  ql::TAddressList second;
  ShowProgressLine("compare: reading");
  // Each file goes into its own list. FIRST and SECOND keep their order, which decides what
  // OnlyFirst and OnlySecond mean.
  ql::OpenListFiles({parsed.Operands()[0]}, false, first, nullptr, files);
  ql::OpenListFiles({parsed.Operands()[1]}, false, second, nullptr, files);
  const ql::TCompareResult result = ql::CompareLists(first, second, chosen);
  // The summary gives all three counts, though only the chosen set is written.
  Status("compare: " + std::to_string(result.counts.both) + " in both, " +
         std::to_string(result.counts.onlyFirst) + " only in the first, " +
         std::to_string(result.counts.onlySecond) + " only in the second");

  ql::TAddressList chosenLines;
  // Collects the lines of the chosen set from both lists, using the result computed above.
  ql::AddCompareSet(first, second, chosen, result, chosenLines);
  ShowProgressLine("compare: writing " + output);
  // Written unquoted; "-" sends the lines to standard output.
  WriteListOutput(output, false, chosenLines);
  ClearProgressLine();
  return kExitOk;
}

}  // namespace qlcli
