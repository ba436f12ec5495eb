// Clean List: the order of notifications and progress steps, each stage's
// rule, agreement with the stage-by-stage walk, idempotence and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "list_testutil.h"
#include "qlAddressList.h"
#include "qlCleanList.h"
#include "qlCollation.h"
#include "qlEmailUtils.h"
#include "qlErrors.h"
#include "qlIdnDomain.h"
#include "qlIntlAddress.h"

namespace {

using V = std::vector<std::string>;

using ql::test::Lines;

// Records progress calls and the list's notifications in one log.
class TRecorder final : public ql::TProgress {
 public:
  // The callback captures this recorder and the list by reference, so each test declares the
  // recorder after its lists; every notification is logged with the list's count at that moment.
  explicit TRecorder(ql::TAddressList& emails) {
    emails.SetOnChange(
        [this, &emails] { log.push_back("notify " + std::to_string(emails.Count())); });
  }
  // Each progress call becomes one log entry, interleaved with the notifications, so tests compare
  // the whole sequence.
  void SetTotalParts(int parts) override { log.push_back("total " + std::to_string(parts)); }
  void SetPartsComplete(int parts) override {
    // Throws before done_ or the log changes, so the failing step leaves no "bar" entry, as the
    // failure test's log shows.
    if (parts == failAt) throw std::runtime_error("injected");
    done_ = parts;
    log.push_back("bar " + std::to_string(parts));
  }
  int PartsComplete() const override { return done_; }
  void SetVisible(bool visible) override { log.push_back(visible ? "show" : "hide"); }
  void RepaintNow() override { log.push_back("repaint"); }
  // With done_ starting at 0, a cancelAt of 0 answers cancelled from the very first call.
  bool Cancelled() const override { return cancelAt >= 0 && done_ >= cancelAt; }

  V log;
  int failAt = -1;
  int cancelAt = -1;  // answers "cancelled" once this many parts are done

