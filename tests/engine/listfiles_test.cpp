// List files: reading odd files, the two formats, opening several files, and
// saving that never destroys the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "list_testutil.h"
#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlErrors.h"
#include "qlListFiles.h"
#include "qlReadFile.h"

namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

using ql::test::Lines;

// Creates a fresh folder under the system temporary directory and deletes it with everything in it
// when the test ends. The error_code overloads keep the destructor from throwing. The owner's
// permissions are added back to the folder first, so that remove_all can enter and empty it.
class TempDir final {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "ql-files-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside pattern's own buffer, which is why the writable
    // data() pointer is passed and pattern is then taken as the path.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  // Writes bytes in binary mode, so line ends reach the file exactly as given, and returns the
  // full path. A file of the same name is truncated and rewritten, which the quoted-form table
  // relies on when it reuses "f.adr".
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string p = (path_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Creates nothing. Path("") yields the folder itself, which the tests use as an input that is a
  // folder rather than a file.
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Counts the folder's direct entries. After a save or a failed save, a count of 1 shows that no
  // temporary file was left beside the target.
  size_t Entries() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
  }

 private:
  fs::path path_;
};

// Returns the file's raw bytes, so CR LF and NUL bytes can be compared exactly.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// name becomes the suffix of the generated test name, so each name must be unique and usable as a
// test name.
struct ReadCase {
  std::string name, bytes;
  V lines;
};

class PlainReading : public testing::TestWithParam<ReadCase> {};

// A list read through the file system's mapped inputs.
V ReadMapped(const std::string& path) {
  ql::TAddressList list;
  // false selects the plain format; the mapped default environment takes a different reading path
  // from LoadFromFile, so both are compared against the same expectations.
  ql::OpenListFiles({path}, false, list, nullptr, ql::TFileEnv::DefaultMapped());
  return Lines(list);
}

// Three readers must agree on every case. LoadFromFile also replaces the "old" line rather than
// appending to it, since the expected lines never contain it.
TEST_P(PlainReading, SplitsLinesByTheReadingRules) {
  TempDir dir;
  const std::string path = dir.File("in.adr", GetParam().bytes);
  EXPECT_EQ(ql::ReadPlainLines(path), GetParam().lines);
  ql::TAddressList list;
  list.Add("old");
  list.LoadFromFile(path);
  EXPECT_EQ(Lines(list), GetParam().lines);
  EXPECT_EQ(ReadMapped(path), GetParam().lines);
}

// Each of CR LF, a lone CR and a lone LF ends one line, and a final line end adds no empty line.
// LF followed by CR is two ends, so "a\n\rb" gives a, "", b, and "a\r\r\nb" gives a, then an empty
// line ended by CR LF, then b. A NUL ends the reading, so "\0a" gives nothing. A BOM and blanks
// are kept as data.
INSTANTIATE_TEST_SUITE_P(Table, PlainReading,
                         testing::Values(ReadCase{"CrLfNoFinal", "a\r\nb", {"a", "b"}},
                                         ReadCase{"CrLfFinal", "a\r\nb\r\n", {"a", "b"}},
                                         ReadCase{"LfLf", "a\n\nb", {"a", "", "b"}},
                                         ReadCase{"LfCr", "a\n\rb", {"a", "", "b"}},
                                         ReadCase{"CrOnly", "a\rb\r", {"a", "b"}},
                                         ReadCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                                         ReadCase{"Nul", std::string("a\0b\r\nc", 6), {"a"}},
                                         ReadCase{"LeadingNul", std::string("\0a", 2), {}},
                                         ReadCase{"Empty", "", {}},
                                         ReadCase{"OnlyCrLf", "\r\n", {""}},
                                         ReadCase{"Bom",
                                                  "\xEF\xBB\xBF"
                                                  "a@b.c\r\n",
                                                  {"\xEF\xBB\xBF"
                                                   "a@b.c"}},
                                         ReadCase{"BlanksKept", " a \t\r\n", {" a \t"}}),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return info.param.name;
                         });

