// quillon-reg end to end: the binary run against a store in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qlRegistryStore.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using ql::reg::TRegValue;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The exit code, standard output and standard error of one quillon-reg run; exitCode stays -1
// unless the tool exited normally.
struct RegRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string RegReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets a new temporary folder that also serves as the configuration home, so every test
// starts from a store that does not exist yet.
class RegToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binDir = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "QUILLON_BIN_DIR is not set";
    binary_ = fs::path(binDir) / "cli" / "quillon-reg";
    ASSERT_TRUE(fs::exists(binary_)) << binary_;
    std::string pattern = (fs::temp_directory_path() / "ql-reg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool with single-quoted arguments and the store in dir_.
  RegRun Run(const std::string& args, const std::string& prelude = "") {
    fs::path out = dir_ / "stdout";
    fs::path err = dir_ / "stderr";
    // XDG_CONFIG_HOME set to dir_ puts the store at dir_/quillon/registry.db, the path the tests
    // open directly. args is inserted as is, so callers quote it, and prelude runs first on the
    // same shell line, for example ulimit or a setpriv wrapper ending in env.
    std::string cmd = prelude + "XDG_CONFIG_HOME='" + dir_.string() + "' '" + binary_.string() +
                      "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    int status = std::system(cmd.c_str());
    RegRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = RegReadAll(out);
    r.err = RegReadAll(err);
    return r;
  }
  // Returns the path so it can be handed to import.
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  fs::path binary_;
  fs::path dir_;
};

// Every type tag, a text that needs hex, an empty text, a long binary that
// continues on the next line, a dword of the wrong length, the default value.
const char kAllKinds[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon]\r\n"
    "@=\"default\"\r\n"
    "\"Quote\\\"d\"=\"a \\\"b\\\" c:\\\\dir\"\r\n"
    "\"n\"=dword:0000001e\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\\formMain.Properties]\r\n"
    "\"bin\"=hex:01,ab,00,ff,01,ab,00,ff,01,ab,00,ff,01,ab,00,ff,01,ab,00,ff,01,ab,00,ff,\\\r\n"
    "  01,ab,00,ff,01,ab,00,ff\r\n"
    "\"lines\"=hex(1):61,0a,62,00\r\n"
    "\"empty\"=hex(1):\r\n"
    "\"exp\"=hex(2):25,48,4f,4d,45,25,00\r\n"
    "\"short\"=hex(4):01,02\r\n"
    "\"none\"=hex(0):ff\r\n"
    "\"multi\"=hex(7):61,00,62,00,00\r\n"
    "\"big\"=hex(ffffffff):01\r\n"
    "\"caf\xc3\xa9\"=\"cr\xc3\xa8me\tbr\xc3\xbbl\xc3\xa9\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\\tbrStandard]\r\n"
    "\"Rev\"=\"2000\"\r\n";

TEST_F(RegToolTest, ExportImportRoundTripIsExact) {
  fs::path in = Write("in.reg", kAllKinds);
  // The input uses CRLF line ends.
  RegRun imp = Run("import '" + in.string() + "'");
  ASSERT_EQ(imp.exitCode, 0) << imp.err;

  RegRun first = Run("export");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string& text = first.out;
  // The export starts with the header and uses LF line ends even though the import had CRLF;
  // rfind(..., 0) == 0 is a starts-with test.
  EXPECT_EQ(text.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon]\n", 0), 0u);
  EXPECT_THAT(text, HasSubstr("@=\"default\"\n"));
  EXPECT_THAT(text, HasSubstr("\"Quote\\\"d\"=\"a \\\"b\\\" c:\\\\dir\"\n"));
  EXPECT_THAT(text, HasSubstr("\"n\"=dword:0000001e\n"));
  EXPECT_THAT(text, HasSubstr("\"lines\"=hex(1):61,0a,62,00\n"));
  EXPECT_THAT(text, HasSubstr("\"empty\"=hex(1):\n"));
  EXPECT_THAT(text, HasSubstr("\"short\"=hex(4):01,02\n"));
  // A type tag no registry type uses survives as hex(ffffffff).
  EXPECT_THAT(text, HasSubstr("\"big\"=hex(ffffffff):01\n"));
  EXPECT_THAT(text, HasSubstr("\"caf\xc3\xa9\"=\"cr\xc3\xa8me\tbr\xc3\xbbl\xc3\xa9\"\n"));
  EXPECT_THAT(text, HasSubstr(",\\\n  "));  // the long binary continues
  // Parents before children, children in name order.
  std::size_t parent = text.find("[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon]");
  std::size_t form = text.find("\\Quillon\\formMain.Properties]");
  std::size_t tbr = text.find("\\Quillon\\tbrStandard]");
  EXPECT_LT(parent, form);
  EXPECT_LT(form, tbr);
  EXPECT_NE(tbr, std::string::npos);

  // Removing the subtree and importing the export gives the same export.
  fs::path saved = Write("saved.reg", text);
  ASSERT_EQ(Run("delete 'HKEY_CURRENT_USER\\Software\\Corvane\\Quillon'").exitCode, 0);
  // With every key deleted, the export is just the header and a blank line.
  EXPECT_EQ(Run("export").out, "REGEDIT4\n\n");  // nothing stored: an empty file
  ASSERT_EQ(Run("import '" + saved.string() + "'").exitCode, 0);
  RegRun second = Run("export");
  // Exact equality shows that importing the export loses nothing and that exporting again gives
  // the same bytes.
  EXPECT_EQ(second.out, text);

  // A subtree of its own.
  RegRun sub = Run("export 'HKCU\\Software\\Corvane\\Quillon\\tbrStandard'");
  EXPECT_EQ(sub.out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\\tbrStandard]\n"
            "\"Rev\"=\"2000\"\n\n");
}

// label names the case in test listings; text is the whole file; line is the "line N:" the message
// must contain; reason is a further substring, and the empty default matches any message.
struct BadFile {
  const char* label;
  std::string text;
  const char* line;
  const char* reason = "";  // what the message says besides the line
};