 private:
  int done_ = 0;
};

struct TLists {
  ql::TAddressList emails, domains, texts, removes;
  // The Remove List ignores case and keeps its lines sorted; the other three lists keep their
  // defaults.
  TLists() {
    removes.SetCaseSensitive(false);
    removes.SetSorted(true);
  }
};

TEST(CleanList, EventOrderOnASuccessfulRun) {
  TLists l;
  l.emails.AddLines({"b@x.y", "bad", "A@x.y", "a@junk.y", "a@x.y", "c@x.y", "info@x.y", "r@x.y"});
  l.domains.Add("junk");
  l.texts.Add("info");
  l.removes.Add("R@X.Y");
  TRecorder rec(l.emails);
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
  EXPECT_EQ(rec.log, (V{"total 5", "bar 0", "show", "notify 7", "bar 1", "repaint", "bar 2",
                        "repaint", "notify 6", "bar 3", "repaint", "notify 5", "bar 4", "repaint",
                        "notify 4", "bar 5", "repaint", "notify 3", "hide"}));
  // The surviving spelling is the first of the equal lines, and the order is the sort's.
  EXPECT_EQ(Lines(l.emails), (V{"A@x.y", "b@x.y", "c@x.y"}));
}

TEST(CleanList, EmptyListStillRunsEveryStage) {
  TLists l;
  TRecorder rec(l.emails);
  // With nothing to remove every stage still runs and notifies, each time with a count of 0.
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
  EXPECT_EQ(rec.log, (V{"total 5", "bar 0", "show", "notify 0", "bar 1", "repaint", "bar 2",
                        "repaint", "notify 0", "bar 3", "repaint", "notify 0", "bar 4", "repaint",
                        "notify 0", "bar 5", "repaint", "notify 0", "hide"}));
}

struct StageCase {
  std::string name;
  V emails, domains, texts, removes, expected;
};

class CleanStages : public testing::TestWithParam<StageCase> {};

TEST_P(CleanStages, KeepExactlyTheExpectedLines) {
  const StageCase& c = GetParam();
  TLists l;
  l.emails.AddLines(c.emails);
  l.domains.AddLines(c.domains);
  l.texts.AddLines(c.texts);
  l.removes.AddLines(c.removes);
  TRecorder rec(l.emails);
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
  EXPECT_EQ(Lines(l.emails), c.expected);
  // The filter lists and the Remove List are only read.
  EXPECT_EQ(Lines(l.domains), c.domains);
  EXPECT_EQ(Lines(l.texts), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanStages,
    testing::Values(
        StageCase{"SortAndFirstCaseSurvives",
                  {"b@x.y", "A@x.y", "a@x.y", "c@x.y"},
                  {},
                  {},
                  {},
                  {"A@x.y", "b@x.y", "c@x.y"}},
        StageCase{
            "Malformed", {"", "a b@c.d", "a@bc", "ok@c.d", " ", "x@y.z "}, {}, {}, {}, {"ok@c.d"}},
        StageCase{"DomainPartOnlyCaseRespected",
                  {"a@junk.com", "b@x.junkmail.org", "junk@clean.com", "c@JUNK.com"},
                  {"junk"},
                  {},
                  {},
                  {"c@JUNK.com", "junk@clean.com"}},
        StageCase{"DomainEntryWithAtSignNeverMatches",
                  {"a@b.c", "x@y.z"},
                  {"a@b", "@"},
                  {},
                  {},
                  {"a@b.c", "x@y.z"}},
        StageCase{"TextEntryMatchesWholeLine",
                  {"info@a.com", "a@info.com", "b@c.com", "INFO@d.com"},
                  {},
                  {"info"},
                  {},
                  {"b@c.com", "INFO@d.com"}},
        StageCase{"AtSignAloneRemovesAll", {"a@b.c", "d@e.f"}, {}, {"@"}, {}, {}},
        StageCase{"DotAloneRemovesAll", {"a@b.c", "d@e.f"}, {}, {"."}, {}, {}},
        StageCase{"EmptyAndBlankEntriesRemoveNothing",
                  {"a@b.c", "d@e.f"},
                  {"", " b", "c "},
                  {"", " ", "a "},
                  {},
                  {"a@b.c", "d@e.f"}},
        StageCase{"RemoveListIgnoresCase", {"A@B.C", "x@y.z"}, {}, {}, {"a@b.c"}, {"x@y.z"}},
        StageCase{"FirstMatchingEntryIsEnough",
                  {"a@spam.com", "b@ok.com"},
                  {"zzz", "spam", "sp"},
                  {},
                  {},
                  {"b@ok.com"}}),
    [](const testing::TestParamInfo<StageCase>& info) { return info.param.name; });

// Binary search with ql::Compare, so sorted must be in Compare order, as the sorted Remove List
// holds its lines; signed bounds let hi reach -1 on an empty vector without wrapping.
bool InSorted(const V& sorted, const std::string& s) {
  long lo = 0, hi = static_cast<long>(sorted.size()) - 1;
  while (lo <= hi) {
    const long mid = (lo + hi) / 2;
    const int c = ql::Compare(sorted[static_cast<size_t>(mid)], s);
    if (c == 0) return true;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

// Whether stage 2 keeps s: with international addresses kept, an ASCII
// address without an A-label is judged by the ASCII check, every other line
// by the international one.
bool PassesCheck(const std::string& s, bool international) {
  // Without the option only IsValidEmail decides.
  if (!international) return ql::IsValidEmail(s);
  std::string local, domain;
  ql::SplitEmail(s, local, domain);
  // A byte below 0x80 is ASCII, while every byte of a multibyte UTF-8 sequence has the high bit
  // set. a@xn--zz.com is all ASCII but has an A-label, so with the option it meets the
  // international check.
  const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  return ascii && !ql::HasALabel(domain) ? ql::IsValidEmail(s) : ql::IsValidIntlEmail(s);
}

// Stages 2 to 5 line by line over the result of stage 1.
V FilterStages(const V& sorted, const V& domains, const V& texts, const V& removes,
               bool international = false) {
  // Lines keep the order they come in. Each must pass the check, match no domain entry in its
  // domain part, match no text entry anywhere in the line, and be absent from the Remove List
  // under Compare.
  V out;
  for (const auto& s : sorted) {
    if (!PassesCheck(s, international)) continue;
    std::string local, domain;
    ql::SplitEmail(s, local, domain);
    bool drop = false;
    // The || stops testing entries once one has matched; one match is enough to drop the line.
    for (const auto& d : domains) drop = drop || ql::ContainsFragment(domain, d);
    for (const auto& t : texts) drop = drop || ql::ContainsFragment(s, t);
    if (!drop && !InSorted(removes, s)) out.push_back(s);
  }
  return out;
}

// Stage 1 as a stable sort keeping the first of equal lines (the same as one
// Add per line, as the bulk offering tests show).
V SortedFirstOfEqual(V lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return ql::Compare(a, b) < 0;
  });
  lines.erase(std::unique(lines.begin(), lines.end(),
                          [](const std::string& a, const std::string& b) {
                            return ql::Compare(a, b) == 0;
                          }),
              lines.end());
  return lines;
}

// Clean List literally, with one Add and one Delete at a time.
V LiteralClean(const V& emails, const V& domains, const V& texts, const V& removes) {
  // Insertion by binary search: when the loop ends without a match, lo is the first place whose
  // line is not less than s.
  V sorted;
  for (const auto& s : emails) {
    long lo = 0, hi = static_cast<long>(sorted.size()) - 1;
    bool found = false;
    while (lo <= hi) {
      const long mid = (lo + hi) / 2;
      const int c = ql::Compare(sorted[static_cast<size_t>(mid)], s);
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        // On an equal line, lo = mid with hi = mid - 1 ends the loop at once; found then skips the
        // insert, so the line already there wins.
        if (c == 0) {
          found = true;
          lo = mid;
        }
      }
    }
    // Each insert shifts the tail, quadratic in the list length; only the 3,000-line rounds use
    // this walk.
    if (!found) sorted.insert(sorted.begin() + lo, s);
  }
  return FilterStages(sorted, domains, texts, removes);
}

// kept lists the lines that survive with international addresses on; with the option off,
// IsValidEmail alone sets the expectation.
struct IntlCleanCase {
  std::string name;
  V emails, kept;
};

class CleanInternational : public testing::TestWithParam<IntlCleanCase> {};

// The option changes only the fate of lines with characters beyond ASCII or
// A-labels; lines stay byte for byte.
TEST_P(CleanInternational, KeepsOnlyValidInternationalAddresses) {
  const IntlCleanCase& c = GetParam();
  // Both settings run on fresh lists built from the same lines.
  for (const bool international : {false, true}) {
    TLists l;
    l.emails.AddLines(c.emails);
    TRecorder rec(l.emails);
    ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec, ql::TCleanOptions{international});
    V expected;
    // Expectations follow stage 1's order and its choice of the first of equal lines, then keep
    // what the setting allows.
    for (const std::string& s : SortedFirstOfEqual(c.emails)) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), s) != c.kept.end();
      if (international ? kept : ql::IsValidEmail(s)) expected.push_back(s);
    }
    EXPECT_EQ(Lines(l.emails), expected) << (international ? "kept" : "off");
  }
}

