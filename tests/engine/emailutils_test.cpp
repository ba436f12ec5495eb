// The address check, the address split and the character search.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "qlEmailUtils.h"

namespace {

// One row of the ASCII address table: the text and whether the check accepts it.
struct CheckCase {
  std::string text;
  bool valid;
};

class AddressCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(AddressCheck, FollowsTheRules) {
  // Brackets around the text make leading and trailing blanks visible in the failure message.
  EXPECT_EQ(ql::IsValidEmail(GetParam().text), GetParam().valid) << "[" << GetParam().text << "]";
}

// Accepted rows show what the check allows: repeated dots, a dot just before or after '@', and
// names made only of '-' or '_'. Refused rows cover no '@' or two, an empty side, no dot after
// '@', a leading or trailing dot, and any byte outside the 66 characters. The NUL row gives its
// length, 6, so the string keeps the byte after the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressCheck,
    testing::Values(CheckCase{"a@b.c", true}, CheckCase{"A.B-C_D@X-Y.Z9", true},
                    CheckCase{"a..b@c.d", true}, CheckCase{"a.@b.c", true}, CheckCase{"a@.b", true},
                    CheckCase{"a@b..c", true}, CheckCase{"-@-.-", true}, CheckCase{"_@_._", true},
                    CheckCase{"", false}, CheckCase{"abc", false}, CheckCase{"a@b@c.d", false},
                    CheckCase{"@b.c", false}, CheckCase{"a@", false}, CheckCase{"@", false},
                    CheckCase{"a@bc", false}, CheckCase{"a.b@c", false}, CheckCase{".a@b.c", false},
                    CheckCase{"a@b.", false}, CheckCase{"a b@c.d", false},
                    CheckCase{"a+b@c.d", false}, CheckCase{"a@b.c ", false},
                    CheckCase{" a@b.c", false}, CheckCase{"a\xE9@b.c", false},
                    CheckCase{"a@b\xE9.c", false}, CheckCase{"a@b.c\r", false},
                    CheckCase{std::string("a\0@b.c", 6), false}, CheckCase{"a@b\tc.d", false},
                    CheckCase{"\"a\"@b.c", false}, CheckCase{"a@[1.2.3.4]", false}));

// 26 upper-case letters, 26 lower-case letters, 10 digits and the four marks '.', '-', '_' and '@'
// make 66 of the 256 byte values.
TEST(AddressCheck, TableMarksExactlyTheSixtySixCharacters) {
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    const bool expected = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '@';
    EXPECT_EQ(ql::IsValidEmailChar(static_cast<unsigned char>(c)), expected) << c;
    count += expected;
  }
  EXPECT_EQ(count, 66);
}

// The rules read literally, one at a time.
bool LiteralCheck(const std::string& t) {
  // Exactly one '@': the first must exist and no second may follow it.
  const size_t at = t.find('@');
  if (at == std::string::npos || t.find('@', at + 1) != std::string::npos) return false;
  // Both the local part and the domain must be non-empty.
  if (at == 0 || at + 1 == t.size()) return false;
  // A dot is required only after the '@'; a dot in the local part alone does not count.
  if (t.find('.', at + 1) == std::string::npos) return false;
  // Only the text's two ends are barred from being a dot, so dots next to '@' pass.
  if (t.front() == '.' || t.back() == '.') return false;
  for (unsigned char c : t) {
    if (!ql::IsValidEmailChar(c)) return false;
  }
  return true;
}