// A valid start that the refused lines follow (they are line 4 on).
const std::string kGood = "REGEDIT4\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\n";

// n copies of s in a row; n <= 0 gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// UTF-16 text (BMP only) as UTF-16LE bytes.
std::string Utf16Le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    // Low byte then high byte, with no byte-order mark added.
    out.push_back(static_cast<char>(c & 0xff));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

void PrintTo(const BadFile& b, std::ostream* os) {
  *os << b.label;
}

class RegToolRefusalTest : public RegToolTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RegToolRefusalTest, FileNotInTheFormIsRefusedAndNothingIsWritten) {
  fs::path in = Write("bad.reg", GetParam().text);
  RegRun r = Run("import '" + in.string() + "'");
  // A nonzero exit plus the "nothing was imported" text marks the refusal.
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr(GetParam().line));
  EXPECT_THAT(r.err, HasSubstr(GetParam().reason));
  EXPECT_THAT(r.err, HasSubstr("nothing was imported"));
  // The valid lines before the fault were not written either.
  RegRun e = Run("export 'HKEY_CURRENT_USER\\Good'");
  EXPECT_NE(e.exitCode, 0);
  EXPECT_THAT(e.out, Not(HasSubstr("\"a\"")));
}

// DeepPath adds 512 levels below Good, 513 in all and one over the limit. LongValueName uses 256
// two-byte UTF-8 sequences, 512 bytes, so the limit counts characters. The NulIn cases pass
// lengths 10 and 24 to keep their embedded NUL. A file ending inside a hex list is reported at the
// line where the list began, but a bad byte on a continuation line is reported at that line.
// OddUtf16 gives hex(2) three bytes, an odd count, and UnpairedSurrogate puts a high surrogate
// directly before the closing quote.
INSTANTIATE_TEST_SUITE_P(
    Files, RegToolRefusalTest,
    ::testing::Values(
        BadFile{"WrongHeader", "REGEDIT5\n\n[HKEY_CURRENT_USER\\Good]\n", "line 1:"},
        BadFile{"BadDword", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\n\"b\"=dword:xyz\n",
                "line 5:"},
        BadFile{"UnknownRoot",
                "REGEDIT4\n\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\n\n[HKEY_NOWHERE\\X]\n",
                "line 6:"},
        BadFile{"BadHexByte",
                "REGEDIT4\n\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\n\"b\"=hex:01,zz\n", "line 5:"},
        BadFile{"ValueBeforeKey", "REGEDIT4\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\Good]\n", "line 2:"},
        BadFile{"OpenQuote", "REGEDIT4\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\n\"b\"=\"open\n",
                "line 4:"},
        BadFile{"PlainText", "REGEDIT4\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\nplain text\n",
                "line 4:"},
        BadFile{"NotARegistryFile", "[HKEY_CURRENT_USER\\Good]\n\"a\"=\"1\"\n", "line 1:",
                "not a registry file: expected \"REGEDIT4\" or \"Windows Registry Editor Version "
                "5.00\" (the file was read as UTF-8)"},
        BadFile{"UnknownEscape", kGood + "\"b\"=\"a\\tb\"\n",
                "line 4:", "unknown escape \\t in quotes; expected \\\\, \\\", \\n or \\r"},
        BadFile{"NulEscape", kGood + "\"b\"=\"a\\0b\"\n", "line 4:", "unknown escape \\0"},
        BadFile{"DeepPath", kGood + "[HKEY_CURRENT_USER\\Good" + Repeat("\\k", 512) + "]\n",
                "line 4:", "the key path is 513 levels deep; expected at most 512"},
        BadFile{"LongKeyName", kGood + "[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\n",
                "line 4:", "is 256 characters long; expected at most 255"},
        BadFile{"LongValueName", kGood + "\"" + Repeat("\xc3\xa9", 256) + "\"=\"x\"\n",
                "line 4:", "is 256 characters long; expected at most 255"},
        BadFile{"LineBreakInValueName", kGood + "\"a\\nb\"=\"x\"\n",
                "line 4:", "holds a line break or a 0 character, which cannot be written back"},
        BadFile{"NulInValueName", kGood + std::string("\"a\0b\"=\"x\"\n", 10),
                "line 4:", "the value name \"a\\0b\" holds a line break or a 0 character"},
        BadFile{"NulInKeyName", kGood + std::string("[HKEY_CURRENT_USER\\a\0b]\n", 24),
                "line 4:", "holds a line break or a 0 character"},
        BadFile{"DeleteRoot", kGood + "[-HKEY_CURRENT_USER]\n",
                "line 4:", "a root key cannot be deleted"},
        BadFile{"ValueUnderDeletion", kGood + "[-HKEY_CURRENT_USER\\X]\n\"a\"=\"1\"\n",
                "line 5:", "a value line under a key deletion [-KEY]; expected [KEY]"},
        BadFile{"HexLineWithoutComma", kGood + "\"b\"=hex:01,02\\\n  03\n",
                "line 4:", "ends with a backslash but without a comma"},
        BadFile{"BadHexByteOnContinuation", kGood + "\"b\"=hex:01,02,\\\n  03,4g\n",
                "line 5:", "\"4g\" is not a hexadecimal byte"},
        BadFile{"FileEndsInHexList", kGood + "\"b\"=hex:01,\\\n",
                "line 4:", "the file ends inside a hex list"},
        BadFile{"EmptyHexItem", kGood + "\"b\"=hex:01,,02\n",
                "line 4:", "an empty item in a hex list"},
        BadFile{"TextAfterString", kGood + "\"b\"=\"x\" y\n",
                "line 4:", "unexpected text after the closing quote"},
        BadFile{"UnknownData", kGood + "\"b\"=qword:1\n", "line 4:",
                "unknown value data \"qword:1\"; expected \"text\", dword:, hex:, hex(N): or -"},
        BadFile{"OddUtf16InVersion5",
                "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Good]\n"
                "\"a\"=\"1\"\n\"b\"=hex(2):41,00,42\n",
                "line 5:", "hex(2) data is not UTF-16LE text"},
        BadFile{"BadUtf8AfterBom",
                "\xEF\xBB\xBFREGEDIT4\n[HKEY_CURRENT_USER\\Good]\n\"a\"=\"\xfc\"\n",
                "line 3:", "not valid UTF-8 text, though the file begins with a UTF-8 byte-order"},
        BadFile{"UnpairedSurrogate",
                Utf16Le(u"\uFEFFREGEDIT4\r\n[HKEY_CURRENT_USER\\Good]\r\n\"a\"=\"") +
                    std::string("\x00\xd8", 2) + Utf16Le(u"\"\r\n"),
                "line 3:", "not valid UTF-16LE text"}));