// The reading rules, byte by byte, for comparison on large files.
V ReferenceSplit(const std::string& text) {
  // Serves as an independent model of the reading rules: a line runs up to CR, LF or NUL.
  V lines;
  size_t p = 0;
  // Reading stops at the end or at the first NUL, so a file starting with NUL gives an empty list.
  while (p < text.size() && text[p] != '\0') {
    const size_t start = p;
    while (p < text.size() && text[p] != '\r' && text[p] != '\n' && text[p] != '\0') ++p;
    lines.push_back(text.substr(start, p - start));
    // A last line without a line end is still pushed, and nothing follows it, so "a\r\nb" gives
    // exactly a and b.
    if (p == text.size() || text[p] == '\0') break;
    // A CR optionally followed by one LF, or a lone LF, counts as one line end. In "a\n\rb" the LF
    // is consumed and the CR then ends an empty line.
    if (text[p] == '\r') ++p;
    if (p < text.size() && text[p] == '\n') ++p;
  }
  return lines;
}

TEST(PlainReading, VeryLongLinesSurvive) {
  TempDir dir;
  // 17u << 20 is 17,825,792 bytes in a single line.
  const std::string big(17u << 20, 'x');  // beyond the packed length field
  const std::string path = dir.File("big.adr", "a\r\n" + big + "\r\nb");
  ql::TAddressList list;
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(1).size(), big.size());
  EXPECT_EQ(list.Get(1), big);
  // After the first line is deleted, the long line must move intact to index 0.
  list.Delete(0);
  EXPECT_EQ(list.Get(0), big);
  // Saving writes CR LF after every line, including the last, so "b" gains a line end it did not
  // have in the input.
  list.SaveToFile(path);
  EXPECT_EQ(Read(path), big + "\r\nb\r\n");
  // Mapped: a long line in the lower half, then one in the upper half.
  const std::string lower = "a\r\n" + big + "\r\nb";
  EXPECT_EQ(ReadMapped(dir.File("lower.adr", lower)), ReferenceSplit(lower));
  // Short lines are added until the text passes 20 MiB, which puts the long line entirely in the
  // second half of the file.
  std::string upper;
  while (upper.size() < (20u << 20)) upper += "short@line.example\n";
  upper += big + "\r\nz";
  EXPECT_EQ(ReadMapped(dir.File("upper.adr", upper)), ReferenceSplit(upper));
}

// Files of 9 and 21 MiB (the larger ones are split while they are read).
TEST(PlainReading, LargeFilesWithMixedLineEndsReadAsTheRulesSay) {
  TempDir dir;
  // The fixed seed makes every run produce the same eight files.
  std::mt19937 rng(31);
  for (int round = 0; round < 8; ++round) {
    std::string text;
    const char* ends[] = {"\r\n", "\r", "\n", "\n\r", "\r\r\n"};
    // Rounds 0 to 3 are about 9 MiB and rounds 4 to 7 about 21 MiB. round % 4 picks one of four
    // extra changes for each size.
    const size_t size = round < 4 ? (9u << 20) : (21u << 20);
    while (text.size() < size) {
      // Each line is a run of 0 to 59 copies of one letter, followed by one of the five line ends
      // chosen at random.
      text.append(rng() % 60, static_cast<char>('a' + rng() % 26));
      text += ends[rng() % 5];
    }
    // A CR LF split by the 4 MiB reading chunks, and a long line across one.
    text[(4u << 20) - 1] = '\r';
    // Byte 4 MiB − 1 becomes CR and byte 4 MiB becomes LF, so this pair straddles the first chunk
    // edge. In files over 16 MiB, a CR is also placed just before the 16 MiB edge.
    text[4u << 20] = '\n';
    if (text.size() > (16u << 20)) text[(16u << 20) - 1] = '\r';
    // Overwrites 10,000 bytes starting 5,000 before the 8 MiB mark with 'L', making a line that
    // crosses that chunk edge.
    if (round % 4 == 0) text.replace((8u << 20) - 5000, 10000, 10000, 'L');
    if (round % 4 == 1) text.pop_back();  // ends inside a line end
    // A NUL 1,000 bytes before the end means the last lines must be dropped. In round 3, a NUL
    // just past 5 MiB drops most of the file.
    if (round % 4 == 2) text.insert(text.size() - 1000, 1, '\0');
    if (round % 4 == 3) text.insert((5u << 20) + rng() % 1000, 1, '\0');
    const std::string path = dir.File("big.adr", text);
    ql::TAddressList list;
    list.LoadFromFile(path);
    const V expected = ReferenceSplit(text);
    ASSERT_EQ(Lines(list), expected) << round;
    // Mapped, the halves are split on two threads.
    ASSERT_EQ(ReadMapped(path), expected) << round;
  }
}

