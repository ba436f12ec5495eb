// Address lists: indices and errors, the sorted list's first-occurrence rule,
// bulk offering equal to one Add per line, downward deletes, notifications,
// and comma text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "list_testutil.h"
#include "qlAddressList.h"
#include "qlCollation.h"
#include "qlErrors.h"

namespace {

using ql::test::Lines;

using V = std::vector<std::string>;

// Counts change notifications. The callback captures this, so the Counter must outlive every
// notification the list sends.
struct Counter {
  int calls = 0;
  void Attach(ql::TAddressList& list) {
    list.SetOnChange([this] { ++calls; });
  }
};

TEST(AddressList, BadIndicesFailWithTheIndexAndChangeNothing) {
  ql::TAddressList list;
  list.Add("a");
  // -1 lies below the range, 1 equals Count (one past the last line) and 7 lies far beyond it; all
  // three must fail the same way.
  for (int bad : {-1, 1, 7}) {
    try {
      list.Get(bad);
      // Reached only if Get returned instead of throwing.
      FAIL();
    } catch (const ql::EListIndexError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
    EXPECT_THROW(list.Delete(bad), ql::EListIndexError);
    EXPECT_THROW(list.Replace(bad, "x"), ql::EListIndexError);
  }
  EXPECT_EQ(Lines(list), V{"a"});
  ql::TAddressList sorted;
  sorted.SetSorted(true);
  sorted.Add("a");
  // Index 0 is valid here, yet a sorted list refuses Replace and throws EListError.
  EXPECT_THROW(sorted.Replace(0, "b"), ql::EListError);
}

// Unsorted Add returns the index of the appended line: "b" gets 0, "a" gets 1, "B" gets 2 despite
// its case twin, and the empty line gets 3. Replace(1) and then Delete(0) shift the later lines
// down, which leaves z, B and the empty line.
TEST(AddressList, UnsortedAppendsAndKeepsDuplicates) {
  ql::TAddressList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 1);
  EXPECT_EQ(list.Add("B"), 2);
  EXPECT_EQ(list.Add(""), 3);
  list.Replace(1, "z");
  list.Delete(0);
  EXPECT_EQ(Lines(list), (V{"z", "B", ""}));
}

TEST(AddressList, SortedKeepsTheFirstOfEqualLinesWithItsCase) {
  ql::TAddressList list;
  Counter counter;
  counter.Attach(list);
  list.SetCaseSensitive(false);
  list.SetSorted(true);
  EXPECT_EQ(list.Add("b@x.y"), 0);
  EXPECT_EQ(list.Add("A@x.y"), 0);
  EXPECT_EQ(list.Add("c@x.y"), 2);
  EXPECT_EQ(counter.calls, 3);
  EXPECT_EQ(list.Add("a@X.Y"), 0);  // found: nothing added, no notification
  EXPECT_EQ(counter.calls, 3);
  EXPECT_EQ(Lines(list), (V{"A@x.y", "b@x.y", "c@x.y"}));
  int index = -1;
  EXPECT_TRUE(list.Find("B@X.Y", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("bb@x.y", index));
  EXPECT_EQ(index, 2);
}

// A case-sensitive compare keeps "a" and "A" apart, while the second "a" is a duplicate, so two
// lines remain.
TEST(AddressList, CaseSensitiveSortedListKeepsCaseVariants) {
  ql::TAddressList list;
  list.SetCaseSensitive(true);
  list.SetSorted(true);
  list.AddLines({"a", "A", "a"});
  EXPECT_EQ(list.Count(), 2);
}

TEST(AddressList, NotificationsPerOperation) {
  ql::TAddressList list, source;
  source.AddLines({"x", "y", "x"});
  Counter counter;
  counter.Attach(list);
  list.Clear();
  EXPECT_EQ(counter.calls, 0);  // clearing an empty list
  list.Add("a");
  list.Replace(0, "b");
  list.Delete(0);
  // Add, Replace and Delete notify once each.
  EXPECT_EQ(counter.calls, 3);
  list.Assign(source);
  list.AddList(source);
  list.AddLines({"p", "q"});
  list.SetCommaText("a,b,c");
  // Each of the four bulk calls notifies once, however many lines it moves: 3 + 4 = 7.
  EXPECT_EQ(counter.calls, 7);
  list.Clear();
  // Clear of a filled list notifies once.
  EXPECT_EQ(counter.calls, 8);
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("a");
  list.Add("b");
  // The inner EndUpdate leaves one bracket open, so nothing is sent yet.
  list.EndUpdate();
  EXPECT_EQ(counter.calls, 8);
  // The outermost EndUpdate sends a single notification for both Adds.
  list.EndUpdate();
  EXPECT_EQ(counter.calls, 9);
  { ql::TUpdateGuard guard(list); }  // notifies even without a change
  EXPECT_EQ(counter.calls, 10);
  EXPECT_EQ(list.UpdateCount(), 0);
}

// What n single Adds do, by the book: binary search, insert when not found.
class TNaiveSorted {
 public:
  explicit TNaiveSorted(bool caseSensitive) : cs_(caseSensitive) {}
  // Binary search in which lo ends at the insertion point, and an equal line returns early so the
  // first spelling wins. Example: lines {"a","c"} and s "b": mid 0 gives c<0, so lo becomes 1; mid
  // 1 gives c>0, so hi becomes 0; the loop ends and "b" is inserted at 1.
  void Add(const std::string& s) {
    // hi is signed, so on an empty vector it starts at -1, the loop is skipped and the line goes
    // in at 0.
    long lo = 0, hi = static_cast<long>(lines.size()) - 1;
    while (lo <= hi) {
      const long mid = (lo + hi) / 2;
      const int c = ql::Compare(lines[static_cast<size_t>(mid)], s, cs_);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) return;
      }
    }
    lines.insert(lines.begin() + lo, s);
  }
  std::vector<std::string> lines;