// InvalidOnesDropped mixes non-ASCII lines with two ASCII ones; the lone \xe9 byte is not valid
// UTF-8. In BadALabelDroppedOnlyWithTheOption, a@xn--zz.com passes the ASCII check when the option
// is off. DuplicatesIgnoringCase keeps only the first of three lines that differ in ASCII letter
// case.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanInternational,
    testing::Values(
        IntlCleanCase{"ValidOnesKept",
                      {"jos\u00e9@ex\u00e4mple.es", "info@b\u00fccher.de", "a@b.c",
                       "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a", "info@xn--bcher-kva.de"},
                      {"jos\u00e9@ex\u00e4mple.es", "info@b\u00fccher.de", "a@b.c",
                       "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a", "info@xn--bcher-kva.de"}},
        IntlCleanCase{"InvalidOnesDropped",
                      {"jose\u0301@example.com", "user@a\u05d0.com", "user@\uff42x.de",
                       "jos\xe9@example.com", "a+b@c.d", "ok@c.d"},
                      {"ok@c.d"}},
        IntlCleanCase{"BadALabelDroppedOnlyWithTheOption",
                      {"a@xn--zz.com", "a@xn--bcher-kva.de"},
                      {"a@xn--bcher-kva.de"}},
        IntlCleanCase{"DuplicatesIgnoringCase",
                      {"info@B\u00fccher.de", "INFO@b\u00fccher.de", "info@b\u00fccher.de"},
                      {"info@B\u00fccher.de"}}),
    [](const testing::TestParamInfo<IntlCleanCase>& info) { return info.param.name; });

