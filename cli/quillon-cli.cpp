// quillon-cli: Clean List, Split List and the address check from a shell.
//
//   quillon-cli clean -o OUT [--remove FILE]... [--domains FILE] [--text FILE]
//                     [--quoted] [--quoted-out] [--international] FILE...
//   quillon-cli split (--per-file P | --files F) --prefix X [--folder D] FILE
//   quillon-cli check ADDRESS...
//   quillon-cli extract [--column NAME] -o OUT FILE...
//   quillon-cli stats FILE...
//   quillon-cli check-list [--disposable] [--roles] [--typos] [--international]
//                          [--allow DOMAIN]... FILE...
//   quillon-cli compare (--both | --only-first | --only-second) FIRST SECOND -o OUT
//   quillon-cli check-domains [--server HOST[:PORT]] [--timeout SECONDS]
//                             [--concurrency N] FILE...
//   quillon-cli convert-domains (--to-ascii | --to-unicode) FILE... -o OUT
//
// Exit codes: 0 success, 1 failure (the engine's message on stderr), 2 usage.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "qlErrors.h"
#include "qlVersion.h"
#include "quillon-cli-common.h"

namespace qlcli {
// Declared here so main can dispatch to them; RunExtract and RunStats are defined in the extract
// and stats files above.
int RunExtract(const std::vector<std::string>& args);
int RunStats(const std::vector<std::string>& args);
int RunCheckList(const std::vector<std::string>& args);
int RunCompare(const std::vector<std::string>& args);
int RunCheckDomains(const std::vector<std::string>& args);
int RunConvertDomains(const std::vector<std::string>& args);
// These match the extern definitions in the command files, such as kExtractUsage and kStatsUsage.
extern const char* const kExtractUsage;
extern const char* const kStatsUsage;
extern const char* const kCheckListUsage;
extern const char* const kCompareUsage;
extern const char* const kCheckDomainsUsage;
extern const char* const kConvertDomainsUsage;
}  // namespace qlcli