 private:
  bool cs_;
};

// Builds one to three parts, an optional "@" and, two times in three, a tail part. It then
// uppercases about one lowercase ASCII letter in five, so that many addresses differ only in case.
// Some parts are empty, and some hold bytes above 0x7F.
std::string RandomAddress(std::mt19937& rng) {
  static const char* parts[] = {"ann", "bob", "c.d", "x_y",        "a-b",  "zed",
                                "Ann", "BOB", "",    "\xC3\xA9le", "\xE9", "o'k",
                                " sp", "ch",  "aa",  "0",          "9",    "#"};
  std::string s;
  const int n = 1 + static_cast<int>(rng() % 3);
  // 18 is the size of parts and must change with the table.
  for (int i = 0; i < n; ++i) s += parts[rng() % 18];
  if (rng() % 2) s += "@";
  if (rng() % 3) s += parts[rng() % 18];
  for (char& c : s) {
    if (c >= 'a' && c <= 'z' && rng() % 5 == 0) c = static_cast<char>(c - 32);
  }
  return s;
}

// The parameter is a collation locale set before each test. TearDown calls SetCollationLocale
// again so that the locale does not carry into later tests.
class BulkOffering : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { ql::SetCollationLocale(GetParam()); }
  void TearDown() override { ql::SetCollationLocale(""); }
};

// Each of 40 rounds fills a sorted list with single Adds and then offers a whole unsorted source
// through AddList. The result must match the reference's Adds in the same order and send one
// notification. Every fifth round (round % 5 == 4) is case-sensitive.
TEST_P(BulkOffering, EqualsOneAddPerLine) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const bool cs = round % 5 == 4;
    std::vector<std::string> held, offered;
    const int heldCount = static_cast<int>(rng() % 30),
              offeredCount = static_cast<int>(rng() % 400);
    for (int i = 0; i < heldCount; ++i) held.push_back(RandomAddress(rng));
    for (int i = 0; i < offeredCount; ++i) offered.push_back(RandomAddress(rng));
    TNaiveSorted naive(cs);
    for (const auto& s : held) naive.Add(s);
    for (const auto& s : offered) naive.Add(s);

    ql::TAddressList list;
    list.SetCaseSensitive(cs);
    list.SetSorted(true);
    for (const auto& s : held) list.Add(s);
    int notes = 0;
    // The callback is installed after the held lines, so only AddList is counted.
    list.SetOnChange([&] { ++notes; });
    ql::TAddressList source;
    // The source is unsorted, so it keeps the offered order and its duplicates; AddList must
    // itself keep the first of each equal group.
    source.AddLines(offered);
    list.AddList(source);
    ASSERT_EQ(Lines(list), naive.lines) << "round " << round;
    EXPECT_EQ(notes, 1);

    // Assign: the same without the held lines.
    TNaiveSorted fresh(cs);
    for (const auto& s : offered) fresh.Add(s);
    // Assign drops the held lines, so the reference is built from the offered lines alone.
    list.Assign(source);
    ASSERT_EQ(Lines(list), fresh.lines);
  }
}