class CleanAgreement : public testing::TestWithParam<std::string> {
 protected:
  // Each parameter sets the collation locale before its test; TearDown puts back the default "" so
  // later tests sort as usual.
  void SetUp() override { ql::SetCollationLocale(GetParam()); }
  void TearDown() override { ql::SetCollationLocale(""); }
};

TEST_P(CleanAgreement, MatchesTheLiteralWalkAndIsIdempotent) {
  // A fixed seed gives the same lists on every run.
  std::mt19937 rng(17);
  const char* locals[] = {"ann", "Bob", "c.d", "x_y", "-", "o'k", "\xC3\xA9t\xC3\xA9", "ch", "aa"};
  const char* doms[] = {"junk.com", "Mail.de", "x.y", "spam.org", "ok.co.uk", "bad", "a b.c"};
  for (int round = 0; round < 6; ++round) {
    V emails;
    for (int i = 0; i < 3000; ++i) {
      std::string s =
          std::string(locals[rng() % 9]) + std::to_string(rng() % 50) + "@" + doms[rng() % 7];
      for (char& c : s) {
        // About one ASCII lower-case letter in six is raised by subtracting 32; the bytes of
        // multibyte UTF-8 lie outside 'a' to 'z' and stay.
        if (c >= 'a' && c <= 'z' && rng() % 6 == 0) c = static_cast<char>(c - 32);
      }
      emails.push_back(s);
    }
    // The empty entry and '@' match no domain part.
    const V domains = {"spam", "Mail", "", "@"};
    const V texts = {"x_y1", "o'k"};
    V removes;
    // Remove entries are drawn from the lines themselves, so some match and some may repeat.
    for (int i = 0; i < 200; ++i) removes.push_back(emails[rng() % emails.size()]);
    TLists l;
    l.emails.AddLines(emails);
    l.domains.AddLines(domains);
    l.texts.AddLines(texts);
    l.removes.AddLines(removes);
    TRecorder rec(l.emails);
    ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
    const V once = Lines(l.emails);
    // The Remove List is read back as the list holds it, in sorted order, so InSorted can search
    // it.
    ASSERT_EQ(once, LiteralClean(emails, domains, texts, Lines(l.removes)));
    // A second run over the cleaned list changes nothing.
    ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
    ASSERT_EQ(Lines(l.emails), once);
  }
}

TEST_P(CleanAgreement, LargeListUsesEveryPathAndStillAgrees) {
  std::mt19937 rng(23);
  V emails;
  const char* first[] = {"james", "mary", "JOHN", "li.nda", "eva", "i_van", "mei", "ra-j"};
  for (int i = 0; i < 150000; ++i) {
    std::string s = std::string(first[rng() % 8]) + std::to_string(rng() % 3000) + "@" +
                    first[rng() % 8] + ".c" + std::string(1, static_cast<char>('a' + rng() % 3));
    // One line in twenty gets a space or a lone \xE9 byte at a random place, so it fails stage 2.
    if (rng() % 20 == 0) s.insert(rng() % s.size(), rng() % 2 ? " " : "\xE9");
    emails.push_back(s);
  }
  V removes;
  for (int i = 0; i < 500; ++i) removes.push_back(emails[rng() % emails.size()]);
  TLists l;
  l.emails.AddLines(emails);
  l.domains.AddLines({"mei.cb"});
  l.texts.AddLines({"eva1"});
  l.removes.AddLines(removes);
  TRecorder rec(l.emails);
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
  const V sorted = SortedFirstOfEqual(emails);
  ASSERT_EQ(Lines(l.emails), FilterStages(sorted, {"mei.cb"}, {"eva1"}, Lines(l.removes)));
}