TEST_F(RegToolTest, DeleteRemovesTheSubtreeOnly) {
  fs::path in = Write("in.reg",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B\\C]\n\"x\"=\"1\"\n"
                      "[HKEY_CURRENT_USER\\A\\D]\n\"y\"=dword:00000002\n");
  ASSERT_EQ(Run("import '" + in.string() + "'").exitCode, 0);
  // The lowercase path matches A\B, so key names match regardless of case. B goes with C below it,
  // while A and D stay.
  ASSERT_EQ(Run("delete 'HKCU\\a\\b'").exitCode, 0);
  RegRun e = Run("export 'HKEY_CURRENT_USER\\A'");
  // A is still exported although it holds no values, as its header followed by a blank line.
  EXPECT_EQ(e.out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\A\\D]\n"
            "\"y\"=dword:00000002\n\n");
  // Deleting a key that is already gone fails with "no such key", and a root key cannot be deleted
  // at all.
  RegRun again = Run("delete 'HKCU\\A\\B'");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_THAT(again.err, HasSubstr("no such key"));
  EXPECT_NE(Run("delete HKEY_CURRENT_USER").exitCode, 0);
}

TEST_F(RegToolTest, ExportOfAStoreThatHoldsNothingYet) {
  RegRun first = Run("export");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  // An export with no key named works on an empty store and prints only the header.
  EXPECT_EQ(first.out, "REGEDIT4\n\n");
  // A key named on the command line must exist, the default one too.
  for (const char* key : {"'HKCU\\Software\\Corvane\\Quillon'", "'HKCU\\Nothing'"}) {
    RegRun named = Run(std::string("export ") + key);
    EXPECT_EQ(named.exitCode, 1) << key;
    EXPECT_THAT(named.err, HasSubstr("no such key")) << key;
    EXPECT_TRUE(named.out.empty()) << key;
  }
}

// A tree deeper than any import accepts (made directly in the store) still
// exports with a small stack and can be deleted.
TEST_F(RegToolTest, DeepTreeExportsAndDeletes) {
  // Deep plus 2999 "\k" levels makes 3000 keys in one chain, far past the 512-level import limit.
  constexpr int kDepth = 3000;
  {
    // The store is opened directly and destroyed at the end of the block, before the tool opens
    // the same file.
    ql::reg::TRegistryStore store((dir_ / "quillon" / "registry.db").string());
    std::string path = "Deep";
    for (int i = 1; i < kDepth; ++i) path += "\\k";
    auto leaf = store.CreateKey(ql::reg::TRegRoot::CurrentUser, path);
    ASSERT_TRUE(leaf);
    leaf->SetString("leaf", "1");
  }
  // 256 KiB of stack: a walk that recursed per level would overflow it.
  RegRun e = Run("export 'HKCU\\Deep'", "ulimit -s 256; ");
  ASSERT_EQ(e.exitCode, 0) << e.err;
  // Every header is preceded by a newline, including the first one after "REGEDIT4\n\n", so this
  // counts each of the 3000 keys once.
  std::size_t headers = 0;
  for (std::size_t at = e.out.find("\n[HKEY_CURRENT_USER\\Deep"); at != std::string::npos;
       at = e.out.find("\n[HKEY_CURRENT_USER\\Deep", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, static_cast<std::size_t>(kDepth));
  EXPECT_THAT(e.out, HasSubstr("\"leaf\"=\"1\"\n"));
  // Deleting works at this depth too, and an export of the deleted key then fails with exit 1.
  RegRun del = Run("delete 'HKCU\\Deep'");
  EXPECT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(Run("export 'HKCU\\Deep'").exitCode, 1);
}

// Two imports started at the same moment on a new, an empty or a damaged
// store: both succeed and every value of both is kept.
class RegToolRaceTest : public RegToolTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RegToolRaceTest, TwoImportsAtOnceBothKeepTheirValues) {
  const std::string start = GetParam();
  fs::path a = Write("a.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Q]\n\"a\"=\"1\"\n");
  fs::path b = Write("b.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Q]\n\"b\"=\"2\"\n");
  const fs::path store = dir_ / "quillon" / "registry.db";
  // Ten rounds, each starting from a fresh quillon folder in the chosen state.
  for (int round = 0; round < 10; ++round) {
    fs::remove_all(dir_ / "quillon");
    fs::create_directories(dir_ / "quillon");
    // "empty" leaves a zero-byte file and "damaged" a text file that is not a database.
    if (start == "empty") std::ofstream(store).flush();
    if (start == "damaged") std::ofstream(store) << "not a database at all\n";
    const std::string env = "XDG_CONFIG_HOME='" + dir_.string() + "' '" + binary_.string() + "'";
    // Both imports start in the background from one subshell. "wait $p1 && wait $p2" makes the
    // subshell fail if either import fails, and both imports' stderr is collected for the failure
    // message.
    const std::string cmd = "( " + env + " import '" + a.string() + "' & p1=$!; " + env +
                            " import '" + b.string() + "' & p2=$!; wait $p1 && wait $p2 )" +
                            " >/dev/null 2>'" + (dir_ / "race.err").string() + "'";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "round " << round << ": " << RegReadAll(dir_ / "race.err");
    RegRun e = Run("export 'HKCU\\Q'");
    // Both values must be present, so neither import's write replaced the other's.
    EXPECT_THAT(e.out, HasSubstr("\"a\"=\"1\"")) << "round " << round;
    EXPECT_THAT(e.out, HasSubstr("\"b\"=\"2\"")) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, RegToolRaceTest, ::testing::Values("missing", "empty", "damaged"));

// A store its user cannot write (here: another user's) is still exported.
TEST_F(RegToolTest, ExportReadsAStoreThatCannotBeWritten) {
  // Changing to another user id needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  fs::path a = Write("a.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Q]\n\"a\"=\"1\"\n");
  ASSERT_EQ(Run("import '" + a.string() + "'").exitCode, 0);
  // dir_ and its quillon folder are made readable and traversable by others; the store file can be
  // read but not written by them.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ / "quillon",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir_ / "quillon" / "registry.db",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  // setpriv runs the tool as uid and gid 65534 with no supplementary groups. env is needed because
  // the command continues with the XDG_CONFIG_HOME= assignment, which env turns into an
  // environment variable.
  RegRun e = Run("export 'HKCU\\Q'", "setpriv --reuid=65534 --regid=65534 --clear-groups env ");
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_THAT(e.out, HasSubstr("\"a\"=\"1\""));
  // A store that can only be read causes no warning at all.
  EXPECT_EQ(e.err, "");
}

// An import waits for another program that holds the store, and says so.
TEST_F(RegToolTest, ImportWaitsForAnotherWriterAndSaysWhatItWaitsFor) {
  const std::string store = (dir_ / "quillon" / "registry.db").string();
  fs::path a = Write("a.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Q]\n\"a\"=\"1\"\n");
  // The test process holds a transaction on the same store, and the import started below must wait
  // for it.
  ql::reg::TRegistryStore holder(store);
  auto tx = std::make_unique<ql::reg::TRegTransaction>(holder);
  std::thread release([&tx] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Resetting the pointer ends the transaction after 2.5 seconds and lets the waiting import
    // continue.
    tx.reset();
  });
  RegRun r = Run("import '" + a.string() + "'");
  // The thread is joined before any assertion, so the transaction is gone before the test leaves.
  release.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The wait message appears exactly once, with the store's path and the 300-second limit, and is
  // the only text on stderr.
  EXPECT_EQ(r.err, "quillon-reg: waiting for another program to finish writing " + store +
                       " (at most 300 seconds)\n");
  EXPECT_THAT(Run("export 'HKCU\\Q'").out, HasSubstr("\"a\"=\"1\""));
}

