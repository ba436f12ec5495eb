// quillon-cli convert-domains: the domains of address lists as A-labels or
// U-labels.
#include <cstdio>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlConvertDomains.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

namespace qlcli {

// Declared extern so that the const definition below is visible to other files.
extern const char* const kConvertDomainsUsage;
const char* const kConvertDomainsUsage =
    "quillon-cli convert-domains (--to-ascii | --to-unicode) FILE... -o OUT";

int RunConvertDomains(const std::vector<std::string>& args) {
  TArgs parsed(args, {"--output"}, {"--to-ascii", "--to-unicode"}, {{"-o", "--output"}});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kConvertDomainsUsage);
    return kExitOk;
  }
  // Equal flags mean neither or both were given; either way it is a usage error.
  if (parsed.Flag("--to-ascii") == parsed.Flag("--to-unicode"))
    throw EUsage("give one of --to-ascii, --to-unicode");
  const ql::TDomainForm form =
      parsed.Flag("--to-ascii") ? ql::TDomainForm::Ascii : ql::TDomainForm::Unicode;
  const std::string output = parsed.Single("--output");
  if (output.empty()) throw EUsage("missing -o OUT");
  if (parsed.Operands().empty()) throw EUsage("no input FILE given");

  CheckStandardInputOnce(parsed.Operands());
  // Output problems are caught before the lists are read.
  PrepareOutputFile(output);
  const TInputs files;
  WarnAboutListFiles(parsed.Operands(), files);
  ql::TAddressList lines;
  ShowProgressLine("convert-domains: reading");
  ql::OpenListFiles(parsed.Operands(), false, lines, nullptr, files);
  TTerminalProgress progress("convert-domains", "parts");
  // lines is the list that is written afterwards. The result carries only the converted and failed
  // counts shown in the status line.
  const ql::TConvertDomainsResult result = ql::ConvertDomainsRecorded(lines, form, progress);
  // The line count is taken from lines after the conversion.
  Status("convert-domains: " + std::to_string(lines.Count()) + " lines, " +
         std::to_string(result.converted) + " converted, " + std::to_string(result.failed) +
         " did not convert (kept as they were)");

  ShowProgressLine("convert-domains: writing " + output);
  WriteListOutput(output, false, lines);
  ClearProgressLine();
  return kExitOk;
}

}  // namespace qlcli
