// quillon-reg end to end: the binary run against a store in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qlRegistryStore.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct RegRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string RegReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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
    std::string cmd = prelude + "XDG_CONFIG_HOME='" + dir_.string() + "' '" + binary_.string() +
                      "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    int status = std::system(cmd.c_str());
    RegRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = RegReadAll(out);
    r.err = RegReadAll(err);
    return r;
  }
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
  RegRun imp = Run("import '" + in.string() + "'");
  ASSERT_EQ(imp.exitCode, 0) << imp.err;

  RegRun first = Run("export");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string& text = first.out;
  EXPECT_EQ(text.rfind("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon]\n", 0), 0u);
  EXPECT_THAT(text, HasSubstr("@=\"default\"\n"));
  EXPECT_THAT(text, HasSubstr("\"Quote\\\"d\"=\"a \\\"b\\\" c:\\\\dir\"\n"));
  EXPECT_THAT(text, HasSubstr("\"n\"=dword:0000001e\n"));
  EXPECT_THAT(text, HasSubstr("\"lines\"=hex(1):61,0a,62,00\n"));
  EXPECT_THAT(text, HasSubstr("\"empty\"=hex(1):\n"));
  EXPECT_THAT(text, HasSubstr("\"short\"=hex(4):01,02\n"));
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
  EXPECT_EQ(Run("export").out, "REGEDIT4\n\n");  // nothing stored: an empty file
  ASSERT_EQ(Run("import '" + saved.string() + "'").exitCode, 0);
  RegRun second = Run("export");
  EXPECT_EQ(second.out, text);

  // A subtree of its own.
  RegRun sub = Run("export 'HKCU\\Software\\Corvane\\Quillon\\tbrStandard'");
  EXPECT_EQ(sub.out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\\tbrStandard]\n"
            "\"Rev\"=\"2000\"\n\n");
}

struct BadFile {
  const char* label;
  const char* text;
  const char* line;
};

void PrintTo(const BadFile& b, std::ostream* os) {
  *os << b.label;
}

class RegToolRefusalTest : public RegToolTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RegToolRefusalTest, FileNotInTheFormIsRefusedAndNothingIsWritten) {
  fs::path in = Write("bad.reg", GetParam().text);
  RegRun r = Run("import '" + in.string() + "'");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_THAT(r.err, HasSubstr(GetParam().line));
  EXPECT_THAT(r.err, HasSubstr("nothing was imported"));
  // The valid lines before the fault were not written either.
  RegRun e = Run("export 'HKEY_CURRENT_USER\\Good'");
  EXPECT_NE(e.exitCode, 0);
  EXPECT_THAT(e.out, Not(HasSubstr("\"a\"")));
}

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
                "line 4:"}));

TEST_F(RegToolTest, DeleteRemovesTheSubtreeOnly) {
  fs::path in = Write("in.reg",
                      "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B\\C]\n\"x\"=\"1\"\n"
                      "[HKEY_CURRENT_USER\\A\\D]\n\"y\"=dword:00000002\n");
  ASSERT_EQ(Run("import '" + in.string() + "'").exitCode, 0);
  ASSERT_EQ(Run("delete 'HKCU\\a\\b'").exitCode, 0);
  RegRun e = Run("export 'HKEY_CURRENT_USER\\A'");
  EXPECT_EQ(e.out,
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\A\\D]\n"
            "\"y\"=dword:00000002\n\n");
  RegRun again = Run("delete 'HKCU\\A\\B'");
  EXPECT_NE(again.exitCode, 0);
  EXPECT_THAT(again.err, HasSubstr("no such key"));
  EXPECT_NE(Run("delete HKEY_CURRENT_USER").exitCode, 0);
}

TEST_F(RegToolTest, ExportOfAStoreThatHoldsNothingYet) {
  RegRun first = Run("export");
  EXPECT_EQ(first.exitCode, 0) << first.err;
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
  constexpr int kDepth = 3000;
  {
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
  std::size_t headers = 0;
  for (std::size_t at = e.out.find("\n[HKEY_CURRENT_USER\\Deep"); at != std::string::npos;
       at = e.out.find("\n[HKEY_CURRENT_USER\\Deep", at + 1)) {
    ++headers;
  }
  EXPECT_EQ(headers, static_cast<std::size_t>(kDepth));
  EXPECT_THAT(e.out, HasSubstr("\"leaf\"=\"1\"\n"));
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
  for (int round = 0; round < 10; ++round) {
    fs::remove_all(dir_ / "quillon");
    fs::create_directories(dir_ / "quillon");
    if (start == "empty") std::ofstream(store).flush();
    if (start == "damaged") std::ofstream(store) << "not a database at all\n";
    const std::string env = "XDG_CONFIG_HOME='" + dir_.string() + "' '" + binary_.string() + "'";
    const std::string cmd = "( " + env + " import '" + a.string() + "' & p1=$!; " + env +
                            " import '" + b.string() + "' & p2=$!; wait $p1 && wait $p2 )" +
                            " >/dev/null 2>'" + (dir_ / "race.err").string() + "'";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "round " << round << ": " << RegReadAll(dir_ / "race.err");
    RegRun e = Run("export 'HKCU\\Q'");
    EXPECT_THAT(e.out, HasSubstr("\"a\"=\"1\"")) << "round " << round;
    EXPECT_THAT(e.out, HasSubstr("\"b\"=\"2\"")) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, RegToolRaceTest, ::testing::Values("missing", "empty", "damaged"));

TEST_F(RegToolTest, HelpAndUsageErrors) {
  RegRun help = Run("--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("quillon-reg export [KEY]"));
  for (const char* args : {"", "frobnicate", "import", "export 'HKEY_NOWHERE\\X'"}) {
    RegRun r = Run(args);
    EXPECT_NE(r.exitCode, 0) << args;
    EXPECT_THAT(r.err, HasSubstr("quillon-reg: ")) << args;
    EXPECT_TRUE(r.out.empty()) << args;
  }
  RegRun missing = Run("import '" + (dir_ / "nope.reg").string() + "'");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_THAT(missing.err, HasSubstr("cannot open"));
}

}  // namespace