TEST_F(RegToolTest, HelpAndUsageErrors) {
  RegRun help = Run("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("quillon-reg export [KEY]"));
  // The empty string runs the tool with no arguments. An unknown root key is refused like a usage
  // error, with nothing on stdout.
  for (const char* args :
       {"", "frobnicate", "import", "export --frob", "export 'HKEY_NOWHERE\\X'"}) {
    RegRun r = Run(args);
    EXPECT_NE(r.exitCode, 0) << args;
    EXPECT_THAT(r.err, HasSubstr("quillon-reg: ")) << args;
    EXPECT_TRUE(r.out.empty()) << args;
  }
  RegRun missing = Run("import '" + (dir_ / "nope.reg").string() + "'");
  EXPECT_NE(missing.exitCode, 0);
  // An import file that cannot be opened is refused with "cannot open".
  EXPECT_THAT(missing.err, HasSubstr("cannot open"));
}

// ---- files of the Windows registry editor

// UTF-16LE bytes (no byte-order mark) of UTF-8 text, and back; enough for
// making the variants of the fixtures.
std::string Utf8ToUtf16Le(std::string_view s) {
  // Decodes UTF-8 into code points and writes each one as 16-bit little-endian units; the input is
  // taken to be well-formed UTF-8.
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The sequence length is judged from the lead byte alone.
    std::size_t len = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    // 0x7f >> len keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
    // four.
    uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3f);
    i += len;
    auto unit = [&out](uint32_t u) {
      out.push_back(static_cast<char>(u & 0xff));
      out.push_back(static_cast<char>(u >> 8));
    };
    // Code points above the BMP become a surrogate pair: for U+1F600, 0x1F600 - 0x10000 = 0xF600,
    // so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      unit(0xd800 + ((cp - 0x10000) >> 10));
      unit(0xdc00 + ((cp - 0x10000) & 0x3ff));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view s) {
  std::string out;
  // A trailing odd byte is ignored.
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    uint32_t cp = static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8;
    // A high surrogate is combined with the next unit: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600.
    if (cp >= 0xd800 && cp < 0xdc00 && i + 3 < s.size()) {
      uint32_t lo = static_cast<unsigned char>(s[i + 2]) | static_cast<unsigned char>(s[i + 3])
                                                               << 8;
      cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
      i += 2;
    }
    // Standard UTF-8 encoding, one to four bytes chosen by the code point's range.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xc0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }
  return out;
}

// Replaces every non-overlapping occurrence from left to right; for example, "a\r\nb\r\n" with
// "\r\n" replaced by "\r" gives "a\rb\r".
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t pos = s.find(from); pos != std::string_view::npos; pos = s.find(from, start)) {
    out.append(s.substr(start, pos - start)).append(to);
    start = pos + from.size();
  }
  return out.append(s.substr(start));
}

// Byte i is i % modulo, so Bytes(300) runs 0..255 and then 0..43.
std::string Bytes(int count, int modulo = 256) {
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(i % modulo));
  return out;
}

fs::path RegFile(const char* name) {
  // QUILLON_REGFILES_DIR is a macro for the folder that holds the .reg fixture files.
  return fs::path(QUILLON_REGFILES_DIR) / name;
}

// What a key should hold: its path below HKEY_CURRENT_USER\Software\Corvane
// and its values in order.
struct ExpectedKey {
  // An empty path means Software\Corvane itself.
  std::string path;
  std::vector<TRegValue> values;
};

