// Compare Lists: the three sets, their order and first occurrences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_testutil.h"
#include "qlCompareLists.h"

namespace {

// Builds two address lists from a table case, asks CompareLists for each of the three sets in
// turn, and checks both the counts it reports and the lines AddCompareSet writes for that set. A
// case holds the two input lists and the expected lines of each set, in the order the test expects
// them out.
struct CompareCase {
  std::vector<std::string> first;
  std::vector<std::string> second;
  std::vector<std::string> both;
  std::vector<std::string> onlyFirst;
  std::vector<std::string> onlySecond;
};

class CompareLists : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareLists, ThreeSetsInTheirListsOrder) {
  const CompareCase& c = GetParam();
  ql::TAddressList first;
  first.AddLines(c.first);
  ql::TAddressList second;
  second.AddLines(c.second);
  // Pairs each set with its expected lines, so one loop checks all three sets against the same two
  // lists.
  const std::pair<ql::TCompareSet, const std::vector<std::string>*> sets[] = {
      {ql::TCompareSet::Both, &c.both},
      {ql::TCompareSet::OnlyFirst, &c.onlyFirst},
      {ql::TCompareSet::OnlySecond, &c.onlySecond}};
  for (const auto& [chosen, expected] : sets) {
    const ql::TCompareResult result = ql::CompareLists(first, second, chosen);
    // All three counts are checked whichever set was chosen, so they must come out the same for
    // every choice.
    EXPECT_EQ(result.counts.both, c.both.size());
    EXPECT_EQ(result.counts.onlyFirst, c.onlyFirst.size());
    EXPECT_EQ(result.counts.onlySecond, c.onlySecond.size());
    ql::TAddressList out;
    // Takes the result of the CompareLists call just made with the same lists and set, so that
    // call has to come first.
    ql::AddCompareSet(first, second, chosen, result, out);
    EXPECT_EQ(ql::test::Lines(out), *expected) << static_cast<int>(chosen);
  }
}

// In the last case the empty line sits in both lists and is expected in the shared set, like any
// other line.
INSTANTIATE_TEST_SUITE_P(
    Table, CompareLists,
    testing::Values(CompareCase{{}, {}, {}, {}, {}},
                    CompareCase{{"a@x.y", "b@x.y"}, {}, {}, {"a@x.y", "b@x.y"}, {}},
                    CompareCase{{}, {"a@x.y"}, {}, {}, {"a@x.y"}},
                    // Letter case ignored; the spelling and order of the list they come from.
                    CompareCase{{"c@x.y", "A@x.y", "b@x.y"},
                                {"B@X.Y", "d@x.y", "a@x.y"},
                                {"A@x.y", "b@x.y"},
                                {"c@x.y"},
                                {"d@x.y"}},
                    // First occurrences only, in every set.
                    CompareCase{{"a@x.y", "c@x.y", "A@x.y", "c@x.y", "b@x.y"},
                                {"d@x.y", "b@x.y", "D@x.y", "B@x.y", "e@x.y", "d@x.y"},
                                {"b@x.y"},
                                {"a@x.y", "c@x.y"},
                                {"d@x.y", "e@x.y"}},
                    // Only ASCII letters fold; anything else is compared as it is.
                    CompareCase{{"\xC3\x89@x.y", "line", ""},
                                {"\xC3\xA9@x.y", "LINE", ""},
                                {"line", ""},
                                {"\xC3\x89@x.y"},
                                {"\xC3\xA9@x.y"}}));

}  // namespace
