// quillon-cli end to end: the binary run on small files in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "cli_testutil.h"
#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlProgress.h"
#include "qlSplitList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

using ql::test::Quote;
using ql::test::ReadAll;
using ql::test::RunResult;
using ql::test::WriteAll;
using CliTest = ql::test::TCliFixture;

// Ten lines: one duplicate in another letter case, two malformed lines, one
// address per filter and one on the Remove List.
const char* const kEmails =
    "b@x.y\r\nA@x.y\r\na@x.y\r\nc@x.y\r\n\r\nbad line\r\nuser@junk.com\r\ninfo@z.org\r\n"
    "keep@z.org\r\ndrop@Remove.me\r\n";

TEST_F(CliTest, CleanRunsEveryStageAndReportsEach) {
  WriteAll(Path("emails.adr"), kEmails);
  WriteAll(Path("remove.adr"), "DROP@remove.ME\r\n");
  WriteAll(Path("domains.txt"), "junk\r\n\r\n@x\r\n");
  WriteAll(Path("text.txt"), "info\r\n");
  RunResult r = Run({"clean", "-o", "out.adr", "--remove", "remove.adr", "--domains", "domains.txt",
                     "--text", "text.txt", "emails.adr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("out.adr")), "A@x.y\r\nb@x.y\r\nc@x.y\r\nkeep@z.org\r\n");
  // Standard output stays empty; all progress goes to standard error.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "clean: read 10 lines\n"
            "clean: stage 1/5 (duplicates): removed 1, 9 left\n"
            "clean: stage 2/5 (malformed): removed 2, 7 left\n"
            "clean: stage 3/5 (domain filter): removed 1, 6 left\n"
            "clean: stage 4/5 (text filter): removed 1, 5 left\n"
            "clean: stage 5/5 (Remove List): removed 1, 4 left\n");
  // Nothing but the inputs and the output in the folder.
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"domains.txt", "emails.adr", "out.adr",
                                                     "remove.adr", "text.txt"}));
}