// The values of wine-regedit-v5.reg (written by Wine's regedit, values in
// its name order), texts as UTF-8.
std::vector<ExpectedKey> WineFixtureKeys() {
  const std::string q = "Quillon";
  // The type numbers are the Windows registry value types: 0 none, 1 string, 2 expandable string,
  // 3 binary, 4 little-endian dword, 5 big-endian dword, 7 multi-string, 0xb qword. The ""s
  // literals keep embedded and trailing NULs, and each text carries its terminating 0. Values are
  // compared position by position, so each list follows the order Values() returns.
  return {
      {"", {}},
      {q,
       {
           {"", 1, "default text\0"s},
           {"BigEndian", 5, "\0\0\0\x01"s},
           {"Bin", 3, "\x01\xab\xff"},
           {"CRLF", 1, "a\r\nb\0"s},
           {"CROnly", 1, "a\rb\0"s},
           {"Cyrillic", 1, "Привет\0"s},
           {"Emoji", 1, "x😀y\0"s},
           {"Empty", 1, "\0"s},
           {"EmptyBin", 3, ""},
           {"Euro", 1, "€ 5 – “quoted”\0"s},
           {"Exp", 2, "%HOME%\\filters\0"s},
           {"Height", 4, "\xe0\x01\0\0"s},
           {"Lines", 1, "a\nb\0"s},
           {"LongBin", 3, Bytes(300)},
           {"Max", 4, "\xff\xff\xff\xff"},
           {"Multi", 7, "a\0Grüße\0\0"s},
           {"name \"quoted\" \\ back", 1, "y\0"s},
           {std::string(90, 'N'), 3, Bytes(40)},
           {"None", 0, "\x01\x02"},
           {"Path", 1, "c:\\dir\\file\0"s},
           {"Plain", 1, "example.com,\"spam domain.org\"\0"s},
           {"Qword", 0xb, "\x08\x07\x06\x05\x04\x03\x02\x01"},
           {"Tab", 1, "a\tb\0"s},
           {"Ten", 3, "\x04\0\0\0\0\0\0\0\xf0\x3f"s},
           {"Umlaut", 1, "Grüße\0"s},
           {"Zero", 4, "\0\0\0\0"s},
           {"Ünïcödé name", 1, "x\0"s},
           {"😀Größe", 3, Bytes(60)},
       }},
      {q + "\\EmptyKey", {}},
      {q + "\\formMain.Properties",
       {
           {"Height", 4, "\x58\x02\0\0"s},
           {"RemoveDomains", 1, "example.com,spam.org\0"s},
           {"RemoveText", 1, "spam,Grüße\0"s},
       }},
      {q + "\\Sub", {}},
      {q + "\\Sub\\Deep", {}},
      {q + "\\Sub\\Deep\\Deeper", {{"", 1, "\0"s}, {"x", 4, "\x01\0\0\0"s}}},
      {q + "\\Ключ", {{"Значение", 1, "текст\0"s}}},
  };
}

// The values of the hand-made regedit4-cp1252.reg, texts as UTF-8.
std::vector<ExpectedKey> Regedit4FixtureKeys() {
  const std::string q = "Quillon";
  // These values are in the file's order rather than name order, and Sub\Deep holds a value of its
  // own.
  return {
      {"", {}},
      {q,
       {
           {"", 1, "default text\0"s},
           {"Plain", 1, "example.com,\"spam domain.org\"\0"s},
           {"Path", 1, "c:\\dir\\file\0"s},
           {"Umlaut", 1, "Grüße\0"s},
           {"Euro", 1, "€ 5 – “quoted”\0"s},
           {"Empty", 1, "\0"s},
           {"Lines", 1, "a\nb\0"s},
           {"CRLF", 1, "a\r\nb\0"s},
           {"Tab", 1, "a\tb\0"s},
           {"Height", 4, "\xe0\x01\0\0"s},
           {"Max", 4, "\xff\xff\xff\xff"},
           {"Bin", 3, "\x01\xab\xff"},
           {"LongBin", 3, Bytes(300)},
           {"Exp", 2, "%HOME%\\Grüße\0"s},
           {"Multi", 7, "a\0Grüße\0\0"s},
           {"Ünïcödé name", 1, "x\0"s},
       }},
      {q + "\\formMain.Properties",
       {
           {"RemoveDomains", 1, "example.com,spam.org\0"s},
           {"RemoveText", 1, "spam,Grüße\0"s},
           {"Height", 4, "\x58\x02\0\0"s},
       }},
      {q + "\\Sub", {}},
      {q + "\\Sub\\Deep", {{"x", 4, "\x01\0\0\0"s}}},
  };
}

// AsIs keeps the fixture's own encoding; Utf8 has no byte-order mark; Utf8Bom adds EF BB BF; Utf16
// is little-endian with FF FE.
enum class Encoding { AsIs, Utf8, Utf8Bom, Utf16 };
// The line end every CRLF of the fixture is turned into before the import.
enum class LineEnd { CrLf, Lf, Cr };

// expected is a function, so each run builds its own list.
struct RegeditCase {
  const char* label;
  const char* file;
  Encoding encoding;
  LineEnd lineEnd;
  std::vector<ExpectedKey> (*expected)();
};

void PrintTo(const RegeditCase& c, std::ostream* os) {
  *os << c.label;
}

class RegeditFileTest : public RegToolTest, public ::testing::WithParamInterface<RegeditCase> {
 protected:
  // Every key under HKEY_CURRENT_USER\Software\Corvane, parents first.
  std::vector<std::string> StoredKeys(ql::reg::TRegistryStore& store) {
    // Breadth-first walk over paths relative to Software\Corvane, starting at "". Taking each path
    // from the front means parents are listed before children. A key that cannot be opened is
    // still listed, but its children are not visited.
    std::vector<std::string> out;
    std::vector<std::string> todo{""};
    while (!todo.empty()) {
      std::string path = todo.front();
      todo.erase(todo.begin());
      out.push_back(path);
      auto key = store.OpenKey(ql::reg::TRegRoot::CurrentUser,
                               "Software\\Corvane" + (path.empty() ? "" : "\\" + path));
      if (!key) continue;
      for (const std::string& name : key->SubKeyNames()) {
        todo.push_back(path.empty() ? name : path + "\\" + name);
      }
    }
    return out;
  }
};