// 120000 lines are built from 8 stems plus 0 to 13 suffix characters. The list keeps its default
// case setting, and the reference calls Compare with its default argument.
TEST_P(BulkOffering, LargeAsciiListsMatchTheReference) {
  // Large enough for the parallel bucket sort.
  std::mt19937 rng(5);
  std::vector<std::string> offered;
  const char* names[] = {"jo", "Jo", "ma", "mA", "a.", "-x", "_y", "zz"};
  for (int i = 0; i < 120000; ++i) {
    std::string s = names[rng() % 8];
    const int extra = static_cast<int>(rng() % 14);
    // The literal holds 10 characters, which matches rng() % 10.
    for (int k = 0; k < extra; ++k) s += "aAbB.-_@0z"[rng() % 10];
    offered.push_back(s);
  }
  ql::TAddressList list;
  list.SetSorted(true);
  list.AddLines(offered);
  std::vector<std::string> expected = offered;
  // stable_sort keeps the earliest line of each equal group first, and unique keeps that first
  // one, which mirrors the sorted list's first-occurrence rule.
  std::stable_sort(
      expected.begin(), expected.end(),
      [](const std::string& a, const std::string& b) { return ql::Compare(a, b) < 0; });
  expected.erase(std::unique(expected.begin(), expected.end(),
                             [](const std::string& a, const std::string& b) {
                               return ql::Compare(a, b) == 0;
                             }),
                 expected.end());
  ASSERT_EQ(Lines(list), expected);
}

// The empty parameter is renamed because gtest rejects an empty test name.
INSTANTIATE_TEST_SUITE_P(Locales, BulkOffering, testing::Values("", "en_US", "cs", "da", "sv"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.empty() ? std::string("default") : info.param;
                         });

// Under the default setting "B" equals "b", so only the first one, "b", stays, and the second "b"
// goes too.
TEST(AddressList, SettingSortedOnAFilledListSortsAndDropsDuplicates) {
  ql::TAddressList list;
  list.AddLines({"b", "B", "a", "b"});
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (V{"a", "b"}));
}

TEST(AddressList, DownwardDeletesInOneBracket) {
  ql::TAddressList list;
  std::vector<std::string> all;
  for (int i = 0; i < 200000; ++i) all.push_back("line" + std::to_string(i));
  list.AddLines(all);
  Counter counter;
  counter.Attach(list);
  std::mt19937 rng(3);
  std::vector<char> deleted(all.size(), 0);
  // Deletes run downward, so lines above i only disappear. top walks down past deleted originals
  // to the highest one that survives.
  size_t top = all.size() - 1;  // the last line not deleted
  {
    ql::TUpdateGuard guard(list);
    for (int i = list.Count() - 1; i >= 0; --i) {
      // Only indices at or above i have been deleted, so line i still holds its original text.
      ASSERT_EQ(list.Get(i), all[static_cast<size_t>(i)]);
      if (rng() % 3 == 0) {
        list.Delete(i);
        deleted[static_cast<size_t>(i)] = 1;
      }
      // An occasional look above the deleted lines stays correct.
      if (i % 9973 == 0 && list.Count() > 0) {
        while (deleted[top]) --top;
        // After the skip, the list's last line must be the highest surviving original.
        ASSERT_EQ(list.Get(list.Count() - 1), all[top]);
      }
    }
  }
  // The whole bracket, with its tens of thousands of deletes, yields one notification.
  EXPECT_EQ(counter.calls, 1);
  std::vector<std::string> expected;
  for (size_t i = 0; i < all.size(); ++i) {
    if (!deleted[i]) expected.push_back(all[i]);
  }
  EXPECT_EQ(Lines(list), expected);
}

// op 0 wraps its step in BeginUpdate/EndUpdate and adds; ops 0-3 add, 4-6 delete, 7 replaces and
// 8-9 read. An empty reference always adds, so the modulus below never sees zero.
TEST(AddressList, RandomEditsMatchAVector) {
  ql::TAddressList list;
  std::vector<std::string> ref;
  std::mt19937 rng(9);
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 1) list.BeginUpdate();
    if (op < 4 || ref.empty()) {
      // Up to 39 copies of one letter; the length may be zero.
      const std::string s = std::string(rng() % 40, static_cast<char>('a' + rng() % 26));
      list.Add(s);
      ref.push_back(s);
    } else if (op < 7) {
      const size_t i = rng() % ref.size();
      list.Delete(static_cast<int>(i));
      ref.erase(ref.begin() + static_cast<long>(i));
    } else if (op < 8) {
      const size_t i = rng() % ref.size();
      list.Replace(static_cast<int>(i), "r" + std::to_string(step));
      ref[i] = "r" + std::to_string(step);
    } else if (!ref.empty()) {
      const size_t i = rng() % ref.size();
      ASSERT_EQ(list.Get(static_cast<int>(i)), ref[i]);
    }
    if (op < 1) list.EndUpdate();
  }
  EXPECT_EQ(Lines(list), ref);
}