// In the quoted format the blank line and the unquoted line are dropped as malformed. The second
// --remove list removes the z@ address, so both lists apply, and --quoted-out writes each kept
// address back in the quoted form.
TEST_F(CliTest, CleanReadsFilesInOrderAndHandlesTheQuotedFormat) {
  WriteAll(Path("one.txt"), "\"b@c.de\",\"\"\r\n\"A@c.de\",\"\"\r\n\r\nno quote\r\n");
  WriteAll(Path("two.txt"), "\"a@c.de\",\"\"\r\n\"z@c.de\",\"\"\r\n");
  WriteAll(Path("r1.adr"), "nobody@c.de\r\n");
  WriteAll(Path("r2.adr"), "Z@C.DE\r\n");
  RunResult r = Run({"clean", "--quoted", "--quoted-out", "--output=out.txt", "--remove", "r1.adr",
                     "--remove", "r2.adr", "one.txt", "two.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A@c.de (from the first file) wins over a@c.de (from the second).
  EXPECT_EQ(ReadAll(Path("out.txt")), "\"A@c.de\",\"\"\r\n\"b@c.de\",\"\"\r\n");
}

TEST_F(CliTest, CleanWithAMissingInputFailsAndKeepsTheOldOutput) {
  WriteAll(Path("emails.adr"), kEmails);
  WriteAll(Path("out.adr"), "old\r\n");
  RunResult r = Run({"clean", "-o", "out.adr", "emails.adr", "missing.adr"});
  // The exit code is 1 and the old output is intact, so a failed read never replaces or truncates
  // the existing output.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot open file missing.adr: No such file or directory\n"));
  EXPECT_EQ(ReadAll(Path("out.adr")), "old\r\n");

  // A missing Remove List file fails the same way. The listing then shows that no temporary file
  // was left behind by either run.
  r = Run({"clean", "-o", "out.adr", "--remove", "nowhere.adr", "emails.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot open file nowhere.adr: No such file or directory\n"));
  EXPECT_EQ(FilesInWork(), (std::vector<std::string>{"emails.adr", "out.adr"}));
}

TEST_F(CliTest, CleanThatCannotWriteLeavesNothingBehind) {
  WriteAll(Path("emails.adr"), kEmails);
  RunResult r = Run({"clean", "-o", "no/such/folder/out.adr", "emails.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err,
              HasSubstr("Cannot create file no/such/folder/out.adr: No such file or directory\n"));
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"emails.adr"});

  // Root is not held back by folder permissions, so the read-only folder case runs only for other
  // users.
  if (geteuid() != 0) {
    // Without write permission on the work folder, the program cannot create its temporary file
    // next to the output.
    fs::permissions(work_, fs::perms::owner_read | fs::perms::owner_exec);
    r = Run({"clean", "-o", "out.adr", "emails.adr"});
    // Write permission is restored right after the run so the remaining steps can use the folder;
    // TearDown adds it back as well.
    fs::permissions(work_, fs::perms::owner_all);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Cannot create file out.adr: Permission denied\n"));
    EXPECT_EQ(FilesInWork(), std::vector<std::string>{"emails.adr"});
  }
}

// One split form: args go between "split" and the input file, folder is where the parts must
// appear, and sizes is the line count expected in part1, part2 and so on.
struct SplitCase {
  std::vector<std::string> args;
  std::string folder;  // relative to the work folder
  std::vector<int> sizes;
};

// Names the case after its arguments in test listings.
void PrintTo(const SplitCase& c, std::ostream* os) {
  for (const std::string& a : c.args) *os << a << ' ';
}

class CliSplitTest : public CliTest, public ::testing::WithParamInterface<SplitCase> {};

// Ten distinct lines in order. Joining the parts in order must give the input byte for byte, so a
// split keeps the order and the CRLF ends, and no part may exist past the last one expected.
TEST_P(CliSplitTest, WritesTheCoupledFiles) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "u" + std::to_string(i) + "@x.y\r\n";
  WriteAll(Path("list.adr"), text);
  std::vector<std::string> args = {"split"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.push_back("list.adr");
  RunResult r = Run(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string joined;
  const auto& sizes = GetParam().sizes;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const fs::path file = work_ / GetParam().folder / ("part" + std::to_string(i + 1) + ".adr");
    const std::string bytes = ReadAll(file);
    // Every line ends in CRLF, so counting '\n' counts lines.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), sizes[i]) << file;
    joined += bytes;
  }
  EXPECT_EQ(joined, text);
  EXPECT_FALSE(
      fs::exists(work_ / GetParam().folder / ("part" + std::to_string(sizes.size() + 1) + ".adr")));
}

// Worked cases with 10 lines: --per-file 3 gives 3,3,3 and a fourth part with the last line;
// --files 3 gives 10/3 = 3 per part, with the last part taking the remaining 4; --files=4 gives 2
// per part, with the last holding 10-6 = 4; a/b/c is not created by the test beforehand; "out/"
// shows that a trailing slash is accepted; 9999999999 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliSplitTest,
    ::testing::Values(
        SplitCase{{"--per-file", "3", "--prefix", "part"}, ".", {3, 3, 3, 1}},
        SplitCase{{"--files", "3", "--prefix", "part"}, ".", {3, 3, 4}},
        SplitCase{{"--files=4", "--prefix=part", "--folder", "a/b/c"}, "a/b/c", {2, 2, 2, 4}},
        SplitCase{{"--per-file", "5", "--prefix", "part", "--folder", "out/"}, "out", {5, 5}},
        // Beyond the list's count the value is clamped to it.
        SplitCase{{"--per-file", "9999999999", "--prefix", "part"}, ".", {10}}));