TEST_P(CleanAgreement, ManyNonAsciiLinesAndAnyRemoveListAgree) {
  std::mt19937 rng(31);
  V emails;
  const char* first[] = {"jo", "Mary", "l.i", "eve", "i_v"};
  for (int i = 0; i < 60000; ++i) {
    std::string s = std::string(first[rng() % 5]) + std::to_string(rng() % 4000) + "@" +
                    first[rng() % 5] + ".c" + std::string(1, static_cast<char>('a' + rng() % 3));
    // A quarter of the lines get a two-byte UTF-8 sequence or a lone byte, so many are not
    // printable ASCII.
    if (rng() % 4 == 0) s.insert(rng() % s.size(), rng() % 2 ? "\xC3\xA9" : "\xE9");
    emails.push_back(s);
  }
  const V sorted = SortedFirstOfEqual(emails);
  V removes;
  for (int i = 0; i < 300; ++i) removes.push_back(emails[rng() % emails.size()]);
  // A sorted, case-insensitive Remove List and an unsorted, case-sensitive one.
  for (const bool hashed : {true, false}) {
    TLists l;
    l.removes.SetSorted(hashed);
    l.removes.SetCaseSensitive(!hashed);
    l.emails.AddLines(emails);
    l.domains.AddLines({"eve.cb"});
    l.texts.AddLines({"jo1"});
    l.removes.AddLines(removes);
    TRecorder rec(l.emails);
    ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
    V expected;
    for (const auto& s : FilterStages(sorted, {"eve.cb"}, {"jo1"}, {})) {
      int index = 0;
      // The expectation asks the Remove List itself through Find, so it follows that list's own
      // equality in each mode; index is not used. InSorted would not do here, as the unsorted list
      // is not in Compare order.
      if (!l.removes.Find(s, index)) expected.push_back(s);
    }
    ASSERT_EQ(Lines(l.emails), expected) << (hashed ? "sorted" : "unsorted") << " Remove List";
  }
}

// International addresses kept: lines with UTF-8 local parts and domains,
// valid and not, A-labels good and bad, among ASCII lines; large enough for
// both threads. Off, the same lines clean as the ASCII check says.
TEST_P(CleanAgreement, InternationalAddressesKeptOnRequest) {
  std::mt19937 rng(53);
  const char* locals[] = {
      "jo", "Jos\xC3\xA9", "\xE7\x94\xA8\xE6\x88\xB7", "e\xCC\x81t", "a b", "\xCC\x81x", "m.k"};
  // Two literals are split after a \x escape because a hex escape takes every hex digit that
  // follows: "\xBCcher" would read c as part of the escape, and "\x9CCHER" the C.
  const char* domains[] = {
      "b\xC3\xBC"
      "cher.de",
      "xn--bcher-kva.de",
      "XN--BCHER-KVA.De",
      "xn--zz.de",
      "ex.com",
      "a\xD7\x90.com",
      "\xEF\xBD\x82x.de",
      "B\xC3\x9C"
      "CHER.de"};
  V emails;
  for (int i = 0; i < 140000; ++i) {
    // 140,000 lines from 7 local parts, 500 numbers and 8 domains give a large list full of
    // duplicates.
    emails.push_back(std::string(locals[rng() % 7]) + std::to_string(rng() % 500) + "@" +
                     domains[rng() % 8]);
  }
  V removes;
  for (int i = 0; i < 300; ++i) removes.push_back(emails[rng() % emails.size()]);
  const V sorted = SortedFirstOfEqual(emails);
  for (const bool international : {false, true}) {
    TLists l;
    l.emails.AddLines(emails);
    l.texts.AddLines({"jo1"});
    l.removes.AddLines(removes);
    TRecorder rec(l.emails);
    ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec, ql::TCleanOptions{international});
    // FilterStages takes the same setting, so PassesCheck judges each line as stage 2 does.
    ASSERT_EQ(Lines(l.emails), FilterStages(sorted, {}, {"jo1"}, Lines(l.removes), international))
        << international;
  }
}