// Opens through the mapped inputs, then changes the file before it is read.
class TChangingEnv final : public ql::TFileEnv {
 public:
  // OpenForReading first opens the file through the default mapped environment and only then runs
  // change_. This puts the file change between the open and the read; IsRegularFile simply
  // delegates.
  explicit TChangingEnv(std::function<void(const std::string&)> change)
      : change_(std::move(change)) {}
  std::unique_ptr<ql::TReadFile> OpenForReading(const std::string& path) const override {
    auto file = ql::TFileEnv::DefaultMapped().OpenForReading(path);
    change_(path);
    return file;
  }
  bool IsRegularFile(const std::string& path) const override {
    return ql::TFileEnv::DefaultMapped().IsRegularFile(path);
  }

 private:
  std::function<void(const std::string&)> change_;
};

// A file that grows after it was opened is read to its new end, its last
// line joined with what was added.
TEST(PlainReading, AMappedFileThatGrewIsReadToItsEnd) {
  TempDir dir;
  std::string text;
  // Lines are added until the text passes 9 MiB, followed by an unfinished last line.
  for (int i = 0; text.size() < (9u << 20); ++i) text += "line" + std::to_string(i) + "\r\n";
  text += "unfinished";
  const std::string path = dir.File("grows.adr", text);
  const TChangingEnv env([](const std::string& p) {
    std::ofstream(p, std::ios::binary | std::ios::app) << "-line\r\nadded\r\n";
  });
  ql::TAddressList list;
  ql::OpenListFiles({path}, false, list, nullptr, env);
  // The appended text starts with "-line", so the expected result joins it to "unfinished" as one
  // line, then adds "added".
  EXPECT_EQ(Lines(list), ReferenceSplit(text + "-line\r\nadded\r\n"));
}

// A mapped file that becomes shorter while it is read ends the program
// with a message naming it, having removed the temporary files of the
// writers in progress; the caller's SIGBUS guard is in place.
TEST(PlainReadingDeathTest, AMappedFileThatShrankEndsTheProgramNamingIt) {
  // The fast style forks the child from this process at EXPECT_EXIT, so the child shares the dir
  // created below, and the entry count afterwards checks what the child left there.
  GTEST_FLAG_SET(death_test_style, "fast");  // the child uses this folder
  TempDir dir;
  // The file holds 1 MiB of 'a' plus CR LF; the child truncates it to zero bytes after it has been
  // opened.
  const std::string path = dir.File("shrinks.adr", std::string(1u << 20, 'a') + "\r\n");
  const std::string out = dir.Path("out.adr");
  EXPECT_EXIT(
      {
        ql::GuardMappedReads("prog");
        ql::TAtomicFileWriter writer(out);  // a temporary file beside out
        writer.Write("partial");
        const TChangingEnv env([](const std::string& p) { truncate(p.c_str(), 0); });
        ql::TAddressList list;
        ql::OpenListFiles({path}, false, list, nullptr, env);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1),
      "^prog: Cannot read file .*shrinks\\.adr: it became shorter while it was read\n$");
  // Only shrinks.adr remains: the writer's temporary file was removed, and out.adr was never
  // created.
  EXPECT_EQ(dir.Entries(), 1u);  // the input only: no temporary file left
}