namespace {

// Printed as it stands by --help, -h or help.
const char* const kHelp =
    "Usage:\n"
    "  quillon-cli clean -o OUT [--remove FILE]... [--domains FILE] [--text FILE]\n"
    "                    [--quoted] [--quoted-out] [--international] FILE...\n"
    "  quillon-cli split (--per-file P | --files F) --prefix X [--folder D] FILE\n"
    "  quillon-cli check ADDRESS...\n"
    "  quillon-cli extract [--column NAME] -o OUT FILE...\n"
    "  quillon-cli stats FILE...\n"
    "  quillon-cli check-list [--disposable] [--roles] [--typos] [--international]\n"
    "                         [--allow DOMAIN]... FILE...\n"
    "  quillon-cli compare (--both | --only-first | --only-second) FIRST SECOND\n"
    "                      -o OUT\n"
    "  quillon-cli check-domains [--server HOST[:PORT]] [--timeout SECONDS]\n"
    "                            [--concurrency N] FILE...\n"
    "  quillon-cli convert-domains (--to-ascii | --to-unicode) FILE... -o OUT\n"
    "  quillon-cli --help\n"
    "  quillon-cli --version\n"
    "\n"
    "clean   Loads every FILE in order into the Email List, cleans it and writes\n"
    "        the result to OUT: sorted, duplicates removed ignoring letter case\n"
    "        (the first occurrence survives), malformed addresses removed,\n"
    "        addresses whose domain part holds a domain filter entry removed,\n"
    "        addresses holding a text filter entry removed, addresses on the\n"
    "        Remove List removed. Prints one line per stage to stderr.\n"
    "  -o, --output OUT  the cleaned list (replaced only when fully written)\n"
    "  --remove FILE     addresses to remove (plain format; may be repeated)\n"
    "  --domains FILE    domain filter entries, one per line\n"
    "  --text FILE       text filter entries, one per line\n"
    "  --quoted          read the input FILEs in the quoted format (\"E\",\"\")\n"
    "  --quoted-out      write OUT in the quoted format\n"
    "  --international   keep international addresses: UTF-8 local parts\n"
    "                    (RFC 6532) and internationalised domain names (IDNA\n"
    "                    2008) in U-labels or A-labels (xn--); without it only\n"
    "                    ASCII addresses pass\n"
    "\n"
    "split   Writes FILE as numbered files X1.adr, X2.adr, ... into folder D\n"
    "        (default: the current folder; created with its parents if missing).\n"
    "  --per-file P      P addresses per file; the last file takes the rest\n"
    "  --files F         F files of equal size; the last file also takes the\n"
    "                    addresses left over\n"
    "  --prefix X        the file name prefix\n"
    "  --folder D        the output folder\n"
    "\n"
    "check   Prints every ADDRESS with \"valid\" or \"invalid\"; exits 0 only when\n"
    "        all are valid.\n"
    "\n"
    "extract Writes the addresses found in CSV files or free text to OUT, one per\n"
    "        line, in the order met: the column named NAME, else the column whose\n"
    "        header is \"email\", \"e-mail\" or \"Email Address\" (letter case and\n"
    "        blanks ignored), else every token holding an @. Comma, semicolon and\n"
    "        tab delimiters and UTF-8, Latin-1 and UTF-16 (with a byte-order mark)\n"
    "        are detected; OUT is UTF-8.\n"
    "  --column NAME     the column to take, by its header\n"
    "\n"
    "stats   Prints one line per domain of the lines of every FILE:\n"
    "        COUNT<tab>SHARE%<tab>DOMAIN, largest count first (equal counts in\n"
    "        byte order), domains compared ignoring letter case, the share of all\n"
    "        lines with two decimals; the last line counts the lines without an @\n"
    "        as \"(no @)\".\n"
    "\n"
    "check-list\n"
    "        Prints one line per finding in the valid addresses of every FILE, in\n"
    "        list order: ADDRESS<tab>CATEGORY<tab>DETAIL. disposable: the domain\n"
    "        or a parent of it down to the registrable domain is a throw-away\n"
    "        mailbox domain (DETAIL: the listed domain); role: the local part is\n"
    "        a role name, letter case and - _ . ignored (DETAIL: the name); typo:\n"
    "        the domain looks mistyped (DETAIL: the suggested address);\n"
    "        international: the local part is not ASCII, so only servers that\n"
    "        offer SMTPUTF8 take the address (DETAIL: needs SMTPUTF8; with this\n"
    "        check, valid international addresses are looked at by every check).\n"
    "        An address gets one line per check that flags it, in that order.\n"
    "        Exits 0 also when addresses were flagged.\n"
    "  --disposable, --roles, --typos, --international\n"
    "                    the checks to run (all four when none is given)\n"
    "  --allow DOMAIN    never flag DOMAIN and its subdomains as disposable\n"
    "                    (may be repeated)\n"
    "\n"
    "compare Writes to OUT the addresses in both lists, only in FIRST or only in\n"
    "        SECOND, compared ignoring letter case, in the order of the list they\n"
    "        come from, first occurrences only; prints the three counts.\n"
    "\n"
    "check-domains\n"
    "        Asks DNS whether the domains of the addresses of every FILE receive\n"
    "        mail and prints one line per distinct domain, in the order of first\n"
    "        appearance: DOMAIN<tab>RESULT<tab>DETAIL, the domain as written,\n"
    "        folded to lower case. RESULT is mail (MX records, DETAIL the\n"
    "        exchanges by preference; or, without MX, an A or AAAA record),\n"
    "        no-mail (\"null MX\", or \"no MX, A or AAAA\"), no-domain (the name\n"
    "        does not exist) or unknown (time-out, SERVFAIL, REFUSED after one\n"
    "        retry). Names are asked in their ASCII (A-label) form. The only\n"
    "        command that uses the network.\n"
    "  --server HOST[:PORT]  the DNS server to ask (an IP address; default:\n"
    "                    the servers of /etc/resolv.conf)\n"
    "  --timeout SECONDS time-out of each try (default 3)\n"
    "  --concurrency N   domains asked at once (default 64)\n"
    "convert-domains\n"
    "        Loads every FILE in order and writes its lines to OUT with every\n"
    "        domain (the text after the first @) rewritten: --to-ascii turns\n"
    "        labels with non-ASCII characters into A-labels (xn--), --to-unicode\n"
    "        turns A-labels into U-labels (IDNA 2008); other labels, the local\n"
    "        parts and the order stay. A domain that is not a valid\n"
    "        internationalised domain name stays as it is; stderr says how many\n"
    "        lines were converted and how many did not convert.\n"
    "\n"
    "A FILE given as - is standard input (read once, as it comes); -o - writes\n"
    "OUT to standard output.\n"
    "List files are plain text, one address per line; CR LF, CR and LF all end\n"
    "a line, and lines are written with CR LF.\n"
    "Exit status: 0 success, 1 failure or an invalid address, 2 usage error.\n";

// Clears the progress line first, so the message does not land after a half-written progress line.
// With an empty problem, only the usage lines are printed. The result is the usage exit status.
int Usage(const std::string& problem, const char* usage) {
  qlcli::ClearProgressLine();
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", qlcli::kProgramName, problem.c_str());
  std::fprintf(stderr, "usage: %s\nTry '%s --help' for more information.\n", usage,
               qlcli::kProgramName);
  return qlcli::kExitUsage;
}

// Prints the program name and the message to stderr after clearing the progress line, and returns
// the failure exit status.
int Fail(const std::string& message) {
  qlcli::ClearProgressLine();
  std::fprintf(stderr, "%s: %s\n", qlcli::kProgramName, message.c_str());
  return qlcli::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is dropped, so args holds the command followed by its own arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* const overall =
      "quillon-cli "
      "clean|split|check|extract|stats|check-list|compare|check-domains|convert-domains ...";
  if (args.empty()) return Usage("no command given", overall);
  const std::string command = args.front();
  // The command is removed, so each Run function sees only the arguments after it.
  args.erase(args.begin());
  // The help spellings are only recognised as the first argument; after a command, --help goes to
  // that command's own parser.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return qlcli::kExitOk;
  }
  // puts returns a negative value on error, so the comparison makes the exit status 1 when the
  // version line cannot be written and 0 otherwise.
  if (command == "--version") return std::puts("quillon-cli " QUILLON_VERSION) < 0;

