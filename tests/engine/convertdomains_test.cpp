// Convert Domains over a list: the lines rewritten, kept and counted, undo
// and redo, sorted lists and a cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_testutil.h"
#include "qlAddressList.h"
#include "qlConvertDomains.h"
#include "qlErrors.h"

namespace {

using V = std::vector<std::string>;
using ql::TDomainForm;
using ql::test::Lines;

// Progress object whose Cancelled answer the test sets by hand; it stays false unless a test sets
// cancel, so the conversion runs to the end.
class TCancelAt final : public ql::TNullProgress {
 public:
  bool Cancelled() const override { return cancel; }
  bool cancel = false;
};

// One row of the conversion table: before is added to the list in order, after is the content
// expected once the domains are rewritten, and converted and failed are the counts the result must
// report.
struct ConvertCase {
  const char* name;
  TDomainForm form;
  V before, after;
  int converted, failed;
};

// Lets gtest print a row by its name in failure messages instead of dumping the vectors.
std::ostream& operator<<(std::ostream& out, const ConvertCase& c) {
  return out << c.name;
}

class ConvertDomainsList : public testing::TestWithParam<ConvertCase> {};

// Besides the rewritten content, the whole rewrite must come back out through the change it
// records, first by Undo and then by Redo.
TEST_P(ConvertDomainsList, RewritesDomainsAsOneUndoableChange) {
  const ConvertCase& c = GetParam();
  ql::TAddressList list;
  list.AddLines(c.before);
  int notified = 0;
  // Counts change notifications, so the test can tell one notification for the whole rewrite from
  // one per line.
  list.SetOnChange([&] { ++notified; });
  TCancelAt progress;
  ql::TConvertDomainsResult result = ql::ConvertDomainsRecorded(list, c.form, progress);
  EXPECT_EQ(Lines(list), c.after);
  EXPECT_EQ(result.converted, c.converted);
  EXPECT_EQ(result.failed, c.failed);
  // At most one notification; zero is allowed for a table row where nothing is rewritten.
  EXPECT_LE(notified, 1);
  // The recorded change is empty exactly when no line was converted, so the NothingToConvert row
  // undoes and redoes nothing.
  EXPECT_EQ(result.change.Empty(), c.converted == 0);
  result.change.Undo(list);
  EXPECT_EQ(Lines(list), c.before);
  result.change.Redo(list);
  EXPECT_EQ(Lines(list), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertDomainsList,
    testing::Values(ConvertCase{"ToAscii",
                                TDomainForm::Ascii,
                                {"a@b\u00fccher.de", "no address", "b@example.com", "c@xn--zz.de",
                                 "d@\uff42x.de", "jos\u00e9@B\u00fccher.DE", "a@b\u00fccher.de",
                                 "x@y@\u00fc.de"},
                                {"a@xn--bcher-kva.de", "no address", "b@example.com", "c@xn--zz.de",
                                 "d@\uff42x.de", "jos\u00e9@xn--bcher-kva.DE", "a@xn--bcher-kva.de",
                                 "x@y@\u00fc.de"},
                                3,
                                2},
                    ConvertCase{"ToUnicode",
                                TDomainForm::Unicode,
                                {"a@xn--bcher-kva.de", "c@xn--zz.de", "b@example.com",
                                 "d@b\u00fccher.de", "\u7528\u6237@xn--fsqu00a.xn--4rr70v"},
                                {"a@b\u00fccher.de", "c@xn--zz.de", "b@example.com",
                                 "d@b\u00fccher.de", "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a"},
                                2,
                                1},
                    ConvertCase{"NothingToConvert",
                                TDomainForm::Ascii,
                                {"a@b.c", "x@xn--bcher-kva.de"},
                                {"a@b.c", "x@xn--bcher-kva.de"},
                                0,
                                0},
                    ConvertCase{"EveryLine",
                                TDomainForm::Unicode,
                                {"a@xn--bcher-kva.de", "b@xn--fa-hia.de"},
                                {"a@b\u00fccher.de", "b@fa\u00df.de"},
                                2,
                                0}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

// In a sorted list, rewritten lines move to their sorted places, and a line that turns into one
// already held is dropped.
TEST(ConvertDomainsList, SortedListTakesRewrittenLinesAtTheirPlaces) {
  ql::TAddressList list;
  list.SetSorted(true);
  list.AddLines({"z@b\u00fccher.de", "a@xn--bcher-kva.de", "m@example.com", "a@b\u00fccher.de"});
  const V before = Lines(list);
  TCancelAt progress;
  ql::TConvertDomainsResult result = ql::ConvertDomainsRecorded(list, TDomainForm::Ascii, progress);
  // "a@bücher.de" becomes a line already held and goes.
  EXPECT_EQ(Lines(list), (V{"a@xn--bcher-kva.de", "m@example.com", "z@xn--bcher-kva.de"}));
  EXPECT_EQ(result.converted, 2);
  // Undo brings back all four lines, the dropped duplicate included, in their original order.
  result.change.Undo(list);
  EXPECT_EQ(Lines(list), before);
}

// With cancel set before the call, the conversion throws ECancelled and the list must keep both
// lines unrewritten.
TEST(ConvertDomainsList, CancelLeavesTheListUntouched) {
  ql::TAddressList list;
  list.AddLines({"a@b\u00fccher.de", "b@xn--bcher-kva.de"});
  TCancelAt progress;
  progress.cancel = true;
  EXPECT_THROW(ql::ConvertDomainsRecorded(list, TDomainForm::Ascii, progress), ql::ECancelled);
  EXPECT_EQ(Lines(list), (V{"a@b\u00fccher.de", "b@xn--bcher-kva.de"}));
}

// Lines i with i % 3 == 0 carry the Unicode domain: i = 0, 3, …, 49998, which is 49998 / 3 + 1 =
// 16667 lines, and that is the converted count expected below.
TEST(ConvertDomainsList, ManyLinesRewriteInPlace) {
  ql::TAddressList list;
  V before, after;
  for (int i = 0; i < 50000; ++i) {
    const std::string local = "u" + std::to_string(i);
    before.push_back(local + (i % 3 == 0 ? "@b\u00fccher.de" : "@example.com"));
    after.push_back(local + (i % 3 == 0 ? "@xn--bcher-kva.de" : "@example.com"));
  }
  list.AddLines(before);
  TCancelAt progress;
  ql::TConvertDomainsResult result = ql::ConvertDomainsRecorded(list, TDomainForm::Ascii, progress);
  EXPECT_EQ(Lines(list), after);
  EXPECT_EQ(result.converted, 16667);
  result.change.Undo(list);
  EXPECT_EQ(Lines(list), before);
}

}  // namespace