TEST(PlainReading, UnopenablePathsFailAndLeaveTheListAlone) {
  TempDir dir;
  // The paths are a missing file and the folder itself.
  std::vector<std::string> paths = {dir.Path("missing.adr"), dir.Path("")};
  const std::string locked = dir.File("locked.adr", "x\r\n");
  chmod(locked.c_str(), 0);
  // The mode-0 file is only tried when the effective user is not root.
  if (geteuid() != 0) paths.push_back(locked);  // root reads it anyway
  for (const std::string& p : paths) {
    ql::TAddressList list;
    list.Add("keep");
    int notes = 0;
    // notes must stay 0: a failed open leaves the list unchanged and sends no change notification.
    list.SetOnChange([&] { ++notes; });
    try {
      list.LoadFromFile(p);
      FAIL() << p;
    } catch (const ql::EFileOpenError& e) {
      // The open error reads "Cannot open file " plus the path, with no reason appended.
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + p);
    }
    EXPECT_EQ(Lines(list), V{"keep"});
    EXPECT_EQ(notes, 0);
  }
}

// The plain format ends each line with CR LF. The quoted form writes "line","" followed by CR LF.
// Saving an empty list still creates a file, of zero bytes.
TEST(ListFiles, WritingPlainAndQuoted) {
  TempDir dir;
  ql::TAddressList list;
  list.AddLines({"x", "y"});
  ql::SaveListFile(dir.Path("p.adr"), false, list);
  EXPECT_EQ(Read(dir.Path("p.adr")), "x\r\ny\r\n");
  ql::TAddressList one;
  one.Add("a@b.c");
  ql::SaveListFile(dir.Path("q.txt"), true, one);
  EXPECT_EQ(Read(dir.Path("q.txt")), "\"a@b.c\",\"\"\r\n");
  ql::TAddressList empty;
  ql::SaveListFile(dir.Path("e.adr"), false, empty);
  EXPECT_TRUE(fs::exists(dir.Path("e.adr")));
  EXPECT_EQ(fs::file_size(dir.Path("e.adr")), 0u);
}

