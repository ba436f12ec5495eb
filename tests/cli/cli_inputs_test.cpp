// quillon-cli and quillon-reg on inputs that are not plain files: standard
// input and output, FIFOs, folders, full outputs, files larger than memory,
// and messages that say why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_testutil.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using ql::test::ReadAll;
using ql::test::RunResult;

class CliInputsTest : public ql::test::TCliFixture {
 protected:
  // Runs a shell script in the work folder, $CLI and $REG naming the two
  // programs; stdout and stderr are kept.
  RunResult Shell(const std::string& script) {
    const fs::path reg = binary_.parent_path() / "quillon-reg";
    const std::string command = "cd " + Quote(work_.string()) + " && CLI=" + Quote(binary_) +
                                " REG=" + Quote(reg) + " XDG_CONFIG_HOME=" + Quote(dir_) +
                                " sh -c " + Quote(script) + " >" + Quote(dir_ / "stdout") + " 2>" +
                                Quote(dir_ / "stderr") + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(dir_ / "stdout");
    result.err = ReadAll(dir_ / "stderr");
    return result;
  }

  static std::string Quote(const fs::path& p) { return ql::test::Quote(p.string()); }
  static std::string Quote(const std::string& s) { return ql::test::Quote(s); }
};

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// "-" reads standard input and "-o -" writes standard output, in a pipe.
TEST_F(CliInputsTest, StandardInputAndOutputInAPipe) {
  Put("remove.adr", "b@x.com\r\n");
  RunResult r = Shell(
      "printf 'c@x.com\\r\\nb@x.com\\r\\na@x.com\\r\\nbad\\r\\n' | "
      "\"$CLI\" clean --remove remove.adr -o - - | tr -d '\\r'");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "a@x.com\nc@x.com\n");
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"remove.adr"});  // no temporary file

  r = Shell("printf 'Write to <ann@x.org>.\\n' | \"$CLI\" extract -o - -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "ann@x.org\r\n");

  r = Shell("printf 'a@x.com\\r\\nb@y.com\\r\\n' | \"$CLI\" stats -");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("1\t50.00%\tx.com\n"));

  r = Shell("printf 'a@x.com\\r\\n' | \"$CLI\" clean -o - - -");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("standard input (-) can be read only once"));
}

// A FIFO is read once: its writer has gone by the time the list is read.
TEST_F(CliInputsTest, AFifoWhoseWriterGoesAwayIsReadOnce) {
  ASSERT_EQ(mkfifo(Path("in.adr").c_str(), 0600), 0);
  for (const char* command : {"clean -o clean.adr in.adr", "split --files 1 --prefix p in.adr",
                              "stats in.adr", "extract -o extract.adr in.adr"}) {
    const RunResult r =
        Shell("(printf 'b@x.com\\r\\na@x.com\\r\\n' > in.adr &) ; timeout 20 \"$CLI\" " +
              std::string(command));
    EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
  }
  EXPECT_EQ(Get("clean.adr"), "a@x.com\r\nb@x.com\r\n");
  EXPECT_EQ(Get("p1.adr"), "b@x.com\r\na@x.com\r\n");
  EXPECT_EQ(Get("extract.adr"), "b@x.com\r\na@x.com\r\n");
}

// Messages name the input and the cause, in our words.
TEST_F(CliInputsTest, MessagesSayWhy) {
  fs::create_directory(work_ / "folder");
  RunResult r = Run({"clean", "-o", "out.adr", "folder"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("quillon-cli: Cannot open file folder: Is a directory\n"));

  Put("list.adr", "a@x.com\r\n");
  r = Run({"stats", "list.adr"}, "/dev/full");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(
      r.err,
      HasSubstr("quillon-cli: Stream write error: standard output: No space left on device"));
  r = Run({"clean", "-o", "-", "list.adr"}, "/dev/full");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Stream write error: standard output: No space left on device"));
  r = Run({"check", "a@x.com"}, "/dev/full");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Stream write error: standard output: No space left on device"));

  r = Shell("\"$REG\" import folder");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quillon-reg: cannot open folder: Is a directory; nothing was imported\n");

  // A settings file over 1 GiB is refused by its size, before it is read.
  r = Shell("truncate -s 1200M big.reg && \"$REG\" import big.reg");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err,
            "quillon-reg: cannot read big.reg: larger than the 1 GiB a settings file may have; "
            "nothing was imported\n");
}

// Under a memory limit, endless and huge inputs are refused with the bytes
// they would need, never with a library's words.
TEST_F(CliInputsTest, ReadsAreBoundedUnderAMemoryLimit) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory needs no limit";
  RunResult r = Shell("ulimit -v 400000 && \"$REG\" import /dev/zero");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("quillon-reg: cannot read /dev/zero: not enough memory to read "));
  EXPECT_THAT(r.err, HasSubstr("; nothing was imported\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("alloc")));

  r = Shell("truncate -s 30G big.adr && ulimit -v 1000000 && \"$CLI\" clean -o out.adr big.adr");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("quillon-cli: Cannot read file big.adr: not enough memory to read "
                               "32212254720 bytes\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("alloc")));
}

// stats warns as clean does; extract keeps text on either side of a NUL byte
// apart.
TEST_F(CliInputsTest, NulBytesAndByteOrderMarks) {
  Put("nul.adr", std::string("a@b.c\r\nd@e.f\0g@h.i\r\n", 20));
  Put("bom.adr",
      "\xEF\xBB\xBF"
      "a@b.c\r\n");
  RunResult r = Run({"stats", "nul.adr", "bom.adr"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("warning: nul.adr: reading stopped at a NUL byte at offset 12"));
  EXPECT_THAT(r.err, HasSubstr("warning: bom.adr: the first line begins with a byte-order mark"));

  Put("text.txt", std::string("c@d.com\0e@f.com\n", 16));
  Put("column.csv", std::string("email\nc@d.com\0e@f.com\n", 22));
  for (const char* input : {"text.txt", "column.csv"}) {
    r = Run({"extract", "-o", "out.adr", input});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Get("out.adr"), "c@d.com\r\ne@f.com\r\n") << input;
  }
}

}  // namespace
