// quillon-cli extract: the addresses of CSV files and free text, one per line.
#include <cstdio>
#include <string>
#include <vector>

#include "qlAddressImport.h"
#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

namespace qlcli {

extern const char* const kExtractUsage;
const char* const kExtractUsage = "quillon-cli extract [--column NAME] -o OUT FILE...";

namespace {

// Any delimiter other than ';' or a tab is reported as "comma".
std::string DelimiterName(char delimiter) {
  switch (delimiter) {
    case ';':
      return "semicolon";
    case '\t':
      return "tab";
    default:
      return "comma";
  }
}

// The report's column is zero-based and is shown one-based, so column 2 with header Email reads
// "from column 3 \"Email\"". A negative column means no column was taken, so every token with an @
// was.
std::string Describe(const std::string& path, const ql::TImportReport& report) {
  std::string line = "extract: " + path + ": " + std::to_string(report.addresses) + " addresses ";
  if (report.column >= 0)
    line += "from column " + std::to_string(report.column + 1) + " \"" + report.columnHeader + "\"";
  else
    line += "from every token with an @";
  return line + " (" + std::to_string(report.records) + " records, " +
         ql::EncodingName(report.encoding) + ", " + DelimiterName(report.delimiter) + ")";
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
  // Only --output and --column take values; -o is accepted as another spelling of --output.
  TArgs parsed(args, {"--output", "--column"}, {}, {{"-o", "--output"}});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kExtractUsage);
    return kExitOk;
  }
  const std::string output = parsed.Single("--output");
  if (output.empty()) throw EUsage("missing -o OUT");
  if (parsed.Operands().empty()) throw EUsage("no input FILE given");
  ql::TImportOptions options;
  options.columnName = parsed.Single("--column");
  // Has tells an explicit empty name apart from no --column at all: the first is a usage error,
  // the second leaves columnName empty.
  if (parsed.Has("--column") && options.columnName.empty()) throw EUsage("--column needs a name");
  CheckStandardInputOnce(parsed.Operands());
  // Fail before the reading when the output cannot be written.
  if (!IsStandardOutput(output)) ql::CheckCanCreate(output);

  const TInputs files;
  ql::TAddressList emails;
  // The collected list compares addresses ignoring letter case.
  emails.SetCaseSensitive(false);
  for (const std::string& path : parsed.Operands()) {
    ShowProgressLine("extract: reading " + path);
    // Each file gets a fresh vector, so the addresses reach the list file by file, in the order of
    // the operands.
    std::vector<std::string> addresses;
    const ql::TImportReport report = ql::ExtractAddressesFromFile(path, options, addresses, files);
    emails.AddLines(addresses);
    Status(Describe(path, report));
  }
  ShowProgressLine("extract: writing " + output);
  WriteListOutput(output, false, emails);
  ClearProgressLine();
  return kExitOk;
}

}  // namespace qlcli