TEST_F(CliTest, SplitFailuresReportTheEngineMessage) {
  // A missing input gives exit 1 with the message from the library.
  RunResult r = Run({"split", "--files", "2", "--prefix", "p", "missing.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot open file missing.adr: No such file or directory\n"));

  WriteAll(Path("list.adr"), "a@b.c\r\nd@e.f\r\n");
  // Making p2.adr a directory means part 2 cannot be written. The folder is given as an absolute
  // path, so the message carries that absolute path.
  fs::create_directory(work_ / "p2.adr");
  r = Run({"split", "--per-file", "1", "--prefix", "p", "--folder", work_.string(), "list.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(
      r.err, HasSubstr("Cannot create file " + (work_ / "p2.adr").string() + ": Is a directory\n"));
  EXPECT_FALSE(fs::exists(Path("p1.adr")));  // no part is written unless all are
}

// A split killed while putting its parts into place: the next clean in that
// folder puts the old parts back first and says so.
TEST_F(CliTest, TheNextRunPutsBackWhatAKilledSplitLeft) {
  // These old parts are what a later recovery must restore.
  WriteAll(Path("p1.adr"), "old1\r\n");
  WriteAll(Path("p2.adr"), "old2\r\n");
  // The kill must hit a separate process, so the split runs in a forked child while the parent
  // inspects what is left on disk.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook runs before each rename that puts a part into place. Killing on nth == 1 leaves
    // part 1 already renamed and part 2 still old, as the assertion below confirms.
    ql::SetBeforeCommitRenameHookForTesting([](int nth) {
      if (nth == 1) ::raise(SIGKILL);
    });
    ql::TAddressList emails;
    emails.Add("a@b.com");
    emails.Add("c@d.com");
    ql::TNullProgress progress;
    ql::SplitList(emails, 2, 1, false, "p", work_.string(), progress);
    // _exit skips the exit handlers the child inherited from the test process. If this line is
    // reached, the hook never fired and WIFSIGNALED fails.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(ReadAll(Path("p1.adr")), "a@b.com\r\n");  // a mix: part 1 new, part 2 old

  WriteAll(Path("list.adr"), "x@y.com\r\n");
  // A clean of an unrelated list in the same folder is enough to trigger the recovery, and the
  // recovery is reported on stderr with the full path of the restored part.
  RunResult r = Run({"clean", "-o", "out.adr", "list.adr"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err,
              HasSubstr("put back " + Path("p1.adr") + " as it was before an interrupted run"));
  EXPECT_EQ(ReadAll(Path("p1.adr")), "old1\r\n");
  EXPECT_EQ(ReadAll(Path("p2.adr")), "old2\r\n");
  std::vector<std::string> names = FilesInWork();
  std::sort(names.begin(), names.end());
  // Only these four files remain, so the recovery left no bookkeeping files behind.
  EXPECT_EQ(names, (std::vector<std::string>{"list.adr", "out.adr", "p1.adr", "p2.adr"}));
}

// The output is checked before anything is read: the message is about the
// output, not about the input that does not exist either.
TEST_F(CliTest, AnOutputThatCannotBeCreatedFailsBeforeReading) {
  WriteAll(Path("file"), "x");
  // Four outputs that cannot be created: a folder that does not exist, "." which is a directory, a
  // --folder path that runs through a regular file, and a prefix whose subfolder is missing. The
  // split messages name the first part, p1, joined to the folder.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"clean", "-o", "no/such/folder/out.adr", "missing.adr"},
       "Cannot create file no/such/folder/out.adr: No such file or directory\n"},
      {{"clean", "-o", ".", "missing.adr"}, "Cannot create file .: Is a directory\n"},
      {{"split", "--files", "2", "--prefix", "p", "--folder", "file/sub", "missing.adr"},
       "Cannot create file file/sub/p1.adr: Not a directory\n"},
      {{"split", "--files", "2", "--prefix", "nosub/p", "--folder", ".", "missing.adr"},
       "Cannot create file ./nosub/p1.adr: No such file or directory\n"}};
  for (const auto& [args, message] : cases) {
    RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_THAT(r.err, HasSubstr(message)) << args[0];
    // The input's name appearing nowhere shows the input was never opened.
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("missing.adr"))) << args[0];
    EXPECT_EQ(FilesInWork(), std::vector<std::string>{"file"}) << args[0];
  }
}

// Every part a split may replace is checked before the input is read, not
// only the first; by emails per file, before any part is written.
TEST_F(CliTest, APartThatCannotBeReplacedFailsBeforeReading) {
  fs::create_directory(Path("p2.adr"));
  // With --files 3 the parts are known before reading, so the directory at p2.adr is found and the
  // missing input is never opened.
  RunResult r = Run({"split", "--files", "3", "--prefix", "p", "--folder", ".", "missing.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot create file ./p2.adr: Is a directory\n"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("missing.adr")));

  WriteAll(Path("list.adr"), "a@b.c\r\nd@e.f\r\ng@h.i\r\n");
  // --per-file 1 over three lines needs parts p1 to p3, which are known only after reading. The
  // run still fails before writing any part, as the listing with just the input and the directory
  // shows.
  r = Run({"split", "--per-file", "1", "--prefix", "p", "--folder", ".", "list.adr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("Cannot create file ./p2.adr: Is a directory\n"));
  std::vector<std::string> names = FilesInWork();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"list.adr", "p2.adr"}));

  // A stale part beyond the ones this split writes is no obstacle.
  r = Run({"split", "--files", "1", "--prefix", "p", "--folder", ".", "list.adr"});
  // Only p1 is written here, so the p2.adr directory does not get in the way.
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliTest, WarnsAboutANulByteAndAByteOrderMark) {
  WriteAll(Path("nul.adr"), std::string("a@b.c\r\nd@e.f\0g@h.i\r\n", 20));
  // The byte-order mark is a separate literal because a hex escape followed by 'a' would be read
  // as one longer escape.
  WriteAll(Path("bom.adr"),
           "\xEF\xBB\xBF"
           "a@b.c\r\n");
  WriteAll(Path("plain.adr"), "a@b.c\r\n");
  // The files are read as plain inputs, as a Remove List, as a text filter and as split inputs;
  // every one of these reading paths must warn, and the plain file never causes a warning.
  const std::vector<std::vector<std::string>> runs = {
      {"clean", "-o", "out.adr", "nul.adr", "bom.adr", "plain.adr"},
      {"clean", "-o", "out.adr", "--remove", "nul.adr", "--text", "bom.adr", "plain.adr"},
      {"split", "--files", "1", "--prefix", "p", "nul.adr"},
      {"split", "--files", "1", "--prefix", "p", "bom.adr"}};
  for (const auto& args : runs) {
    RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each expected warning follows from whether its file is named in the arguments, so a warning
    // must appear exactly when that file is read.
    const bool nul = std::find(args.begin(), args.end(), "nul.adr") != args.end();
    const bool bom = std::find(args.begin(), args.end(), "bom.adr") != args.end();
    EXPECT_EQ(r.err.find("warning: nul.adr: reading stopped at a NUL byte at offset 12") !=
                  std::string::npos,
              nul)
        << r.err;
    EXPECT_EQ(r.err.find("warning: bom.adr: the first line begins with a byte-order mark") !=
                  std::string::npos,
              bom)
        << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("plain.adr")));
  }
}

