// quillon-cli extract and stats end to end: the binary run on small files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "cli_testutil.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Outcome = ql::test::RunResult;
using CliImportTest = ql::test::TCliFixture;

TEST_F(CliImportTest, ExtractTakesTheEmailColumnThenTokensOfFreeText) {
  Put("export.csv",
      "\xEF\xBB\xBF\"First Name\";\"Email Address\";\"Notes\"\r\n"
      "Ann;ann@x.org;\"call, then \"\"mail\"\" x@y.z\"\r\n"
      "M\xC3\xBCller;\" m\xC3\xBC@y.de \";\"two\r\nlines\"\r\n"
      ";;\r\n");
  Put("note.txt", "Write to <bob@y.com> or carl@z.net.\nann@x.org\n");
  const Outcome r = Run({"extract", "-o", "out.adr", "export.csv", "note.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Get("out.adr"),
            "ann@x.org\r\nm\xC3\xBC@y.de\r\nbob@y.com\r\ncarl@z.net\r\nann@x.org\r\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err,
      "extract: export.csv: 2 addresses from column 2 \"Email Address\" (4 records, UTF-8, "
      "semicolon)\n"
      "extract: note.txt: 3 addresses from every token with an @ (2 records, UTF-8, comma)\n");
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"export.csv", "note.txt", "out.adr"}));
}

// The column name matches without regard to case. The Latin-1 byte for ü is written as UTF-8, and
// the Home column is not taken.
TEST_F(CliImportTest, ExtractByColumnNameFromLatin1Tabs) {
  Put("book.txt", "Name\tWork E-Mail\tHome\nM\xFCller\tm\xFC@w.de\th@h.de\n");
  const Outcome r = Run({"extract", "--column", "work e-mail", "--output=out.adr", "book.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Get("out.adr"), "m\xC3\xBC@w.de\r\n");
  EXPECT_THAT(r.err, HasSubstr("(2 records, Latin-1, tab)"));
}

// A missing column, a missing second input and an uncreatable output each exit 1. The old output
// is kept and no other file appears.
TEST_F(CliImportTest, ExtractFailuresKeepTheOldOutput) {
  Put("a.csv", "Email\na@x.y\n");
  Put("out.adr", "old\r\n");
  Outcome r = Run({"extract", "--column", "Mail", "-o", "out.adr", "a.csv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("quillon-cli: No column \"Mail\" in a.csv\n"));
  r = Run({"extract", "-o", "out.adr", "a.csv", "missing.csv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err,
              HasSubstr("quillon-cli: Cannot open file missing.csv: No such file or directory\n"));
  r = Run({"extract", "-o", "no/such/dir/out.adr", "a.csv"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err,
              HasSubstr("Cannot create file no/such/dir/out.adr: No such file or directory\n"));
  // The output path is checked before any input is read, so no summary line is printed for a.csv.
  EXPECT_THAT(r.err, Not(HasSubstr("extract: a.csv")));  // checked before reading
  EXPECT_EQ(Get("out.adr"), "old\r\n");
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"a.csv", "out.adr"}));
}

// Each usage error exits 2 with the usage line of its own command and creates no file.
TEST_F(CliImportTest, UsageErrors) {
  Put("a.csv", "Email\na@x.y\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"extract", "a.csv"},
                                               {"extract", "-o", "out.adr"},
                                               {"extract", "--column=", "-o", "out.adr", "a.csv"},
                                               {"extract", "--bogus", "a.csv"},
                                               {"stats"},
                                               {"stats", "--column", "x", "a.csv"}}) {
    const Outcome r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_THAT(r.err, HasSubstr("usage: quillon-cli " + args.front()));
  }
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"a.csv"});
}

// Domains group without regard to case under their first spelling. Percentages are of all 8 lines,
// 5 from one.adr and 3 from two.adr, so Mail.com is 3 / 8 = 37.50%. The empty line and "not an
// address" make the 2 "(no @)" lines, which come last.
TEST_F(CliImportTest, StatsPrintsTheDomainsLargestFirstAndTheLinesWithoutAtLast) {
  Put("one.adr", "a@Mail.com\r\nb@x.org\r\n\r\nc@MAIL.COM\r\nnot an address\r\n");
  Put("two.adr", "d@mail.com\ne@b.net\nf@x.ORG\n");
  const Outcome r = Run({"stats", "one.adr", "two.adr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "3\t37.50%\tMail.com\n"
            "2\t25.00%\tx.org\n"
            "1\t12.50%\tb.net\n"
            "2\t25.00%\t(no @)\n");
}

// With no lines, the count and percentage are zero.
TEST_F(CliImportTest, StatsOfAnEmptyFile) {
  Put("empty.adr", "");
  const Outcome r = Run({"stats", "empty.adr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "0\t0.00%\t(no @)\n");
}

TEST_F(CliImportTest, StatsFailures) {
  Put("a.adr", "a@x.y\n");
  Outcome r = Run({"stats", "a.adr", "missing.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot open file missing.adr: No such file or directory\n"));
  // Writing to /dev/full fails with "No space left on device". The check is run only where that
  // device exists.
  if (fs::exists("/dev/full")) {
    r = Run({"stats", "a.adr"}, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Stream write error: standard output: No space left on device\n"));
  }
}

}  // namespace