// Addresses full of the letters of the ASCII contractions of several locales
// ("ch", "aa", "cs", "dzs", "gy", "lly", "ssz", ...), in both cases, with
// '.', '-', '_' between them, some with a byte beyond ASCII.
TEST_P(CleanAgreement, ContractionHeavyAddressesAgree) {
  std::mt19937 rng(41);
  const char* pieces[] = {"ch",  "c",   "h",  "aa",  "a",  "cs", "ccs", "dz",
                          "dzs", "gy",  "ly", "lly", "ny", "sz", "ssz", "ty",
                          "zs",  "zzs", "d",  "z",   "s",  "y",  "o"};
  const char* joins[] = {"", "", ".", "-", "_"};
  auto word = [&] {
    std::string w;
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < parts; ++k) {
      if (k > 0) w += joins[rng() % 5];
      // sizeof pieces / sizeof pieces[0] is the number of pieces, 23.
      w += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    }
    return w;
  };
  V emails;
  for (int i = 0; i < 120000; ++i) {
    // Half the domains end in .hu, half in .cz.
    std::string s = word() + "@" + word() + "." + (rng() % 2 ? "hu" : "cz");
    for (char& c : s) {
      if (c >= 'a' && c <= 'z' && rng() % 4 == 0) c = static_cast<char>(c - 32);
    }
    // One line in forty gets a two-byte UTF-8 sequence.
    if (rng() % 40 == 0) s.insert(rng() % s.size(), "\xC3\xA5");
    emails.push_back(s);
    // One push in five repeats an earlier line, possibly the one just added, so exact duplicates
    // are common too.
    if (rng() % 5 == 0) emails.push_back(emails[rng() % emails.size()]);
  }
  V removes;
  for (int i = 0; i < 2000; ++i) removes.push_back(emails[rng() % emails.size()]);
  TLists l;
  l.emails.AddLines(emails);
  l.domains.AddLines({"gy.hu"});
  // aa@ spans the end of the local part and the '@'.
  l.texts.AddLines({"aa@"});
  l.removes.AddLines(removes);
  TRecorder rec(l.emails);
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
  const V sorted = SortedFirstOfEqual(emails);
  ASSERT_EQ(Lines(l.emails), FilterStages(sorted, {"gy.hu"}, {"aa@"}, Lines(l.removes)));
}

// Lists of few distinct first letters: one large group of lines that differ
// later, one of empty lines only (both too large for the sort's work space).
TEST_P(CleanAgreement, FewDistinctHeadsAndManyEmptyLinesAgree) {
  std::mt19937 rng(43);
  V emails;
  for (int i = 0; i < 260000; ++i) {
    // Four lines in ten are empty, five start with Ab, and one is a single letter from c to v at
    // x.y.
    const unsigned r = rng() % 10;
    if (r < 4) {
      emails.emplace_back();
    } else if (r < 9) {
      // The same number at @x.y and at @X.y gives lines equal under Compare.
      std::string s = "Ab" + std::to_string(rng() % 40000) + (rng() % 2 ? "@x.y" : "@X.y");
      if (rng() % 50 == 0) s += "\xC3\xA9";
      emails.push_back(s);
    } else {
      emails.push_back(std::string(1, static_cast<char>('c' + rng() % 20)) + "@x.y");
    }
  }
  TLists l;
  l.emails.AddLines(emails);
  TRecorder rec(l.emails);
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
  // Empty lines fail stage 2 and do not appear in the result.
  ASSERT_EQ(Lines(l.emails), FilterStages(SortedFirstOfEqual(emails), {}, {}, {}));
}

INSTANTIATE_TEST_SUITE_P(Locales, CleanAgreement,
                         testing::Values("", "de", "cs", "da", "sk_SK", "nb_NO", "hu_HU", "th_TH"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // An empty parameter cannot be a test name, hence "default".
                           return info.param.empty() ? std::string("default") : info.param;
                         });