// Large files are searched in two halves at once: the first NUL is reported
// wherever it lies.
TEST_F(CliTest, WarnsAboutTheFirstNulByteOfALargeFile) {
  // A 22-byte line is repeated until the text reaches 9 MiB: 428963 lines, 9437186 bytes, so half
  // is 4718593.
  const std::string line = "abcdefgh@example.com\r\n";
  std::string text;
  while (text.size() < (9u << 20)) text += line;
  struct Case {
    std::vector<size_t> nuls;
    size_t reported;
  };
  const size_t half = text.size() / 2;
  // Cases: a NUL only past the middle; NULs on both sides, where the first is reported; a pair
  // straddling the middle; a NUL exactly at half; the last byte. Each case overwrites bytes in
  // place, so the file size stays the same.
  const std::vector<Case> cases = {{{half + 1000}, half + 1000},
                                   {{1000, half + 1000}, 1000},
                                   {{half - 1, half}, half - 1},
                                   {{half}, half},
                                   {{text.size() - 1}, text.size() - 1}};
  for (const Case& c : cases) {
    std::string bytes = text;
    for (size_t at : c.nuls) bytes[at] = '\0';
    WriteAll(Path("big.adr"), bytes);
    RunResult r = Run({"clean", "-o", "out.adr", "big.adr"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The trailing ';' pins the whole number, so an offset of 1000 cannot be matched by a longer
    // offset that starts with the same digits.
    EXPECT_THAT(r.err, HasSubstr("warning: big.adr: reading stopped at a NUL byte at offset " +
                                 std::to_string(c.reported) + ";"));
  }
}

// The output reaches the disk before it replaces the old file, and the folder
// after the rename (watched with strace; skipped where it cannot trace).
TEST_F(CliTest, OutputIsFlushedToDiskBeforeAndAfterTheRename) {
  WriteAll(Path("emails.adr"), kEmails);
  const std::string trace = (dir_ / "trace").string();
  // The trace file goes to dir_, outside the work folder. Only opens, syncs and renames are
  // traced, and the program's own output is thrown away.
  const std::string command = "cd " + Quote(work_.string()) + " && strace -o " + Quote(trace) +
                              " -e trace=openat,fsync,fdatasync,rename " + Quote(binary_.string()) +
                              " clean -o out.adr emails.adr >/dev/null 2>&1";
  // The test is skipped when strace fails or writes no trace.
  if (std::system(command.c_str()) != 0 || !fs::exists(trace)) {
    GTEST_SKIP() << "strace cannot run here";
  }
  std::vector<std::string> calls;
  std::istringstream lines(ReadAll(trace));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  // The temporary file's descriptor, its sync, the rename, the folder's sync.
  auto find = [&](size_t from, const std::function<bool(const std::string&)>& match) {
    // Returns the index of the first matching line at or after from, or calls.size() when there is
    // none, so each "less than" check fails when a call is absent.
    for (size_t i = from; i < calls.size(); ++i)
      if (match(calls[i])) return i;
    return calls.size();
  };
  // The temporary file is opened with O_EXCL under a name starting with ".out.adr."; the slash
  // before it is the folder separator in the path strace prints.
  const size_t open = find(0, [](const std::string& c) {
    return c.find("openat(") == 0 && c.find("/.out.adr.") != std::string::npos &&
           c.find("O_EXCL") != std::string::npos;
  });
  ASSERT_LT(open, calls.size()) << ReadAll(trace);
  // strace ends each line with "= result", so the text after the last "= " is the descriptor
  // number.
  const std::string fd = calls[open].substr(calls[open].rfind("= ") + 2);
  const size_t sync = find(open, [&](const std::string& c) {
    // rfind(x, 0) == 0 is a starts-with test; either sync call counts.
    return c.rfind("fsync(" + fd + ")", 0) == 0 || c.rfind("fdatasync(" + fd + ")", 0) == 0;
  });
  const size_t rename = find(open, [](const std::string& c) {
    return c.rfind("rename(", 0) == 0 && c.find("\"out.adr\")") != std::string::npos;
  });
  // The data sync must come before the rename, so the old file is replaced only by content that is
  // already on disk.
  EXPECT_LT(sync, rename) << ReadAll(trace);
  ASSERT_LT(rename, calls.size()) << ReadAll(trace);
  // After the rename, a directory opened with O_DIRECTORY must have its descriptor synced, which
  // makes the rename itself reach the disk.
  const size_t folder = find(rename, [](const std::string& c) {
    return c.rfind("openat(", 0) == 0 && c.find("O_DIRECTORY") != std::string::npos;
  });
  ASSERT_LT(folder, calls.size()) << ReadAll(trace);
  const std::string dirFd = calls[folder].substr(calls[folder].rfind("= ") + 2);
  EXPECT_LT(
      find(folder, [&](const std::string& c) { return c.rfind("fsync(" + dirFd + ")", 0) == 0; }),
      calls.size())
      << ReadAll(trace);
}

TEST_F(CliTest, CheckPrintsEachVerdictAndExitsZeroOnlyWhenAllPass) {
  // Unusual but allowed forms such as "-@-.-" are valid; each verdict is printed on its own
  // tab-separated line.
  RunResult r = Run({"check", "a@b.c", "-@-.-", "A.B-C_D@X-Y.Z9"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "a@b.c\tvalid\n-@-.-\tvalid\nA.B-C_D@X-Y.Z9\tvalid\n");

  // A single invalid address makes the exit code 1, and every verdict is still printed in order.
  r = Run({"check", "a@b.c", "a@bc", "a b@c.d"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "a@b.c\tvalid\na@bc\tinvalid\na b@c.d\tinvalid\n");
}

TEST_F(CliTest, UsageErrorsExitTwoWithAUsageLine) {
  WriteAll(Path("list.adr"), "a@b.c\r\n");
  // Usage errors: no arguments, an unknown command, clean without inputs or without -o, an unknown
  // option, -o with no value, a value on a flag that takes none, split without a size, with both
  // sizes, with 0, with a non-number, without a prefix, without an input or with two inputs, and
  // check with no address.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"clean", "list.adr"},
      {"clean", "-o", "out.adr"},
      {"clean", "-o", "out.adr", "--bogus", "list.adr"},
      {"clean", "list.adr", "-o"},
      {"clean", "--quoted=yes", "-o", "out.adr", "list.adr"},
      {"split", "--prefix", "p", "list.adr"},
      {"split", "--per-file", "2", "--files", "2", "--prefix", "p", "list.adr"},
      {"split", "--per-file", "0", "--prefix", "p", "list.adr"},
      {"split", "--files", "x", "--prefix", "p", "list.adr"},
      {"split", "--files", "2", "list.adr"},
      {"split", "--files", "2", "--prefix", "p"},
      {"split", "--files", "2", "--prefix", "p", "list.adr", "other.adr"},
      {"check"},
  };
  for (const auto& args : cases) {
    RunResult r = Run(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_THAT(r.err, HasSubstr("usage: quillon-cli")) << shown;
  }
  // None of the usage errors created a file.
  EXPECT_EQ(FilesInWork(), std::vector<std::string>{"list.adr"});
}

TEST_F(CliTest, HelpListsTheThreeForms) {
  // Help goes to standard output with exit 0 and nothing on standard error.
  RunResult r = Run({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("quillon-cli clean -o OUT"));
  EXPECT_THAT(r.out, HasSubstr("quillon-cli split (--per-file P | --files F) --prefix X"));
  EXPECT_THAT(r.out, HasSubstr("quillon-cli check ADDRESS..."));
  EXPECT_EQ(r.err, "");
}

}  // namespace