TEST_P(RegeditFileTest, ImportsEveryValueExactly) {
  const RegeditCase& c = GetParam();
  std::string bytes = RegReadAll(RegFile(c.file));
  ASSERT_FALSE(bytes.empty()) << c.file;
  // UTF-16 is recognised by the FF FE mark. Its text is turned into UTF-8 so that line ends can be
  // rewritten on bytes, while other files stay as raw bytes.
  const bool utf16 = bytes.rfind("\xFF\xFE", 0) == 0;
  std::string text = utf16 ? Utf16LeToUtf8(bytes.substr(2)) : bytes;
  if (c.lineEnd != LineEnd::CrLf)
    text = ReplaceAll(text, "\r\n", c.lineEnd == LineEnd::Lf ? "\n" : "\r");
  switch (c.encoding) {
    case Encoding::AsIs:
      // AsIs encodes the text back into the fixture's own form, so the Windows-1252 file changes
      // only in its line ends.
      bytes = utf16 ? "\xFF\xFE" + Utf8ToUtf16Le(text) : text;
      break;
    case Encoding::Utf8:
      bytes = text;
      break;
    case Encoding::Utf8Bom:
      bytes = "\xEF\xBB\xBF" + text;
      break;
    case Encoding::Utf16:
      bytes = "\xFF\xFE" + Utf8ToUtf16Le(text);
      break;
  }
  fs::path in = Write("in.reg", bytes);
  RegRun imp = Run("import '" + in.string() + "'");
  ASSERT_EQ(imp.exitCode, 0) << imp.err;

  // The store is read directly once the tool has exited.
  ql::reg::TRegistryStore store((dir_ / "quillon" / "registry.db").string());
  std::vector<std::string> wantKeys;
  for (const ExpectedKey& k : c.expected()) {
    wantKeys.push_back(k.path);
    auto key = store.OpenKey(ql::reg::TRegRoot::CurrentUser,
                             "Software\\Corvane" + (k.path.empty() ? "" : "\\" + k.path));
    ASSERT_TRUE(key) << k.path;
    std::vector<TRegValue> got = key->Values();
    // First the count, then each value's name, type and data in order.
    ASSERT_EQ(got.size(), k.values.size()) << k.path;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, k.values[i].name) << k.path;
      EXPECT_EQ(got[i].type, k.values[i].type) << k.path << " " << k.values[i].name;
      EXPECT_EQ(got[i].data, k.values[i].data) << k.path << " " << k.values[i].name;
    }
  }
  std::vector<std::string> gotKeys = StoredKeys(store);
  std::sort(gotKeys.begin(), gotKeys.end());
  std::sort(wantKeys.begin(), wantKeys.end());
  // Both lists are sorted, so the import must create exactly the expected keys and no others.
  EXPECT_EQ(gotKeys, wantKeys);
}

// The Wine file is tried in UTF-16 with CRLF and CR ends, and in UTF-8 with and without a
// byte-order mark. The Windows-1252 file is tried only in its own encoding, with each of the three
// line ends.
INSTANTIATE_TEST_SUITE_P(
    Files, RegeditFileTest,
    ::testing::Values(RegeditCase{"WineUtf16", "wine-regedit-v5.reg", Encoding::AsIs, LineEnd::CrLf,
                                  WineFixtureKeys},
                      RegeditCase{"WineUtf16CrOnly", "wine-regedit-v5.reg", Encoding::AsIs,
                                  LineEnd::Cr, WineFixtureKeys},
                      RegeditCase{"WineUtf8", "wine-regedit-v5.reg", Encoding::Utf8, LineEnd::CrLf,
                                  WineFixtureKeys},
                      RegeditCase{"WineUtf8Lf", "wine-regedit-v5.reg", Encoding::Utf8, LineEnd::Lf,
                                  WineFixtureKeys},
                      RegeditCase{"WineUtf8BomLf", "wine-regedit-v5.reg", Encoding::Utf8Bom,
                                  LineEnd::Lf, WineFixtureKeys},
                      RegeditCase{"WineUtf8BomCr", "wine-regedit-v5.reg", Encoding::Utf8Bom,
                                  LineEnd::Cr, WineFixtureKeys},
                      RegeditCase{"Regedit4Cp1252", "regedit4-cp1252.reg", Encoding::AsIs,
                                  LineEnd::CrLf, Regedit4FixtureKeys},
                      RegeditCase{"Regedit4Cp1252Lf", "regedit4-cp1252.reg", Encoding::AsIs,
                                  LineEnd::Lf, Regedit4FixtureKeys},
                      RegeditCase{"Regedit4Cp1252Cr", "regedit4-cp1252.reg", Encoding::AsIs,
                                  LineEnd::Cr, Regedit4FixtureKeys}));

TEST_F(RegToolTest, UnicodeExportWritesWhatRegeditWrote) {
  const std::string fixture = RegReadAll(RegFile("wine-regedit-v5.reg"));
  fs::path in = Write("in.reg", fixture);
  ASSERT_EQ(Run("import '" + in.string() + "'").exitCode, 0);
  RegRun uni = Run("export --unicode 'HKEY_CURRENT_USER\\Software\\Corvane'");
  ASSERT_EQ(uni.exitCode, 0) << uni.err;
  // The --unicode export must equal the Wine fixture byte for byte. EXPECT_TRUE with == prints
  // only the message instead of both strings.
  EXPECT_TRUE(uni.out == fixture) << "--unicode export differs from regedit's file";

  // The plain export of the same store, with a UTF-8 byte-order mark and CR
  // line ends, imports back to the same store.
  RegRun plain = Run("export 'HKEY_CURRENT_USER\\Software\\Corvane'");
  ASSERT_EQ(plain.exitCode, 0);
  // The plain export gets a UTF-8 byte-order mark and CR for each LF, and importing that after the
  // delete must give back the same store.
  fs::path again = Write("again.reg", "\xEF\xBB\xBF" + ReplaceAll(plain.out, "\n", "\r"));
  ASSERT_EQ(Run("delete 'HKEY_CURRENT_USER\\Software\\Corvane'").exitCode, 0);
  RegRun imp = Run("import '" + again.string() + "'");
  ASSERT_EQ(imp.exitCode, 0) << imp.err;
  EXPECT_TRUE(Run("export --unicode 'HKEY_CURRENT_USER\\Software\\Corvane'").out == fixture);
}