  // The command and its usage line are chosen together, so a usage error thrown by the command
  // prints that command's usage rather than the overall one.
  int (*run)(const std::vector<std::string>&) = nullptr;
  const char* usage = overall;
  if (command == "clean") {
    run = &qlcli::RunClean;
    usage = qlcli::kCleanUsage;
  } else if (command == "split") {
    run = &qlcli::RunSplit;
    usage = qlcli::kSplitUsage;
  } else if (command == "check") {
    run = &qlcli::RunCheck;
    usage = qlcli::kCheckUsage;
  } else if (command == "extract") {
    run = &qlcli::RunExtract;
    usage = qlcli::kExtractUsage;
  } else if (command == "stats") {
    run = &qlcli::RunStats;
    usage = qlcli::kStatsUsage;
  } else if (command == "check-list") {
    run = &qlcli::RunCheckList;
    usage = qlcli::kCheckListUsage;
  } else if (command == "compare") {
    run = &qlcli::RunCompare;
    usage = qlcli::kCompareUsage;
  } else if (command == "check-domains") {
    run = &qlcli::RunCheckDomains;
    usage = qlcli::kCheckDomainsUsage;
  } else if (command == "convert-domains") {
    run = &qlcli::RunConvertDomains;
    usage = qlcli::kConvertDomainsUsage;
  } else {
    // An unknown command gets the overall usage line.
    return Usage("unknown command '" + command + "'", overall);
  }

  // Inputs are read through mappings: one that becomes shorter meanwhile
  // ends the program with a message naming it.
  ql::GuardMappedReads(qlcli::kProgramName);
  try {
    const int code = run(args);
    // The flush sits inside the try, so an exception it throws is handled like one from the
    // command.
    qlcli::FlushStandardOutput();
    return code;
  } catch (const qlcli::EUsage& e) {
    // A usage error reports the problem with the chosen command's usage line and returns the usage
    // status.
    return Usage(e.what(), usage);
  } catch (const std::bad_alloc&) {
    // This must come before the std::exception handler, because std::bad_alloc derives from
    // std::exception and would otherwise get the general message.
    return Fail("Out of memory");
  } catch (const std::exception& e) {
    // The system's reason is named too ("Cannot open file x: Is a directory").
    return Fail(ql::MessageWithReason(e));
  }
}