struct CommaCase {
  V lines;
  std::string text;
};

class CommaText : public testing::TestWithParam<CommaCase> {};

// Writing the lines must give exactly the text, and reading the text must give back the lines.
TEST_P(CommaText, WritesAndReadsBack) {
  ql::TAddressList list;
  list.AddLines(GetParam().lines);
  EXPECT_EQ(list.GetCommaText(), GetParam().text);
  ql::TAddressList back;
  back.SetCommaText(GetParam().text);
  EXPECT_EQ(Lines(back), GetParam().lines);
}

// Items holding a blank, comma or quote are quoted, with inner quotes doubled. A lone empty item
// is written as a pair of quotes, but among other items it is written as nothing between commas.
// An empty list is written as empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, CommaText,
    testing::Values(CommaCase{{"a", "b c", "", "d\"e"}, "a,\"b c\",,\"d\"\"e\""},
                    CommaCase{{""}, "\"\""}, CommaCase{{}, ""}, CommaCase{{"a", ""}, "a,"},
                    CommaCase{{"", ""}, ","}, CommaCase{{"", "a"}, ",a"},
                    CommaCase{{"x,y", "tab\there", "\xE9t\xE9"}, "\"x,y\",\"tab\there\",\xE9t\xE9"},
                    CommaCase{{" lead", "trail "}, "\" lead\",\"trail \""}));

// Blanks (space, tab, CR, LF) separate items just as commas do, and they are trimmed around them.
TEST(CommaText, ReadingSkipsBlanksBetweenItems) {
  ql::TAddressList list;
  list.SetCommaText("x y");
  EXPECT_EQ(Lines(list), (V{"x", "y"}));
  list.SetCommaText("  a ,\t b\r\n, \"c d\" ");
  EXPECT_EQ(Lines(list), (V{"a", "b", "c d"}));
  // The length of 6 keeps the NUL inside the string; whatever follows it is ignored.
  list.SetCommaText(std::string("a,b\0,c", 6));  // stops at NUL
  EXPECT_EQ(Lines(list), (V{"a", "b"}));
  list.SetCommaText("\"open");  // a quote never closed runs to the end
  EXPECT_EQ(Lines(list), (V{"open"}));
}

// 500 lists of up to 5 items, each of up to 5 characters drawn from the 8 in the literal,
// including blanks, commas, quotes and control bytes, must survive a write and a read.
TEST(CommaText, RandomListsRoundTrip) {
  std::mt19937 rng(21);
  for (int round = 0; round < 500; ++round) {
    V lines(rng() % 6);
    for (auto& s : lines) {
      const int len = static_cast<int>(rng() % 6);
      for (int k = 0; k < len; ++k) s += " ,\"a\t\x01\xFFz"[rng() % 8];
    }
    ql::TAddressList list;
    list.AddLines(lines);
    ql::TAddressList back;
    back.SetCommaText(list.GetCommaText());
    ASSERT_EQ(Lines(back), lines) << list.GetCommaText();
  }
}

// The text comes from the list being rewritten; the parse must still yield p and q.
TEST(CommaText, ReadingOwnLineIsSafe) {
  ql::TAddressList list;
  list.Add("p,q");
  list.SetCommaText(list.Get(0));
  EXPECT_EQ(Lines(list), (V{"p", "q"}));
}

// Settling compacts pending deletions without a notification.
TEST(AddressList, SettleChangesNothingSeen) {
  auto list = std::make_unique<ql::TAddressList>();
  list->AddLines({"a@x.com", "b@x.com", "c@x.com", "d@x.com", "e@x.com", "f@x.com"});
  {
    // The bracket closes and notifies before the callback is attached, so notified counts only
    // Settle.
    ql::TUpdateGuard bracket(*list);
    list->Delete(5);
    list->Delete(1);
  }
  const std::vector<std::string> lines = Lines(*list);
  int notified = 0;
  list->SetOnChange([&notified] { ++notified; });
  list->Settle();
  EXPECT_EQ(Lines(*list), lines);
  EXPECT_EQ(notified, 0);
}

}  // namespace