// Values the registry editor's quoted form cannot hold are written as hex(1)
// in UTF-16LE; stored bytes that are not UTF-8 are read as Windows-1252.
TEST_F(RegToolTest, UnicodeExportOfValuesBeyondTheQuotedForm) {
  fs::path in = Write("in.reg",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\U]\n"
                      "\"noBytes\"=hex(1):\n"
                      "\"noEnd\"=hex(1):61,62\n"
                      "\"inner0\"=hex(1):61,00,62,00\n"
                      "\"lines\"=hex(1):61,0d,0a,62,00\n"
                      "\"shortDword\"=hex(4):01,02\n"
                      "\"latin1\"=hex(1):47,72,fc,df,65,00\n");
  ASSERT_EQ(Run("import '" + in.string() + "'").exitCode, 0);
  RegRun uni = Run("export --unicode 'HKCU\\U'");
  ASSERT_EQ(uni.exitCode, 0) << uni.err;
  ASSERT_EQ(uni.out.rfind("\xFF\xFE", 0), 0u);
  // noEnd has no terminator and is written as hex(1) UTF-16 units with none added; inner0 holds an
  // inner 0 and takes 8 bytes; lines ends in a terminator and fits the quoted form with \r\n
  // escapes; the two-byte dword stays hex(4); latin1's bytes are not UTF-8, so they are read as
  // Windows-1252 and written as quoted text.
  EXPECT_EQ(Utf16LeToUtf8(uni.out.substr(2)),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\U]\r\n"
            "\"noBytes\"=hex(1):\r\n"
            "\"noEnd\"=hex(1):61,00,62,00\r\n"
            "\"inner0\"=hex(1):61,00,00,00,62,00,00,00\r\n"
            "\"lines\"=\"a\\r\\nb\"\r\n"
            "\"shortDword\"=hex(4):01,02\r\n"
            "\"latin1\"=\"Grüße\"\r\n\r\n");
  // Back in, all but the Windows-1252 text come back byte for byte.
  fs::path back = Write("back.reg", uni.out);
  ASSERT_EQ(Run("delete 'HKCU\\U'").exitCode, 0);
  ASSERT_EQ(Run("import '" + back.string() + "'").exitCode, 0);
  // After import the plain export matches the original values except latin1, which now holds UTF-8
  // text.
  EXPECT_EQ(Run("export 'HKCU\\U'").out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\U]\n"
            "\"noBytes\"=hex(1):\n"
            "\"noEnd\"=hex(1):61,62\n"
            "\"inner0\"=hex(1):61,00,62,00\n"
            "\"lines\"=hex(1):61,0d,0a,62,00\n"
            "\"shortDword\"=hex(4):01,02\n"
            "\"latin1\"=\"Grüße\"\n\n");
}

TEST_F(RegToolTest, DeletionsApplyInOrderInOneTransaction) {
  fs::path base =
      Write("base.reg",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\D]\n@=\"default\"\n\"a\"=\"1\"\n\"b\"=\"2\"\n"
            "[HKEY_CURRENT_USER\\D\\Gone\\Deeper]\n\"x\"=\"1\"\n"
            "[HKEY_CURRENT_USER\\D\\Kept]\n\"y\"=\"1\"\n");
  ASSERT_EQ(Run("import '" + base.string() + "'").exitCode, 0);
  // This snapshot is the state the failing import must leave untouched.
  const std::string before = Run("export 'HKCU\\D'").out;

  // A file that deletes and then fails leaves everything as it was.
  fs::path failing = Write("failing.reg",
                           "REGEDIT4\n\n[-HKEY_CURRENT_USER\\D\\Gone]\n[HKEY_CURRENT_USER\\D]\n"
                           "\"a\"=-\n\"c\"=dword:bad!\n");
  RegRun f = Run("import '" + failing.string() + "'");
  EXPECT_NE(f.exitCode, 0);
  EXPECT_THAT(f.err, HasSubstr("line 6:"));
  EXPECT_EQ(Run("export 'HKCU\\D'").out, before);

  fs::path del = Write("del.reg",
                       "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[-HKEY_CURRENT_USER\\D\\Gone]\r\n"
                       "[-HKEY_CURRENT_USER\\D\\NeverWas\\Below]\r\n"
                       "[HKEY_CURRENT_USER\\D]\r\n"
                       "\"a\"=-\r\n"
                       "@=- ; the default value\r\n"
                       "\"missing\"=-\r\n"
                       "\"b\"=-\r\n"
                       "\"b\"=\"again\"\r\n"
                       "[-HKEY_CURRENT_USER\\D\\Kept]\r\n"
                       "[HKEY_CURRENT_USER\\D\\Kept]\r\n"
                       "\"z\"=\"new\"\r\n");
  // Deleting a key or value that never existed is no error, and "@=-" removes the default value
  // despite the trailing comment. b is removed and then set again, and Kept is deleted and
  // recreated with only z, so D ends up holding only b.
  RegRun d = Run("import '" + del.string() + "'");
  ASSERT_EQ(d.exitCode, 0) << d.err;
  EXPECT_EQ(Run("export 'HKCU\\D'").out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\D]\n\"b\"=\"again\"\n\n"
            "[HKEY_CURRENT_USER\\D\\Kept]\n\"z\"=\"new\"\n\n");
}