// Texts of every length up to 70 (so the check's blocks of sixteen bytes end
// anywhere), made of the characters that decide it and a few that spoil it.
TEST(AddressCheck, AgreesWithTheLiteralRulesAtEveryLength) {
  // A fixed seed makes every run draw the same 200000 texts, so a failure can be repeated.
  std::mt19937 rng(5);
  const std::string common = "aZ9_-..@@";
  // The rare bytes include a NUL, so the length 12 is given explicitly; otherwise the string would
  // end at that NUL.
  const std::string rare("\xE9\x7F\x80\xFF+\0[`{/: ", 12);
  for (int round = 0; round < 200000; ++round) {
    // Lengths from 0 to 70.
    std::string t(rng() % 71, 'x');
    for (char& c : t)
      c = rng() % 50 == 0 ? rare[rng() % rare.size()] : common[rng() % common.size()];
    // Most texts with exactly one separator, so the later rules are reached.
    if (rng() % 2 == 0) {
      for (char& c : t) {
        if (c == '@') c = 'b';
      }
      // The single '@' goes at index 1 or later, never at 0; a text of length 1 keeps no '@'.
      if (t.size() >= 2) t[1 + rng() % (t.size() - 1)] = '@';
    }
    // ValidEmailSeparator gives the index of the '@' for a valid text and npos otherwise, so it
    // must agree with the literal rules on both counts.
    const size_t at = ql::ValidEmailSeparator(t);
    ASSERT_EQ(ql::IsValidEmail(t), LiteralCheck(t)) << "[" << t << "]";
    ASSERT_EQ(at, LiteralCheck(t) ? t.find('@') : std::string_view::npos) << "[" << t << "]";
  }
}

// One row of the split table: the text and the two parts expected.
struct SplitCase {
  std::string text, local, domain;
};

class AddressSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(AddressSplit, SplitsAtTheFirstAtSign) {
  // Both outputs start as "stale", so each row proves SplitEmail assigns both, empty ones
  // included, as for "abc" and "".
  std::string local = "stale", domain = "stale";
  ql::SplitEmail(GetParam().text, local, domain);
  EXPECT_EQ(local, GetParam().local);
  EXPECT_EQ(domain, GetParam().domain);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressSplit,
                         testing::Values(SplitCase{"a@b.c", "a", "b.c"},
                                         SplitCase{"a@b@c", "a", "b@c"}, SplitCase{"abc", "", ""},
                                         SplitCase{"@b", "", "b"}, SplitCase{"a@", "a", ""},
                                         SplitCase{"", "", ""}));

// FindChar gives 1-based positions and 0 for none: in "a@b@c" the first '@' is at 2, a forward
// search from 3 finds 4, a start one past the end finds nothing, and a backward search (last flag
// true) from 5 finds 4 while one from 1 or 0 finds nothing. HasCharFrom looks at the start
// position itself and after, so the '.' at 2 is found from 2 but not from 3.
TEST(CharacterSearch, ForwardBackwardAndBounds) {
  EXPECT_EQ(ql::FindChar('@', "", true), 0);
  EXPECT_EQ(ql::FindChar('@', "a@b@c", true), 2);
  EXPECT_EQ(ql::FindChar('@', "a@b@c", 3, true), 4);
  EXPECT_EQ(ql::FindChar('@', "a@b@c", 6, true), 0);  // one past the end
  EXPECT_EQ(ql::FindChar('@', "a@b@c", 5, true, true), 4);
  EXPECT_EQ(ql::FindChar('@', "a@b@c", 1, true, true), 0);
  EXPECT_EQ(ql::FindChar('@', "a@b@c", 0, true, true), 0);  // below 1
  EXPECT_EQ(ql::CountChar('@', "", true), 0);
  EXPECT_EQ(ql::CountChar('@', "a@b@c", true), 2);
  EXPECT_TRUE(ql::HasCharFrom('.', "a.b@c", 2, true));
  EXPECT_FALSE(ql::HasCharFrom('.', "a.b@c", 3, true));
}

// With the case flag false, ASCII letters match in either case; with it true, only exact bytes
// match.
TEST(CharacterSearch, FoldingTouchesAsciiLettersOnly) {
  EXPECT_EQ(ql::FindChar('x', "aXb", true), 0);
  EXPECT_EQ(ql::FindChar('x', "aXb", false), 2);
  EXPECT_EQ(ql::CountChar('A', "aAa", false), 3);
  // 0xE9 and 0xC9 differ by 0x20 as ASCII letter cases do, but bytes above 0x7F are never folded.
  EXPECT_EQ(ql::CountChar('\xE9', "\xC9", false), 0);  // no folding above 0x7F
  // '[' and '{' also differ by 0x20 but are not letters, so they do not match.
  EXPECT_EQ(ql::FindChar('[', "{", false), 0);
}

}  // namespace