// A list written for the last time: the same file, the list cleared and its
// observer told once, on the caller's thread; cleared also when the write
// fails.
TEST(ListFiles, WritingAndClearing) {
  // Each pass, success or failure, must end with an empty list and exactly one notification,
  // raised on the calling thread.
  TempDir dir;
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    ql::TAddressList list;
    list.AddLines({"x", "y"});
    int notes = 0;
    bool elsewhere = false;
    list.SetOnChange([&] {
      ++notes;
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    // The failing case targets a folder that does not exist, so the write cannot start.
    const std::string path = fails ? dir.Path("no-such-folder/p.adr") : dir.Path("p.adr");
    if (fails) {
      // The failure is caught as EEngineError, and the clearing still happens.
      EXPECT_THROW(ql::SaveListFileAndClear(path, false, list), ql::EEngineError);
    } else {
      ql::SaveListFileAndClear(path, false, list);
      EXPECT_EQ(Read(path), "x\r\ny\r\n");
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(notes, 1);
    EXPECT_FALSE(elsewhere);
  }
}

// Long lists are written in blocks gathered on a second thread; a line longer
// than a block and empty lines among them.
TEST(ListFiles, WritingLongListsPlainAndQuoted) {
  TempDir dir;
  std::mt19937 rng(11);
  V lines;
  for (int i = 0; i < 300000; ++i) lines.push_back(std::string(rng() % 40, 'a' + rng() % 26));
  lines[123456] = std::string(5u << 20, 'L');
  ql::TAddressList list;
  list.AddLines(lines);
  for (const bool quoted : {false, true}) {
    std::string expected;
    for (const auto& line : lines) expected += quoted ? "\"" + line + "\",\"\"\r\n" : line + "\r\n";
    ql::SaveListFile(dir.Path("long.adr"), quoted, list);
    ASSERT_EQ(Read(dir.Path("long.adr")), expected) << quoted;
  }
}

TEST(ListFiles, ReadingQuotedLines) {
  TempDir dir;
  const std::string path = dir.File(
      "q.txt", "\"a@b.c\",\"\"\r\na@b.c\r\n\"a@b.c\"\r\n\"\"\r\n\"\r\n\r\nx\"y\r\n\"p\"q\"\r\n");
  ql::TAddressList list;
  ql::OpenListFiles({path}, true, list);
  // Eight input lines give only five entries, so not every line adds one. Reading cuts at a quote:
  // x"y gives x, and "p"q" gives p.
  EXPECT_EQ(Lines(list), (V{"a@b.c", "a@b.c", "", "x", "p"}));
}

TEST(ListFiles, QuotedRoundTripCutsAtAQuote) {
  TempDir dir;
  ql::TAddressList list;
  list.AddLines({"a@b.c", "", "we\"ird", "sp ace"});
  ql::SaveListFile(dir.Path("q.txt"), true, list);
  ql::TAddressList back;
  ql::OpenListFiles({dir.Path("q.txt")}, true, back);
  // we"ird is saved as "we"ird","" and read back only up to its inner quote, as "we".
  EXPECT_EQ(Lines(back), (V{"a@b.c", "", "we", "sp ace"}));
}

TEST(ListFiles, OpeningSeveralFilesAppendsEachOnce) {
  TempDir dir;
  const std::string f1 = dir.File("1.adr", "b@x.y\r\nB@X.Y\r\n\r\n");
  const std::string f2 = dir.File("2.adr", "a@x.y\r\nb@x.y\r\n");
  ql::TAddressList emails;
  int notes = 0;
  emails.SetOnChange([&] { ++notes; });
  // f1 is listed twice and is appended both times, with one change notification per opened file,
  // three in all.
  ql::OpenListFiles({f1, f2, f1}, false, emails);
  EXPECT_EQ(Lines(emails), (V{"b@x.y", "B@X.Y", "", "a@x.y", "b@x.y", "b@x.y", "B@X.Y", ""}));
  EXPECT_EQ(notes, 3);

  ql::TAddressList removes;
  removes.SetCaseSensitive(false);
  removes.SetSorted(true);
  ql::OpenListFiles({f1, f1, f2}, false, removes);
  EXPECT_EQ(Lines(removes), (V{"", "a@x.y", "b@x.y"}));

  const std::string q1 = dir.File("1.txt", "\"a@b.c\",\"\"\r\n");
  const std::string q2 = dir.File("2.txt", "\"d@e.f\",\"\"\r\n");
  ql::TAddressList quoted;
  ql::OpenListFiles({q1, q2}, true, quoted);
  EXPECT_EQ(Lines(quoted), (V{"a@b.c", "d@e.f"}));
}

TEST(ListFiles, AFailingFileKeepsTheEarlierFiles) {
  TempDir dir;
  const std::string f1 = dir.File("1.adr", "a\r\n");
  const std::string f3 = dir.File("3.adr", "c\r\n");
  ql::TAddressList list;
  int notes = 0;
  list.SetOnChange([&] { ++notes; });
  // The missing second file stops the reading: 1.adr stays added, 3.adr is never read, and
  // UpdateCount shows no update left open.
  EXPECT_THROW(ql::OpenListFiles({f1, dir.Path("nope"), f3}, false, list), ql::EFileOpenError);
  EXPECT_EQ(Lines(list), V{"a"});
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_THROW(ql::OpenListFiles({dir.Path("")}, false, list), ql::EFileOpenError);  // a folder
}

TEST(ListFiles, RecognisesFilesInTheQuotedForm) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view bytes;
    bool quoted;
  };
  // The string_view literals keep embedded NUL bytes that a plain char pointer would cut off.
  const Case cases[] = {
      {"\"a@b.c\",\"\"\r\n\"d@e.f\",\"\"\r\n"sv, true},
      {"\"a@b.c\",\"\""sv, true},                       // no line end
      {"\r\n\"a@b.c\",\"\"\n\n\r\"\",\"\"\r"sv, true},  // empty lines, LF, CR, empty E
      {"\"a@b.c\",\"\"\r\n\0garbage\r\n"sv, true},      // reading stops at a NUL byte
      {"a@b.c\r\n"sv, false},                           // plain
      {"\"a@b.c\",\"\"\r\nd@e.f\r\n"sv, false},         // one plain line
      {"\"a@b.c\",\"x\"\r\n"sv, false},                 // second field not empty
      {"\"a@b.c\",\"\" \r\n"sv, false},                 // a blank after the form
      {"\"a@b.c\"\r\n"sv, false},                       // one field only
      {"\"a\"b@c.d\",\"\"\r\n"sv, false},               // a quote inside E
      {"\"a@b.c\",\"\r\n"sv, false},                    // cut short
      {""sv, false},                                    // empty file
      {"\r\n\n"sv, false},                              // only empty lines
  };
  TempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(ql::HasQuotedForm(dir.File("f.adr", std::string(c.bytes))), c.quoted) << c.bytes;
  }
  // A missing file and a folder both give false rather than throwing.
  EXPECT_FALSE(ql::HasQuotedForm(dir.Path("missing.adr")));
  EXPECT_FALSE(ql::HasQuotedForm(dir.Path("")));  // a folder
}