// Filters against many distinct and some long domains, entries that span the
// separator or start with it, one-byte entries, and runs that follow each
// other with other filters over the same domains.
TEST(CleanList, FiltersAgreeWithTheLiteralSearchOnManyDomains) {
  std::mt19937 rng(47);
  const char* words[] = {"ab", "b", "x-y", "mail", "q_", "zz", "a.b", "nfo", "o"};
  auto word = [&] {
    std::string w;
    const int parts = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < parts; ++k) w += words[rng() % 9];
    return w;
  };
  V emails;
  for (int i = 0; i < 40000; ++i) {
    std::string domain = word() + std::to_string(rng() % 6000) + "." + word();
    // One domain in ten gets a run of 24 to 43 d's, making a long domain part.
    if (rng() % 10 == 0) domain = word() + std::string(24 + rng() % 20, 'd') + "." + word();
    emails.push_back(word() + std::to_string(rng() % 100) + "@" + domain);
  }
  // Each pair holds one run's domain and text entries: some span '.' or '@', some start with '@',
  // some are one byte, and one run has no domain entries.
  const std::vector<std::pair<V, V>> filters = {
      {{"b1", "zz.", "d.m", "o"}, {"7@x", "@ab", "q_q", "o"}},
      {{"ab", "ddddddddddddddd.m"}, {"b@", "9@", "nfo1"}},
      {{}, {"mail", "1.a", "y@"}},
      {{"5", "x-y.zz"}, {}},
  };
  // Each pair runs on a fresh list built from the same lines.
  for (const auto& [domains, texts] : filters) {
    TLists l;
    l.emails.AddLines(emails);
    l.domains.AddLines(domains);
    l.texts.AddLines(texts);
    TRecorder rec(l.emails);
    ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec);
    ASSERT_EQ(Lines(l.emails), FilterStages(SortedFirstOfEqual(emails), domains, texts, {}))
        << domains.size() << " domain and " << texts.size() << " text entries";
  }
}

TEST(CleanList, AFailureInsideAStageClosesItsBracketAndHidesTheBar) {
  TLists l;
  l.emails.AddLines({"b@x.y", "bad", "a@x.y"});
  TRecorder rec(l.emails);
  rec.failAt = 2;  // the progress step inside stage 2
  // The throw from SetPartsComplete(2) comes out of CleanList unchanged.
  EXPECT_THROW(ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec), std::runtime_error);
  EXPECT_EQ(rec.log,
            (V{"total 5", "bar 0", "show", "notify 3", "bar 1", "repaint", "notify 2", "hide"}));
  // No update is left open after the throw.
  EXPECT_EQ(l.emails.UpdateCount(), 0);
  // The list stays as stage 2 left it: sorted, with bad gone.
  EXPECT_EQ(Lines(l.emails), (V{"a@x.y", "b@x.y"}));
}

TEST(CleanList, ACancelStopsBetweenStagesAndHidesTheBar) {
  // cancelAt 0 stops before stage 1 is done, 1 right after it, 4 after stage 4.
  for (int cancelAt : {0, 1, 4}) {
    TLists l;
    l.emails.AddLines({"b@x.y", "bad", "a@x.y", "A@x.y"});
    TRecorder rec(l.emails);
    rec.cancelAt = cancelAt;
    EXPECT_THROW(ql::CleanList(l.emails, l.domains, l.texts, l.removes, rec), ql::ECancelled);
    // The run stops at the check after that many parts and starts no further stage.
    EXPECT_EQ(rec.PartsComplete(), cancelAt);
    EXPECT_EQ(rec.log.back(), "hide");
    EXPECT_EQ(l.emails.UpdateCount(), 0);
    if (cancelAt == 0) {
      // Cancelled before any stage is done, the list keeps its lines in their order.
      EXPECT_EQ(Lines(l.emails), (V{"b@x.y", "bad", "a@x.y", "A@x.y"}));
    }
  }
}

// Counts the reports from inside stage 1 (with a hashed Remove List every
// one comes from the sort) and asks for a cancel at the first that reaches
// cancelFrom thousandths of the stage.
class TSortReports final : public ql::TNullProgress {
 public:
  // Called from the sort's threads as well, hence the atomic counters.
  void SetPartProgress(int thousandths) override {
    EXPECT_GE(thousandths, 0);
    EXPECT_LE(thousandths, 1000);
    ++reports;
    // After the first report at or above cancelFrom, every later report counts as one after the
    // cancel.
    if (cancelled) {
      ++afterCancel;
    } else if (cancelFrom >= 0 && thousandths >= cancelFrom) {
      cancelled = true;
    }
  }
  bool Cancelled() const override { return cancelled; }

