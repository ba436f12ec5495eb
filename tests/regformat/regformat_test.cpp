// The .reg text format read on its own: each kind of value line, and what the
// reading tells about a file's encoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qlRegFormat.h"

namespace {

using ql::regfile::EFormatError;
using ql::regfile::ParseFile;
using ::testing::HasSubstr;

std::string File(const std::string& valueLines) {
  return "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n" + valueLines;
}

// One value line with the name, type number, data bytes and removal mark it should give; type and
// data are checked only for lines that set a value.
struct TValueCase {
  const char* lines;
  const char* name;
  uint32_t type;
  std::string data;
  bool remove;
};

TEST(RegFormat, EachKindOfValueLine) {
  // String data keeps a closing NUL ("default" plus NUL is 8 bytes), a comment after ';' is
  // dropped, dword:0000001e becomes the four bytes 1e 00 00 00, a backslash at the end of a hex
  // list carries it onto the next line, '@' names the unnamed value and '=-' marks the value for
  // removal.
  const std::vector<TValueCase> cases = {
      {"\"t\"=\"a \\\"b\\\" c\"\r\n", "t", 1, std::string("a \"b\" c\0", 8), false},
      {"@=\"default\" ; note\r\n", "", 1, std::string("default\0", 8), false},
      {"\"n\"=dword:0000001e\r\n", "n", 4, std::string("\x1e\0\0\0", 4), false},
      {"\"b\"=hex:01,ab,\\\r\n  ff\r\n", "b", 3, "\x01\xab\xff", false},
      {"\"e\"=hex(2):25,00\r\n", "e", 2, std::string("%\0", 2), false},
      {"\"gone\"=-\r\n", "gone", 0, "", true},
  };
  for (const TValueCase& c : cases) {
    const auto blocks = ParseFile(File(c.lines));
    ASSERT_EQ(blocks.size(), 1u) << c.lines;
    ASSERT_EQ(blocks[0].values.size(), 1u) << c.lines;
    const auto& item = blocks[0].values[0];
    EXPECT_EQ(item.value.name, c.name) << c.lines;
    EXPECT_EQ(item.remove, c.remove) << c.lines;
    if (!c.remove) {
      EXPECT_EQ(item.value.type, c.type) << c.lines;
      EXPECT_EQ(item.value.data, c.data) << c.lines;
    }
  }
}

TEST(RegFormat, BadValueLinesNameTheirLine) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"\"t\"=\"open\r\n", ""},
      {"\"n\"=dword:123456789\r\n", "dword: needs 1 to 8 hexadecimal digits"},
      {"\"b\"=hex(zz):01\r\n", "bad type"},
      {"\"b\"=hex:01,\\\r\n", "the file ends inside a hex list"},
      {"\"x\"=what\r\n", "unknown value data"},
      {"\"x\" \"y\"\r\n", "missing '='"},
  };
  for (const auto& [lines, problem] : cases) {
    try {
      ParseFile(File(lines));
      ADD_FAILURE() << lines;
    } catch (const EFormatError& e) {
      EXPECT_EQ(e.Line(), 4u) << lines;
      EXPECT_THAT(e.what(), HasSubstr(problem)) << lines;
    }
  }
}

// A UTF-8 file with one stray byte is read as Windows-1252, with a warning
// that names the line of that byte; a Windows-1252 file gets none.
TEST(RegFormat, AStrayByteInUtf8TextIsNamed) {
  std::vector<std::string> warnings;
  const auto blocks = ParseFile(File("\"a\"=\"caf\xc3\xa9\"\r\n\"b\"=\"na\xefve\"\r\n"), &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "line 5 holds a byte that is not UTF-8 (0xef) among UTF-8 text; the whole file was "
            "read as Windows-1252");
  ASSERT_EQ(blocks.at(0).values.size(), 2u);
  // Read as Windows-1252, 0xef comes back as the UTF-8 pair c3 af, and the string's closing NUL
  // brings the data to 7 bytes.
  EXPECT_EQ(blocks[0].values[1].value.data, std::string("na\xc3\xafve\0", 7));

  warnings.clear();
  // Without any UTF-8 sequence the file is plain Windows-1252 and gets no warning; a file that is
  // all UTF-8 gets none either.
  ParseFile(File("\"a\"=\"caf\xe9\"\r\n"), &warnings);
  EXPECT_TRUE(warnings.empty());
  ParseFile(File("\"a\"=\"caf\xc3\xa9\"\r\n"), &warnings);
  EXPECT_TRUE(warnings.empty());
}

}  // namespace