TEST(SafeSaving, AShortWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("list.adr", "old\r\n");
  // Mode 0640 is set here so the check after the successful save can show that the new file keeps
  // the old file's permissions.
  chmod(path.c_str(), 0640);
  ql::TAddressList list;
  for (int i = 0; i < 100000; ++i) list.Add("someone" + std::to_string(i) + "@example.com");
  // Limits of 0, 10 and 2,000,000 bytes make the write fail at its start, almost at once, and well
  // into the roughly 2.9 MB list.
  for (long long limit : {0LL, 10LL, 2000000LL}) {
    ql::SetWriteLimitForTesting(limit);
    try {
      ql::SaveListFile(path, false, list);
      FAIL();
    } catch (const ql::EStreamWriteError& e) {
      // A short write is reported as ENOSPC's text, naming the target path and not the temporary
      // file.
      EXPECT_EQ(std::string(e.what()), "Stream write error: " + path + ": No space left on device");
    }
    // A limit of −1 removes the cap before the old file and the folder are checked.
    ql::SetWriteLimitForTesting(-1);
    EXPECT_EQ(Read(path), "old\r\n");
    EXPECT_EQ(dir.Entries(), 1u);
  }
  ql::SaveListFile(path, false, list);
  EXPECT_EQ(ql::ReadPlainLines(path).size(), 100000u);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir.Entries(), 1u);
}

TEST(SafeSaving, UncreatablePathsFailWithTheTargetPath) {
  TempDir dir;
  ql::TAddressList list;
  list.Add("a");
  // Create errors read "Cannot create file <path>: <reason>". The missing parent folders are not
  // made for this save.
  const std::pair<std::string, std::string> cases[] = {
      {dir.Path("no/such/dir/x.adr"), ": No such file or directory"},
      {dir.Path(""), ": Is a directory"}};
  for (const auto& [p, reason] : cases) {
    try {
      list.SaveToFile(p);
      FAIL() << p;
    } catch (const ql::EFileCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file " + p + reason);
    }
  }
  // A 0444 file must refuse the save and keep its bytes; the check is skipped for root.
  if (geteuid() != 0) {
    const std::string ro = dir.File("ro.adr", "keep\r\n");
    chmod(ro.c_str(), 0444);
    EXPECT_THROW(list.SaveToFile(ro), ql::EFileCreateError);
    EXPECT_EQ(Read(ro), "keep\r\n");
  }
}

TEST(SafeSaving, WritesThroughASymbolicLink) {
  TempDir dir;
  const std::string real = dir.File("real.adr", "old\r\n");
  const std::string link = dir.Path("link.adr");
  fs::create_symlink(real, link);
  ql::TAddressList list;
  list.Add("new");
  // Saving through the link replaces the target's contents, and the link itself stays a link.
  list.SaveToFile(link);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new\r\n");
}

}  // namespace