  std::atomic<int> reports{0};
  std::atomic<int> afterCancel{0};
  std::atomic<bool> cancelled{false};
  // Set before the run and only read during it; -1 never asks for a cancel.
  int cancelFrom = -1;
};

// Many lines with duplicates in other letter cases, some off the fast path
// (not printable ASCII) when mixed.
V ManyLines(size_t n, bool mixed) {
  std::mt19937 rng(11);
  V lines;
  lines.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // User numbers below n / 2 and 300 hosts give repeats, and every third line's leading u
    // becomes U, a duplicate in another letter case.
    std::string line = "user" + std::to_string(rng() % (n / 2)) + "@host" +
                       std::to_string(rng() % 300) + ".example";
    if (i % 3 == 0) line[0] = 'U';
    // Every fourth line, when mixed, starts with two bytes beyond ASCII.
    if (mixed && i % 4 == 0) line = "\xC3\xA9" + line;  // e acute
    lines.push_back(line);
  }
  return lines;
}

TEST(CleanList, TheSortReportsProgressOften) {
  TLists l;
  l.emails.AddLines(ManyLines(200000, false));
  TSortReports progress;
  ql::CleanList(l.emails, l.domains, l.texts, l.removes, progress);
  // 200,000 lines give at least ten reports from the sort, and the run ends with all five parts
  // done.
  EXPECT_GE(progress.reports.load(), 10);
  EXPECT_EQ(progress.PartsComplete(), 5);
}

// A cancel asked for from inside the sort stops it there: ECancelled comes
// before stage 1 ends, every line still held (CleanListRecorded: in its
// place), wherever the sort was (partitioning, placing, sorting buckets,
// sorting the lines off the fast path).
TEST(CleanList, ACancelInsideTheSortStopsIt) {
  for (const bool mixed : {false, true}) {
    const V lines = ManyLines(200000, mixed);
    V sorted = lines;
    // A byte-wise sort of the input, used to compare the held lines as a multiset.
    std::sort(sorted.begin(), sorted.end());
    // The sort's passes take a sixth (partitioning), a sixth (placing) and
    // the rest (sorting the buckets) of the stage.
    for (const int cancelFrom : {0, 100, 250, 500, 900}) {
      for (const bool recorded : {false, true}) {
        TLists l;
        l.emails.AddLines(lines);
        TSortReports progress;
        progress.cancelFrom = cancelFrom;
        if (recorded) {
          EXPECT_THROW(ql::CleanListRecorded(l.emails, l.domains, l.texts, l.removes, progress),
                       ql::ECancelled);
        } else {
          EXPECT_THROW(ql::CleanList(l.emails, l.domains, l.texts, l.removes, progress),
                       ql::ECancelled);
        }
        // Stage 1's bar never reached 1: the cancel came from inside it.
        EXPECT_EQ(progress.PartsComplete(), 0) << "the sort ran to its end";
        // (the sort's other threads may report once more each)
        EXPECT_LE(progress.afterCancel.load(), 3) << "reports went on after the cancel";
        V held = Lines(l.emails);
        if (recorded) {
          // CleanListRecorded leaves every line in its original place.
          EXPECT_TRUE(held == lines) << mixed << " " << cancelFrom;
        } else {
          // CleanList may leave the lines partly reordered, so only the multiset is compared: no
          // line lost or doubled.
          std::sort(held.begin(), held.end());
          EXPECT_TRUE(held == sorted) << mixed << " " << cancelFrom;
        }
      }
    }
  }
}

TEST(CleanList, FragmentTest) {
  // Matching is case-sensitive, so BC is not found in abc; an empty fragment matches nothing, and
  // nothing is found in an empty line.
  EXPECT_TRUE(ql::ContainsFragment("abc", "bc"));
  EXPECT_FALSE(ql::ContainsFragment("abc", "BC"));
  EXPECT_FALSE(ql::ContainsFragment("abc", ""));
  EXPECT_FALSE(ql::ContainsFragment("", "a"));
}

}  // namespace
