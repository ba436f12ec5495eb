// Looking ahead in list files: the first NUL byte (where reading stops) and a
// start that looks binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qlFileContent.h"

namespace fs = std::filesystem;

namespace {

// Writes in binary mode so bytes such as CR, LF and NUL land unchanged; the temporary stream is
// flushed and closed at the end of its statement, before the path is returned.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const fs::path path = fs::temp_directory_path() / ("quillon-filecontent-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Rows show the binary rule: a NUL makes a start binary, while tab, CR, LF, FF and VT count as
// text; one other control byte in ten is still text, but 0x01 and 0x7F in ten bytes are binary; an
// escape sequence in 34 bytes is text; a NUL just past the first kBinaryHeadBytes is not looked
// at.
TEST(FileContent, BinaryStarts) {
  const std::string text = "a@x.y\r\nb@x.y\tc\r\n\f\v";
  struct Case {
    std::string head;
    bool binary;
  } cases[] = {
      {"", false},
      {text, false},
      {"a@x.y\r\n" + std::string(1, '\0') + "b@x.y", true},
      // one control byte in ten is text yet, more is not
      {std::string(9, 'a') + "\x01", false},
      {std::string(8, 'a') + "\x01\x7F", true},
      {"\x1B[0m" + std::string(30, 'a'), false},
      // only the first 8 KiB count
      {std::string(ql::kBinaryHeadBytes, 'a') + std::string(1, '\0'), false},
      {std::string(100, 'a') + std::string(100, '\x02'), true},
  };
  // Only the size is printed, since heads full of control bytes print poorly.
  for (const Case& c : cases) EXPECT_EQ(ql::LooksBinary(c.head), c.binary) << c.head.size();
}

TEST(FileContent, FirstNulOfSmallAndLargeFiles) {
  const std::string line = "abcdefgh@example.com\r\n";
  std::string large;
  while (large.size() < (9u << 20)) large += line;
  const size_t half = large.size() / 2;
  struct Case {
    std::string bytes;
    std::vector<size_t> nuls;
    long long expected;  // -1: none
  };
  const std::vector<Case> cases = {
      {"a@x.y\r\n", {}, -1},
      {"a@x.y\r\nb", {5}, 5},
      {large, {}, -1},
      {large, {half + 7}, static_cast<long long>(half + 7)},
      {large, {3, half + 7}, 3},
      {large, {large.size() - 1}, static_cast<long long>(large.size() - 1)},
  };
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    for (const size_t at : c.nuls) bytes[at] = '\0';
    const std::string path = WriteTemp("nul", bytes);
    const auto stop = ql::FindNulStop(path);
    ASSERT_EQ(stop.has_value(), c.expected >= 0) << c.expected;
    if (stop) {
      EXPECT_EQ(stop->offset, static_cast<uint64_t>(c.expected));
      EXPECT_EQ(stop->unread, bytes.size() - static_cast<uint64_t>(c.expected));
    }
    fs::remove(path);
  }
  // A missing file or a folder gives no stop rather than an error.
  EXPECT_FALSE(ql::FindNulStop("/nonexistent/quillon.adr").has_value());
  EXPECT_FALSE(ql::FindNulStop(fs::temp_directory_path().string()).has_value());
}

// The text names the offset and the bytes left, with "byte" in the singular for one.
TEST(FileContent, NulStopTextNamesOffsetAndBytes) {
  EXPECT_EQ(ql::NulStopText({12, 30}),
            "reading stopped at a NUL byte at offset 12; the rest of the file (30 bytes) was "
            "ignored");
  EXPECT_EQ(ql::NulStopText({0, 1}),
            "reading stopped at a NUL byte at offset 0; the rest of the file (1 byte) was ignored");
}

TEST(FileContent, BinaryFiles) {
  const std::string text = WriteTemp("text", "a@x.y\r\n");
  // The literal is split so "ELF" is not read as part of the \x7F hex escape; three NULs follow
  // the seven bytes given.
  const std::string binary = WriteTemp("binary", std::string("\x7F"
                                                             "ELF\x02\x01\x01",
                                                             7) +
                                                     std::string(3, '\0'));
  EXPECT_FALSE(ql::LooksBinaryFile(text));
  EXPECT_TRUE(ql::LooksBinaryFile(binary));
  // A file that cannot be opened is not reported as binary.
  EXPECT_FALSE(ql::LooksBinaryFile("/nonexistent/quillon.adr"));
  fs::remove(text);
  fs::remove(binary);
}

}  // namespace
