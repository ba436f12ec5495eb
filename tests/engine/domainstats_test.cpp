// Domain statistics: counting, case folding, order and shares.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qlAddressList.h"
#include "qlDomainStats.h"

namespace {

using V = std::vector<std::string>;
using Counts = std::vector<std::pair<std::string, uint64_t>>;

// Flattens the result to (domain, count) pairs in their given order, so one EXPECT_EQ compares
// both the counts and the order against the table.
Counts Domains(const ql::TDomainStats& stats) {
  Counts out;
  for (const auto& c : stats.domains) out.emplace_back(c.domain, c.count);
  return out;
}

// One row of the counting table; withoutAt is the expected number of lines that have no '@' at
// all.
struct StatsCase {
  std::string name;
  V lines;
  Counts expected;
  uint64_t withoutAt;
};

// Makes gtest show a row by its name rather than as raw bytes.
void PrintTo(const StatsCase& c, std::ostream* os) {
  *os << c.name;
}

class DomainStats : public testing::TestWithParam<StatsCase> {};

TEST_P(DomainStats, CountsAndOrders) {
  ql::TAddressList list;
  // Each line is added one by one, so stats.lines must equal the number of table lines, counting
  // those without '@'.
  for (const auto& line : GetParam().lines) list.Add(line);
  const ql::TDomainStats stats = ql::CountDomains(list);
  EXPECT_EQ(Domains(stats), GetParam().expected);
  EXPECT_EQ(stats.withoutAt, GetParam().withoutAt);
  EXPECT_EQ(stats.lines, GetParam().lines.size());
}

// Rows show the rules: the largest count comes first; ASCII case is folded and the first spelling
// seen is shown; ties go in folded byte order ('_' 0x5F before 'a' 0x61, "a-b" before "a.com"
// because '-' 0x2D is below '.' 0x2E); the domain is everything after the first '@', so "a@"
// counts an empty domain; bytes above 0x7F are compared as they are; names differing only in their
// last byte stay apart.
INSTANTIATE_TEST_SUITE_P(
    Table, DomainStats,
    testing::Values(
        StatsCase{"Empty", {}, {}, 0},
        StatsCase{"LargestFirst",
                  {"a@y.org", "b@x.com", "c@x.com", "d@z.net", "e@x.com", "f@y.org"},
                  {{"x.com", 3}, {"y.org", 2}, {"z.net", 1}},
                  0},
        StatsCase{"AsciiCaseIgnoredFirstSpellingShown",
                  {"a@Mail.COM", "b@mail.com", "c@MAIL.com"},
                  {{"Mail.COM", 3}},
                  0},
        StatsCase{
            "TiesInFoldedByteOrder",
            {"a@b.org", "a@C.net", "a@A.com", "a@_x.io", "a@a-b.de", "a@Z.info"},
            {{"_x.io", 1}, {"a-b.de", 1}, {"A.com", 1}, {"b.org", 1}, {"C.net", 1}, {"Z.info", 1}},
            0},
        StatsCase{"LinesWithoutAtApart", {"", "plain text", "a@x.com", " "}, {{"x.com", 1}}, 3},
        StatsCase{"FirstAtSplits", {"a@b@c", "x@B@C", "a@"}, {{"b@c", 2}, {"", 1}}, 0},
        StatsCase{"OnlyAsciiLettersFold",
                  {"a@\xC3\x9C.de", "b@\xC3\xBC.de", "c@\xC3\xBC.DE"},
                  {{"\xC3\xBC.de", 2}, {"\xC3\x9C.de", 1}},
                  0},
        StatsCase{
            "LongDomainsDifferingLate",
            {"a@very-long-domain-name.example.COM", "b@very-long-domain-name.example.con",
             "c@VERY-LONG-DOMAIN-NAME.EXAMPLE.com"},
            {{"very-long-domain-name.example.COM", 2}, {"very-long-domain-name.example.con", 1}},
            0}));

TEST(DomainStats, ManyDomainsMatchAReferenceCount) {
  // Enough distinct domains to grow the table several times, and enough lines
  // for a list to be counted by two threads.
  ql::TDomainCounter counter;
  ql::TAddressList list;
  std::map<std::string, uint64_t> reference;
  for (int i = 0; i < 250000; ++i) {
    // d comes from 9000 residues in the first half and 12000 in the second, so the set of domains
    // keeps growing halfway through.
    const int d = (i * 7919) % (i < 125000 ? 9000 : 12000);
    // Mixing "Host" and "hOST" spellings of the same name checks that case folding holds across
    // table growth.
    std::string domain = (i % 3 ? "Host" : "hOST") + std::to_string(d) + ".example";
    // i = 0, 1001, …, 249249 adds 250 lines without '@', the withoutAt expected below.
    if (i % 1001 == 0) {
      list.Add("no at sign");
      counter.Add("no at sign");
    }
    list.Add("u" + std::to_string(i) + "@" + domain);
    counter.Add("u" + std::to_string(i) + "@" + domain);
    // Reference keys are folded with tolower so they match the engine's folded keys; the names
    // here are plain ASCII.
    for (char& c : domain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++reference[domain];
  }
  const ql::TDomainStats stats = counter.Result();
  ASSERT_EQ(stats.domains.size(), reference.size());
  uint64_t sum = 0;
  // Each shown spelling is folded before lookup, since the engine shows whichever spelling it saw
  // first.
  for (size_t i = 0; i < stats.domains.size(); ++i) {
    std::string folded = stats.domains[i].domain;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(stats.domains[i].count, reference[folded]) << folded;
    if (i > 0) {
      // Counts must never increase along the list.
      EXPECT_GE(stats.domains[i - 1].count, stats.domains[i].count);
    }
    sum += stats.domains[i].count;
  }
  // Only the 250000 addressed lines are counted into domains; the 250 lines without '@' are not.
  EXPECT_EQ(sum, 250000u);
  EXPECT_EQ(stats.withoutAt, 250u);
  // The whole list at once counts the same.
  const ql::TDomainStats fromList = ql::CountDomains(list);
  EXPECT_EQ(Domains(fromList), Domains(stats));
  EXPECT_EQ(fromList.withoutAt, stats.withoutAt);
  EXPECT_EQ(fromList.lines, stats.lines);
}

// Taking a Result does not end counting: later Adds go on from the earlier state, "b@X" folds into
// the first spelling "x", and "c" counts only as a line without '@'.
TEST(DomainStats, CounterGoesOnAfterAResult) {
  ql::TDomainCounter counter;
  counter.Add("a@x");
  EXPECT_EQ(counter.Result().domains.size(), 1u);
  counter.Add("b@X");
  counter.Add("c");
  const auto stats = counter.Result();
  EXPECT_EQ(Domains(stats), (Counts{{"x", 2}}));
  EXPECT_EQ(stats.withoutAt, 1u);
  EXPECT_EQ(stats.lines, 3u);
}

TEST(DomainStats, SharesHaveTwoDecimalsRoundedHalfUp) {
  const std::vector<std::tuple<uint64_t, uint64_t, std::string>> cases = {
      {1, 3, "33.33"},
      {2, 3, "66.67"},
      {1, 8, "12.50"},
      {5, 5, "100.00"},
      {0, 7, "0.00"},
      {0, 0, "0.00"},
      {1, 200000, "0.00"},
      {1, 20000, "0.01"},
      {3, 40000, "0.01"},
      {1, 400, "0.25"},
      {9999999, 10000000, "100.00"},
      {10000000000ULL, 30000000000ULL, "33.33"}};
  for (const auto& [count, total, text] : cases)
    EXPECT_EQ(ql::FormatShare(count, total), text) << count << "/" << total;
}

}  // namespace
