// The word-at-a-time ASCII helpers against their byte-by-byte definitions, at
// every length around the word size and every position of the odd byte.
#include <gtest/gtest.h>

#include <string>

#include "qlAsciiFold.h"

namespace {

// Reference definition: every byte lies in 0x20..0x7E, and an empty string passes.
bool PrintableByBytes(const std::string& s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

// Lengths 0-40 span several word sizes. The base line cycles through printable bytes in steps of 7
// mod 95, and each odd byte at each position must match the reference.
TEST(AsciiFold, PrintableAsciiAtEveryLengthAndPosition) {
  // Every byte here lies outside 0x20..0x7E.
  const char odd[] = {'\0', '\t', '\x1F', '\x7F', '\x80', '\xC3', '\xFF'};
  for (size_t len = 0; len <= 40; ++len) {
    std::string line(len, ' ');
    for (size_t i = 0; i < len; ++i) line[i] = static_cast<char>(0x20 + (i * 7) % 95);
    ASSERT_TRUE(ql::IsPrintableAscii(line)) << len;
    for (size_t at = 0; at < len; ++at) {
      for (const char c : odd) {
        std::string bad = line;
        bad[at] = c;
        ASSERT_EQ(ql::IsPrintableAscii(bad), PrintableByBytes(bad)) << len << " " << at;
      }
    }
  }
  // The bytes around a line do not count.
  const std::string around = std::string(8, '\x01') + "abc" + std::string(8, '\x01');
  // The bytes next to the view are not printable, so reading beyond the view would fail the check.
  EXPECT_TRUE(ql::IsPrintableAscii(std::string_view(around).substr(8, 3)));
}

// Every prefix of base must be FoldedEqual to its lowercase form and hash like both case forms.
// The base holds no '#', so the flip writes '#', and that must change both results.
TEST(AsciiFold, FoldedHashAgreesWithFoldedEqual) {
  const std::string base = "John.Smith-99@Example.COM+tail_of_some_length";
  for (size_t len = 0; len <= base.size(); ++len) {
    const std::string a = base.substr(0, len);
    std::string lower = a, upper = a;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    ASSERT_TRUE(ql::FoldedEqual(a, lower));
    ASSERT_EQ(ql::FoldedHash(a), ql::FoldedHash(lower)) << len;
    ASSERT_EQ(ql::FoldedHash(a), ql::FoldedHash(upper)) << len;
    if (len > 0) {
      std::string other = a;
      other[len - 1] = other[len - 1] == '#' ? '$' : '#';
      EXPECT_FALSE(ql::FoldedEqual(a, other));
      EXPECT_NE(ql::FoldedHash(a), ql::FoldedHash(other)) << len;
    }
  }
}

}  // namespace
