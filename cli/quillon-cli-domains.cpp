// quillon-cli check-domains: which domains of address lists receive mail,
// asked over DNS.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlDomainCheck.h"
#include "qlListFiles.h"
#include "qlMailDomains.h"
#include "quillon-cli-common.h"

namespace qlcli {

// Declared extern so that the const definition below is visible to other files.
extern const char* const kCheckDomainsUsage;
const char* const kCheckDomainsUsage =
    "quillon-cli check-domains [--server HOST[:PORT]] [--timeout SECONDS] [--concurrency N] "
    "FILE...";

namespace {

// Parses base 10 and rejects empty text, trailing characters ("30s"), and values below 1 or above
// max ("0", or an overflow that strtol clamps). strtol skips leading whitespace, so " 5" is
// accepted.
int PositiveNumber(const std::string& option, const std::string& text, int max) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > max) {
    throw EUsage(option + " needs a whole number from 1 to " + std::to_string(max) + ", not '" +
                 text + "'");
  }
  return static_cast<int>(value);
}

}  // namespace

int RunCheckDomains(const std::vector<std::string>& args) {
  TArgs parsed(args, {"--server", "--timeout", "--concurrency"}, {});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kCheckDomainsUsage);
    return kExitOk;
  }
  if (parsed.Operands().empty()) throw EUsage("no input FILE given");
  ql::TDomainCheckOptions options;
  options.servers = parsed.Single("--server");
  // "--server=" sets the option but leaves it empty.
  if (parsed.Has("--server") && options.servers.empty()) throw EUsage("--server needs HOST[:PORT]");
  if (parsed.Has("--timeout")) {
    // Seconds become milliseconds: at most 600 gives 600000.
    options.timeoutMs = PositiveNumber("--timeout", parsed.Single("--timeout"), 600) * 1000;
  }
  if (parsed.Has("--concurrency")) {
    options.concurrency = PositiveNumber("--concurrency", parsed.Single("--concurrency"), 10000);
  }
  CheckStandardInputOnce(parsed.Operands());
  // The resolver first: a bad server fails before any file is read.
  ql::TDomainChecker checker(options);
  const TInputs files;
  WarnAboutListFiles(parsed.Operands(), files);

  ql::TAddressList lines;
  // Case-insensitive, like the list in check-list.
  lines.SetCaseSensitive(false);
  ShowProgressLine("check-domains: reading");
  ql::OpenListFiles(parsed.Operands(), false, lines, nullptr, files);
  const std::vector<ql::TMailDomain> domains = ql::CollectMailDomains(lines);
  std::vector<std::string> names;
  names.reserve(domains.size());
  for (const ql::TMailDomain& d : domains) names.push_back(d.domain);

  TTerminalProgress progress("check-domains (" + checker.Servers() + ")", "domains");
  // results is read by the same index as names. The loop below needs at least names.size()
  // entries.
  const std::vector<ql::TDomainResult> results = checker.Check(names, progress);
  ClearProgressLine();

  // Builds the whole report as one string and writes it with a single fwrite. Each line is DOMAIN,
  // tab, VERDICT, tab, DETAIL.
  std::string block;
  for (size_t i = 0; i < names.size(); ++i) {
    block += names[i];
    block += '\t';
    block += ql::VerdictName(results[i].verdict);
    block += '\t';
    block += results[i].detail;
    block += '\n';
  }
  std::fwrite(block.data(), 1, block.size(), stdout);
  // A write failure, such as a closed pipe, becomes a thrown error instead of a silent loss.
  FlushStandardOutput();
  return kExitOk;
}

}  // namespace qlcli