// What the registry editor accepts besides its own output: a comment after
// a value, a trailing comma in a hex list, blanks around '=', \r in quotes.
TEST_F(RegToolTest, AcceptsWhatRegeditAccepts) {
  // This covers a comment after a key header and after a value, a ';' inside quotes that stays
  // part of the text, a dword followed straight by ';', trailing commas in hex lists including
  // after a continuation, and blanks around '='.
  fs::path in = Write("in.reg",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\A] ; the key\n"
                      "\"s\"=\"x;y\" ; a comment\n"
                      "\"d\"=dword:0000000a;no blank\n"
                      "\"h\"=hex:01,02, ; trailing comma\n"
                      "\"c\"=hex(7):61,00,\\\n  62,00,00,\n"
                      "\"e\" = \"a\\rb\"\n");
  RegRun imp = Run("import '" + in.string() + "'");
  ASSERT_EQ(imp.exitCode, 0) << imp.err;
  // Trailing commas add no byte. The quoted "a\rb" is stored as text but exported as hex(1)
  // 61,0d,62,00.
  EXPECT_EQ(Run("export 'HKCU\\A'").out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"s\"=\"x;y\"\n\"d\"=dword:0000000a\n"
            "\"h\"=hex:01,02\n\"c\"=hex(7):61,00,62,00,00\n\"e\"=hex(1):61,0d,62,00\n\n");
}

TEST_F(RegToolTest, LimitsAreInclusive) {
  // Exactly at each limit: L plus 511 "\k" makes 512 levels, a key name of 255 characters, and a
  // value name of 255 two-byte characters; all of them must be accepted.
  std::string path = "HKEY_CURRENT_USER\\L";
  for (int i = 1; i < 512; ++i) path += "\\k";
  fs::path in =
      Write("in.reg", "REGEDIT4\n[" + path + "]\n[HKEY_CURRENT_USER\\" + std::string(255, 'k') +
                          "]\n\"" + Repeat("\xc3\xa9", 255) + "\"=\"x\"\n");
  RegRun imp = Run("import '" + in.string() + "'");
  EXPECT_EQ(imp.exitCode, 0) << imp.err;
}

// A long binary value imports exactly (the list is read in one pass over its
// lines; the benchmark notes give the time).
TEST_F(RegToolTest, LongHexListImportsExactly) {
  // 1310720 bytes (1.25 MiB), where byte i is i % 251.
  const std::string blob = Bytes(1310720, 251);
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Big]\n\"blob\"=hex:";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    static const char kDigits[] = "0123456789abcdef";
    // The high and low nibble become two hex digits; masking with 15 gives the low nibble even for
    // a negative char.
    text.push_back(kDigits[static_cast<unsigned char>(blob[i]) >> 4]);
    text.push_back(kDigits[blob[i] & 15]);
    // A comma follows every byte but the last. After every 25th byte a backslash continuation and
    // a two-space indent start a new line, which makes 52429 list lines.
    if (i + 1 < blob.size()) text += (i % 25 == 24) ? ",\\\n  " : ",";
  }
  text += "\n";
  RegRun imp = Run("import '" + Write("big.reg", text).string() + "'");
  ASSERT_EQ(imp.exitCode, 0) << imp.err;
  // The stored value is read directly: type 3 (binary) with exactly the generated bytes.
  ql::reg::TRegistryStore store((dir_ / "quillon" / "registry.db").string());
  auto key = store.OpenKey(ql::reg::TRegRoot::CurrentUser, "Big");
  ASSERT_TRUE(key);
  auto v = key->QueryValue("blob");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, 3u);
  EXPECT_TRUE(v->data == blob);
}

// Wine's regedit, when installed, reads the --unicode export and writes the
// same file back; CI does without it.
TEST_F(RegToolTest, RegeditReadsTheUnicodeExport) {
  // Skipped when no wine command is found.
  if (std::system("command -v wine >/dev/null 2>&1") != 0) GTEST_SKIP() << "wine is not installed";
  fs::path in = Write("in.reg", RegReadAll(RegFile("wine-regedit-v5.reg")));
  ASSERT_EQ(Run("import '" + in.string() + "'").exitCode, 0);
  RegRun uni = Run("export --unicode 'HKEY_CURRENT_USER\\Software\\Corvane'");
  ASSERT_EQ(uni.exitCode, 0);
  fs::path ours = Write("ours.reg", uni.out);
  fs::path theirs = dir_ / "theirs.reg";
  // The Wine prefix lives under dir_ and goes away with it. WINEDEBUG=-all silences Wine's debug
  // output, and the empty DLL override disables mscoree and mshtml.
  const std::string env = "WINEPREFIX='" + (dir_ / "wine").string() +
                          "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  // /S imports our file silently, and /E exports the same key to theirs.reg.
  ASSERT_EQ(std::system((env + "wine regedit /S '" + ours.string() + "' >/dev/null 2>&1").c_str()),
            0);
  ASSERT_EQ(std::system((env + "wine regedit /E '" + theirs.string() +
                         "' 'HKEY_CURRENT_USER\\Software\\Corvane' >/dev/null 2>&1")
                            .c_str()),
            0);
  // Stops the prefix's wineserver; its result is not checked.
  std::system((env + "wineserver -k >/dev/null 2>&1").c_str());
  // Regedit's own export of what it imported must equal ours byte for byte.
  EXPECT_TRUE(RegReadAll(theirs) == uni.out) << "regedit's export differs from ours";
  // And regedit's file imports into a new store with the same values.
  ASSERT_EQ(Run("delete 'HKEY_CURRENT_USER\\Software\\Corvane'").exitCode, 0);
  ASSERT_EQ(Run("import '" + theirs.string() + "'").exitCode, 0);
  EXPECT_TRUE(Run("export --unicode 'HKEY_CURRENT_USER\\Software\\Corvane'").out == uni.out);
}

}  // namespace
