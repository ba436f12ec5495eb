// quillon-cli check-list and compare, end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "cli_testutil.h"

namespace {

using ql::test::RunResult;

// Adds Shell() for pipelines that Run() cannot express.
class CliChecksTest : public ql::test::TCliFixture {
 protected:
  // Runs a shell script in the work folder, quillon-cli named by $CLI.
  RunResult Shell(const std::string& script) {
    using ql::test::Quote;
    // Standard output and error go to files under dir_ so they can be read back. Standard input
    // comes from /dev/null, so a command that reads it gets end of file at once.
    const std::string command = "cd " + Quote(work_.string()) +
                                " && CLI=" + Quote(binary_.string()) + " sh -c " + Quote(script) +
                                " >" + Quote((dir_ / "stdout").string()) + " 2>" +
                                Quote((dir_ / "stderr").string()) + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult result;
    // A shell that ends by a signal has no exit status; it is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ql::test::ReadAll(dir_ / "stdout");
    result.err = ql::test::ReadAll(dir_ / "stderr");
    return result;
  }
};

// Findings come in list order across both files. For one address they come as disposable, role,
// typo. The disposable check matches a subdomain (x.mailinator.com gives mailinator.com), and the
// role is reported in lower case. Addresses with no finding and the line without an @ print
// nothing.
TEST_F(CliChecksTest, CheckListPrintsOneLinePerFindingInListOrder) {
  Put("a.adr", "info@gmial.com\r\njohn@example.com\r\nbad line\r\nNo-Reply@x.mailinator.com\r\n");
  Put("b.adr", "ann@ymail.com\nann@gmx.de\nbob@hotmail.con\n");
  const RunResult all = Run({"check-list", "a.adr", "b.adr"});
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(all.out,
            "info@gmial.com\tdisposable\tgmial.com\n"
            "info@gmial.com\trole\tinfo\n"
            "info@gmial.com\ttypo\tinfo@gmail.com\n"
            "No-Reply@x.mailinator.com\tdisposable\tmailinator.com\n"
            "No-Reply@x.mailinator.com\trole\tno-reply\n"
            "bob@hotmail.con\ttypo\tbob@hotmail.com\n");
  // The lines with an @ are counted as addresses: 3 in a.adr (the bad line is not one) plus 3 in
  // b.adr make 6.
  EXPECT_NE(all.err.find("6 addresses checked, 2 disposable, 2 role, 2 typo"), std::string::npos)
      << all.err;

  // The two flags choose the kinds, so no role lines appear. --allow is taken both as a separate
  // word and after "=". Allowing both domains drops both disposable findings, yet the typo for
  // gmial.com is still reported.
  const RunResult some = Run({"check-list", "--typos", "--disposable", "--allow", "mailinator.com",
                              "--allow=gmial.com", "a.adr", "b.adr"});
  EXPECT_EQ(some.exitCode, 0) << some.err;
  EXPECT_EQ(some.out,
            "info@gmial.com\ttypo\tinfo@gmail.com\n"
            "bob@hotmail.con\ttypo\tbob@hotmail.com\n");

  const RunResult roles = Run({"check-list", "--roles", "a.adr"});
  EXPECT_EQ(roles.out,
            "info@gmial.com\trole\tinfo\n"
            "No-Reply@x.mailinator.com\trole\tno-reply\n");
}

// A missing input is exit 1 with nothing on standard output. A missing file, an empty --allow and
// an unknown option are usage errors, exit 2.
TEST_F(CliChecksTest, CheckListFailures) {
  const RunResult missing = Run({"check-list", "none.adr"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Cannot open file none.adr"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(Run({"check-list"}).exitCode, 2);
  EXPECT_EQ(Run({"check-list", "--allow", "", "a.adr"}).exitCode, 2);
  EXPECT_EQ(Run({"check-list", "--spam", "a.adr"}).exitCode, 2);
}

TEST_F(CliChecksTest, CompareWritesTheChosenSet) {
  Put("first.adr", "c@x.y\r\nA@x.y\r\nb@x.y\r\nc@x.y\r\na@x.y\r\n");
  Put("second.adr", "d@x.y\nB@X.Y\na@x.y\ne@x.y\nD@x.y\n");
  struct Case {
    const char* option;
    const char* expected;
  };
  for (const Case& c : {Case{"--both", "A@x.y\r\nb@x.y\r\n"}, Case{"--only-first", "c@x.y\r\n"},
                        Case{"--only-second", "d@x.y\r\ne@x.y\r\n"}}) {
    const RunResult run = Run({"compare", c.option, "first.adr", "second.adr", "-o", "out.adr"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Get("out.adr"), c.expected) << c.option;
    EXPECT_NE(run.err.find("2 in both, 1 only in the first, 2 only in the second"),
              std::string::npos)
        << run.err;
  }
}

// Each usage error leaves out.adr unchanged and leaves no extra file behind: no mode, two modes,
// one input, three inputs, no -o.
TEST_F(CliChecksTest, CompareFailuresKeepTheOldOutput) {
  Put("first.adr", "a@x.y\n");
  Put("out.adr", "old\r\n");
  const RunResult missing = Run({"compare", "--both", "first.adr", "none.adr", "-o", "out.adr"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Cannot open file none.adr"), std::string::npos) << missing.err;
  EXPECT_EQ(Get("out.adr"), "old\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"compare", "first.adr", "first.adr", "-o", "out.adr"},
        {"compare", "--both", "--only-first", "first.adr", "first.adr", "-o", "out.adr"},
        {"compare", "--both", "first.adr", "-o", "out.adr"},
        {"compare", "--both", "first.adr", "first.adr", "first.adr", "-o", "out.adr"},
        {"compare", "--both", "first.adr", "first.adr"}}) {
    const RunResult usage = Run(args);
    EXPECT_EQ(usage.exitCode, 2) << args.size();
    EXPECT_NE(usage.err.find("usage: quillon-cli compare"), std::string::npos) << usage.err;
  }
  EXPECT_EQ(Get("out.adr"), "old\r\n");
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"first.adr", "out.adr"}));
}

TEST_F(CliChecksTest, StandardInputAndOutput) {
  Put("second.adr", "b@x.y\r\n");
  RunResult r = Shell("printf 'info@x.org\\r\\nann@gmail.con\\r\\n' | \"$CLI\" check-list -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "info@x.org\trole\tinfo\nann@gmail.con\ttypo\tann@gmail.com\n");

  r = Shell("printf 'a@x.y\\nB@x.y\\n' | \"$CLI\" compare --both - second.adr -o -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "B@x.y\r\n");
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"second.adr"});  // no temporary file

  r = Shell("printf 'a@x.y\\n' | \"$CLI\" compare --both - - -o -");
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliChecksTest, HelpDescribesBothCommands) {
  const RunResult help = Run({"--help"});
  EXPECT_NE(help.out.find("quillon-cli check-list [--disposable]"), std::string::npos);
  EXPECT_NE(help.out.find("quillon-cli compare (--both | --only-first | --only-second)"),
            std::string::npos);
}

}  // namespace
