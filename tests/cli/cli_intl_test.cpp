// quillon-cli and international addresses: clean --international,
// check-list --international and convert-domains, end to end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_testutil.h"

namespace {

using ql::test::RunResult;
using ::testing::HasSubstr;
using CliIntlTest = ql::test::TCliFixture;

// The seven lines mix non-ASCII local parts and domains, a local part built with a combining mark,
// two ASCII-encoded xn-- domains of which one does not decode, and CRLF line ends; both clean runs
// below count against exactly these seven lines.
const char* const kMixed =
    "jos\u00e9@ex\u00e4mple.es\r\n"
    "b@x.example\r\n"
    "jose\u0301@x.example\r\n"
    "info@xn--bcher-kva.de\r\n"
    "a@xn--zz.example\r\n"
    "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a\r\n"
    "user@a\u05d0.com\r\n";

TEST_F(CliIntlTest, CleanKeepsInternationalAddressesOnlyWhenAsked) {
  Put("in.adr", kMixed);
  // Without --international every line holding a non-ASCII byte is malformed: the first, third,
  // sixth and seventh lines go, 7 - 4 = 3 left. Both xn-- domains stay here because they are plain
  // ASCII, and the output is in plain byte order.
  RunResult off = Run({"clean", "-o", "off.adr", "in.adr"});
  ASSERT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(Get("off.adr"), "a@xn--zz.example\r\nb@x.example\r\ninfo@xn--bcher-kva.de\r\n");
  EXPECT_THAT(off.err, HasSubstr("stage 2/5 (malformed): removed 4, 3 left"));

  // With the flag the first and sixth lines are kept and the third, fifth and seventh are removed,
  // 7 - 3 = 4 left. The fifth line passes without the flag but fails with it, so the encoded label
  // is itself checked once the flag is given.
  RunResult on = Run({"clean", "--international", "-o", "on.adr", "in.adr"});
  ASSERT_EQ(on.exitCode, 0) << on.err;
  // Byte for byte, in the list's order (the collation's).
  EXPECT_EQ(Get("on.adr"),
            "b@x.example\r\ninfo@xn--bcher-kva.de\r\njos\u00e9@ex\u00e4mple.es\r\n"
            "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a\r\n");
  EXPECT_THAT(on.err, HasSubstr("stage 2/5 (malformed): removed 3, 4 left"));
}

// Only the two addresses with a non-ASCII local part are reported as needing SMTPUTF8. The address
// whose sole non-ASCII part is its domain is not flagged by this check; it shows up only under the
// role check further down.
TEST_F(CliIntlTest, CheckListFlagsAddressesThatNeedSmtpUtf8) {
  Put("in.adr",
      "jos\u00e9@example.com\r\ninfo@b\u00fccher.de\r\n\u00e9t\u00e9@mailinator.com\r\n"
      "plain@example.com\r\n");
  const RunResult only = Run({"check-list", "--international", "in.adr"});
  // The summary counts all four addresses even though only the international check was chosen, and
  // the other counters stay at 0.
  EXPECT_EQ(only.exitCode, 0) << only.err;
  EXPECT_EQ(only.out,
            "jos\u00e9@example.com\tinternational\tneeds SMTPUTF8\n"
            "\u00e9t\u00e9@mailinator.com\tinternational\tneeds SMTPUTF8\n");
  EXPECT_THAT(only.err, HasSubstr("4 addresses checked, 0 disposable, 0 role, 0 typo, "
                                  "2 international"));
  // All checks when none is chosen; international addresses are looked at by each.
  const RunResult all = Run({"check-list", "in.adr"});
  // Lines keep the input order. An address that fails two checks gets one line per check, with the
  // disposable line before the international one.
  EXPECT_EQ(all.out,
            "jos\u00e9@example.com\tinternational\tneeds SMTPUTF8\n"
            "info@b\u00fccher.de\trole\tinfo\n"
            "\u00e9t\u00e9@mailinator.com\tdisposable\tmailinator.com\n"
            "\u00e9t\u00e9@mailinator.com\tinternational\tneeds SMTPUTF8\n");
  // Without it, only ASCII addresses are checked, as before.
  const RunResult some = Run({"check-list", "--disposable", "in.adr"});
  // Only the fourth, plain address is checked, so the disposable-domain address with a non-ASCII
  // local part is not reported; the count of 1 in the summary shows this.
  EXPECT_EQ(some.out, "");
  EXPECT_THAT(some.err, HasSubstr("1 addresses checked"));
}

TEST_F(CliIntlTest, ConvertDomainsBothWays) {
  Put("in.adr",
      "a@b\u00fccher.de\r\nno address\r\njos\u00e9@B\u00fccher.DE\r\nc@\uff42x.de\r\n"
      "d@xn--fa-hia.de\r\n");
  // Options may follow the inputs. Only labels with non-ASCII letters change: in the third line
  // the label is lowercased as it is encoded, the ASCII top-level label keeps its upper case and
  // the local part is untouched. The c@ line cannot be converted and is kept verbatim. The line
  // with no address and the line that is already ASCII count as neither converted nor failed,
  // which gives 5 lines, 2 converted, 1 not.
  const RunResult ascii = Run({"convert-domains", "--to-ascii", "in.adr", "-o", "ascii.adr"});
  ASSERT_EQ(ascii.exitCode, 0) << ascii.err;
  EXPECT_EQ(Get("ascii.adr"),
            "a@xn--bcher-kva.de\r\nno address\r\njos\u00e9@xn--bcher-kva.DE\r\nc@\uff42x.de\r\n"
            "d@xn--fa-hia.de\r\n");
  EXPECT_EQ(ascii.err,
            "convert-domains: 5 lines, 2 converted, 1 did not convert (kept as they were)\n");

  const RunResult unicode =
      Run({"convert-domains", "--to-unicode", "ascii.adr", "--output=unicode.adr"});
  ASSERT_EQ(unicode.exitCode, 0) << unicode.err;
  EXPECT_EQ(Get("unicode.adr"),
            "a@b\u00fccher.de\r\nno address\r\njos\u00e9@b\u00fccher.DE\r\nc@\uff42x.de\r\n"
            "d@fa\u00df.de\r\n");
  EXPECT_THAT(unicode.err, HasSubstr("3 converted, 0 did not convert"));

  // Several inputs in order; standard output.
  Put("more.adr", "x@xn--zz.de\n");
  // Inputs are processed in the order given, and "-o -" sends the result to standard output. The
  // second file's LF-ended line is written with CRLF. Only the d@ line converts, and the xn--zz
  // label fails.
  const RunResult both = Run({"convert-domains", "--to-unicode", "in.adr", "more.adr", "-o", "-"});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_THAT(both.out, HasSubstr("d@fa\u00df.de\r\nx@xn--zz.de\r\n"));
  EXPECT_THAT(both.err, HasSubstr("1 converted, 1 did not convert"));
}

TEST_F(CliIntlTest, ConvertDomainsUsageAndFailures) {
  Put("in.adr", "a@b\u00fccher.de\r\n");
  // Four usage errors: no direction, both directions, no -o, and no input file; each must exit
  // with 2 and print the command's usage line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert-domains", "in.adr", "-o", "out.adr"},
        {"convert-domains", "--to-ascii", "--to-unicode", "in.adr", "-o", "out.adr"},
        {"convert-domains", "--to-ascii", "in.adr"},
        {"convert-domains", "--to-ascii", "-o", "out.adr"}}) {
    const RunResult r = Run(args);
    // The argument count only labels which iteration failed.
    EXPECT_EQ(r.exitCode, 2) << args.size();
    EXPECT_THAT(r.err, HasSubstr("usage: quillon-cli convert-domains"));
  }
  // An input that cannot be opened is a runtime failure (exit 1), not a usage error, and it leaves
  // no output or temporary file in the work folder.
  const RunResult missing = Run({"convert-domains", "--to-ascii", "none.adr", "-o", "out.adr"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("Cannot open file none.adr"));
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"in.adr"});
  const RunResult help = Run({"--help"});
  EXPECT_THAT(help.out, HasSubstr("quillon-cli convert-domains (--to-ascii | --to-unicode)"));
  EXPECT_THAT(help.out, HasSubstr("[--international]"));
}

}  // namespace
