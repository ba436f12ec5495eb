// Check List: disposable domains, role accounts and mistyped domains.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qlCheckData.h"
#include "qlCheckList.h"
#include "qlErrors.h"

namespace {

namespace fs = std::filesystem;

// "ADDRESS<tab>CATEGORY<tab>DETAIL" per hit, in order.
std::vector<std::string> Findings(const std::vector<std::string>& lines, const ql::TCheckData& data,
                                  const ql::TCheckOptions& options = {}) {
  // Each call builds its own list, so no lines carry over between calls. A hit names its line by
  // index into this list, which is why the text is read back through Get and not taken from the
  // input vector.
  ql::TAddressList list;
  list.AddLines(lines);
  ql::TNullProgress progress;
  // With default options the disposable, role, typo and international checks all run, as the tests
  // below that switch each of them off show.
  const ql::TCheckResult result = ql::CheckList(list, data, options, progress);
  std::vector<std::string> out;
  for (const ql::TCheckHit& hit : result.hits) {
    const std::string line(list.Get(hit.line));
    out.push_back(line + "\t" + ql::CategoryName(hit.category) + "\t" + result.Detail(hit, line));
  }
  return out;
}

// The detail of the one hit of a category for one address, or "" for none.
std::string DetailFor(const std::string& address, ql::TCheckCategory category,
                      const ql::TCheckData& data, const ql::TCheckOptions& options = {}) {
  // The address is the only line, so every finding starts with it; the category name and trailing
  // tab keep one category's findings from matching another's.
  const std::string prefix = address + "\t" + ql::CategoryName(category) + "\t";
  std::string detail;
  for (const std::string& finding : Findings({address}, data, options)) {
    // compare over the prefix length is a starts-with test. If a category hits twice, the last
    // detail wins; with no hit the empty string comes back.
    if (finding.compare(0, prefix.size(), prefix) == 0) detail = finding.substr(prefix.size());
  }
  return detail;
}

const ql::TCheckData& RealData() {
  // A function-local static: the real data folder is loaded on the first call and shared by every
  // later test. A throw from Load reaches that first caller, and the load is tried again on the
  // next call.
  static const std::unique_ptr<ql::TCheckData> data = ql::TCheckData::Load(ql::DataFolder());
  return *data;
}

// A data folder of its own: a short list of disposable domains, some of them
// public suffixes or below one, and the real role and typo tables.
class SmallData {
 public:
  SmallData() {
    // mkdtemp needs a writable buffer ending in six X's, which it replaces in place with the new
    // directory's name; string::data() gives a writable pointer since C++17.
    std::string pattern = (fs::temp_directory_path() / "ql-checkdata-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    fs::create_directories(folder_ / "disposable");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Load reads it. The lines hold a comment, a blank line, mixed case and padding with a CRLF
    // ending; the table below expects Blogspot.com and spaced.example to match in lower, trimmed
    // form.
    std::ofstream(folder_ / "disposable" / "domains.txt")
        << "# comment\n\nmailinator.com\nBlogspot.com\nbad.blogspot.com\nco.uk\n"
           "  spaced.example  \r\n";
    const fs::path real = ql::DataFolder();
    // The role and typo tables are the real ones, so only the disposable list differs from
    // RealData().
    fs::copy(real / "roles", folder_ / "roles");
    fs::copy(real / "typos", folder_ / "typos");
    // Loaded last, once every file is in place.
    data_ = ql::TCheckData::Load(folder_.string());
  }
  // Removes the folder and all files in it; for the static in Small() this runs at program exit.
  ~SmallData() { fs::remove_all(folder_); }
  const ql::TCheckData& Data() const { return *data_; }

 private:
  fs::path folder_;
  std::unique_ptr<ql::TCheckData> data_;
};

const ql::TCheckData& Small() {
  // Built on first use, so every Disposable case shares one temporary folder.
  static const SmallData data;
  return data.Data();
}

struct DisposableCase {
  std::string address;
  std::string matched;  // "" when not flagged
  // Entries passed as TCheckOptions::allow; empty for most rows.
  std::vector<std::string> allow = {};
};

class Disposable : public testing::TestWithParam<DisposableCase> {};

// Only whole trailing labels match: notmailinator.com and mailinator.com.org share letters with a
// listed domain but are neither it nor below it.
TEST_P(Disposable, ParentsDownToTheRegistrableDomain) {
  ql::TCheckOptions options;
  options.allow = GetParam().allow;
  EXPECT_EQ(DetailFor(GetParam().address, ql::TCheckCategory::Disposable, Small(), options),
            GetParam().matched)
      << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Disposable,
    testing::Values(DisposableCase{"a@mailinator.com", "mailinator.com"},
                    DisposableCase{"a@MAIL.Mailinator.COM", "mailinator.com"},
                    DisposableCase{"a@x.y.mailinator.com", "mailinator.com"},
                    DisposableCase{"a@notmailinator.com", ""},
                    DisposableCase{"a@mailinator.com.org", ""},
                    DisposableCase{"a@spaced.example", "spaced.example"},
                    // A listed public suffix matches itself only: below it every domain
                    // is registrable on its own.
                    DisposableCase{"a@blogspot.com", "blogspot.com"},
                    DisposableCase{"a@someone.blogspot.com", ""},
                    DisposableCase{"a@x.someone.blogspot.com", ""},
                    DisposableCase{"a@bad.blogspot.com", "bad.blogspot.com"},
                    DisposableCase{"a@x.bad.blogspot.com", "bad.blogspot.com"},
                    DisposableCase{"a@co.uk", "co.uk"}, DisposableCase{"a@firm.co.uk", ""},
                    // The allowlist: the domain and everything under it.
                    DisposableCase{"a@mailinator.com", "", {"mailinator.com"}},
                    DisposableCase{"a@x.mailinator.com", "", {"Mailinator.COM"}},
                    DisposableCase{"a@ok.mailinator.com", "", {"ok.mailinator.com"}},
                    DisposableCase{"a@x.ok.mailinator.com", "", {"ok.mailinator.com"}},
                    DisposableCase{"a@mailinator.com", "mailinator.com", {"ok.mailinator.com"}},
                    DisposableCase{
                        "a@bad.blogspot.com", "bad.blogspot.com", {"other.blogspot.com"}}));

TEST(Disposable, TheSnapshotIsLoaded) {
  // Pins the number of entries in the shipped snapshot, so a changed data file shows up here.
  EXPECT_EQ(RealData().disposable.size(), 8883u);
  EXPECT_EQ(DetailFor("x@Mailinator.com", ql::TCheckCategory::Disposable, RealData()),
            "mailinator.com");
  // gmail.com gets no disposable hit.
  EXPECT_EQ(DetailFor("x@gmail.com", ql::TCheckCategory::Disposable, RealData()), "");
}

struct RoleCase {
  std::string address;
  std::string role;  // "" when not a role account
};

class Roles : public testing::TestWithParam<RoleCase> {};

// The detail is the role as the table spells it, not the local part: noreply, No_Reply and
// no.reply all report no-reply. The whole local part must match, so info2 and noreplyx are no
// roles.
TEST_P(Roles, SeparatorsAndLetterCaseIgnored) {
  EXPECT_EQ(DetailFor(GetParam().address, ql::TCheckCategory::Role, RealData()), GetParam().role)
      << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Roles,
    testing::Values(
        RoleCase{"info@example.com", "info"}, RoleCase{"INFO@example.com", "info"},
        RoleCase{"postmaster@example.com", "postmaster"},
        RoleCase{"hostmaster@example.com", "hostmaster"}, RoleCase{"abuse@example.com", "abuse"},
        RoleCase{"noreply@example.com", "no-reply"}, RoleCase{"no-reply@example.com", "no-reply"},
        RoleCase{"No_Reply@example.com", "no-reply"}, RoleCase{"no.reply@example.com", "no-reply"},
        RoleCase{"do-not-reply@example.com", "do-not-reply"},
        RoleCase{"do_not.reply@example.com", "do-not-reply"},
        RoleCase{"mailer-daemon@example.com", "mailer-daemon"},
        RoleCase{"MailerDaemon@example.com", "mailer-daemon"}, RoleCase{"john@example.com", ""},
        RoleCase{"john.smith@example.com", ""}, RoleCase{"info2@example.com", ""},
        RoleCase{"noreplyx@example.com", ""},
        // Not an address: not looked at.
        RoleCase{"info@localhost", ""}));

struct TypoCase {
  std::string address;
  std::string suggestion;  // "" when none is due
};

class Typos : public testing::TestWithParam<TypoCase> {};

TEST_P(Typos, SuggestOnlyForMistypedDomains) {
  EXPECT_EQ(DetailFor(GetParam().address, ql::TCheckCategory::Typo, RealData()),
            GetParam().suggestion)
      << GetParam().address;
}

// Mistakes in the second-level label (gmial), the top-level one (con, cmo, nte) or both
// (gmial.con) each come back as one corrected address. For short domains, abc.com is two
// substitutions from aol.com and gets nothing, while aop.com is one and gets aol.com.
INSTANTIATE_TEST_SUITE_P(
    Table, Typos,
    testing::Values(
        TypoCase{"a@gmial.com", "a@gmail.com"}, TypoCase{"a@gamil.com", "a@gmail.com"},
        TypoCase{"a@gmai.com", "a@gmail.com"}, TypoCase{"a@gnail.com", "a@gmail.com"},
        TypoCase{"Ann.Lee@GMIAL.COM", "Ann.Lee@gmail.com"}, TypoCase{"a@gmaill.com", "a@gmail.com"},
        TypoCase{"a@gmail.co", "a@gmail.com"}, TypoCase{"a@hotmial.com", "a@hotmail.com"},
        TypoCase{"a@hotmai.com", "a@hotmail.com"}, TypoCase{"a@yahooo.com", "a@yahoo.com"},
        TypoCase{"a@outlok.com", "a@outlook.com"}, TypoCase{"a@ahoo.com", "a@yahoo.com"},
        TypoCase{"a@gmail.con", "a@gmail.com"}, TypoCase{"a@gmail.cmo", "a@gmail.com"},
        TypoCase{"a@hotmail.comm", "a@hotmail.com"}, TypoCase{"a@gmial.con", "a@gmail.com"},
        TypoCase{"a@comcast.nte", "a@comcast.net"}, TypoCase{"a@example.con", "a@example.com"},
        TypoCase{"a@aol.cm", "a@aol.com"},
        // Real domains, known or far enough from every mailbox domain.
        TypoCase{"a@ymail.com", ""}, TypoCase{"a@gmx.de", ""}, TypoCase{"a@web.de", ""},
        TypoCase{"a@mail.com", ""}, TypoCase{"a@me.com", ""}, TypoCase{"a@live.com", ""},
        TypoCase{"a@googlemail.com", ""}, TypoCase{"a@email.com", ""}, TypoCase{"a@gmail.com", ""},
        TypoCase{"a@GMail.Com", ""}, TypoCase{"a@hotmail.de", ""}, TypoCase{"a@yahoo.fr", ""},
        TypoCase{"a@example.com", ""}, TypoCase{"a@example.co", ""},
        // Short domains take one edit only: two from aol.com is no typo.
        TypoCase{"a@abc.com", ""}, TypoCase{"a@aop.com", "a@aol.com"}, TypoCase{"a@qq.cn", ""}));

TEST(Typos, NoKnownOrMailboxDomainGetsASuggestion) {
  // Runs over every entry of knownDomains, so a data change that makes one known domain look like
  // a typo of another fails here.
  for (const std::string& domain : RealData().knownDomains)
    EXPECT_EQ(DetailFor("a@" + domain, ql::TCheckCategory::Typo, RealData()), "") << domain;
}

TEST(Typos, NoMistypedTopLevelDomainIsAPublicSuffix) {
  // tldTypos maps a mistyped top-level domain to the meant one; each mistyped form must not be a
  // public suffix, and each meant form must be one.
  for (const auto& [typo, meant] : RealData().tldTypos) {
    EXPECT_FALSE(RealData().publicSuffixes->IsPublicSuffix(typo)) << typo;
    EXPECT_TRUE(RealData().publicSuffixes->IsPublicSuffix(meant)) << meant;
  }
}

TEST(Typos, ADomainFrequentInTheListCountsAsKnown) {
  // gmaill.com on ten of 1,000 addresses: a real domain of this list.
  std::vector<std::string> lines;
  // 990 gmail.com lines and 10 gmaill.com lines make 1,000; at ten lines gmaill.com counts as a
  // real domain of this list, so none of its lines gets a hit.
  for (int i = 0; i < 990; ++i) lines.push_back("u" + std::to_string(i) + "@gmail.com");
  for (int i = 0; i < 10; ++i) lines.push_back("w" + std::to_string(i) + "@gmaill.com");
  lines.push_back("x@gmial.com");
  // gmial.com is on the disposable snapshot as well, so its one line yields two hits, disposable
  // before typo.
  EXPECT_EQ(Findings(lines, RealData()),
            std::vector<std::string>(
                {"x@gmial.com\tdisposable\tgmial.com", "x@gmial.com\ttypo\tx@gmail.com"}));
  // Nine are not enough; nor are ten among 20,000 addresses.
  lines.erase(lines.begin() + 990);
  EXPECT_EQ(Findings(lines, RealData()).size(), 9u + 2u);
  // w9 is added a second time, making ten gmaill.com lines again; duplicate lines each count.
  lines.push_back("w9@gmaill.com");
  // 19,010 gmail.com lines bring the list to 19,021, where ten is not frequent, so all ten
  // gmaill.com lines are hits again.
  for (int i = 990; i < 20000; ++i) lines.push_back("u" + std::to_string(i) + "@gmail.com");
  EXPECT_EQ(Findings(lines, RealData()).size(), 10u + 2u);
  // A mistyped top-level domain is never real, however often it comes.
  std::vector<std::string> firm(20, "a@firm.con");
  // Twenty copies of firm.con give twenty typo hits: for a mistyped top-level domain, frequency is
  // not weighed.
  EXPECT_EQ(Findings(firm, RealData()).size(), 20u);
}

// EditDistanceAtMost(a, b, 2) gives the exact distance up to the limit and limit + 1 beyond it. A
// swap of neighbours counts once (gmial to gmail), but a swapped pair is not edited again: ca to
// abc is 3 here, not the 2 that a swap followed by an insert between the swapped letters would
// give.
TEST(EditDistance, CountsTranspositionsAsOneEdit) {
  struct Case {
    const char* a;
    const char* b;
    int distance;  // at most 2, else 3
  };
  // gamil.con is a swap plus a substitution, 2; yahoo.com is beyond the limit and reports 3;
  // against an empty string the distance is the other's length, so "abc" is 3 either way.
  for (const Case& c : {Case{"gmail.com", "gmail.com", 0}, Case{"gmial.com", "gmail.com", 1},
                        Case{"gmail.cmo", "gmail.com", 1}, Case{"gmai.com", "gmail.com", 1},
                        Case{"gmaill.com", "gmail.com", 1}, Case{"gamil.con", "gmail.com", 2},
                        Case{"ymail.com", "gmail.com", 1}, Case{"yahoo.com", "gmail.com", 3},
                        Case{"", "ab", 2}, Case{"abc", "", 3}, Case{"ca", "abc", 3}})
    EXPECT_EQ(ql::EditDistanceAtMost(c.a, c.b, 2), c.distance) << c.a << " " << c.b;
}

TEST(CheckList, OneLinePerCheckInListOrderAndOnlyTheChosenChecks) {
  const std::vector<std::string> lines = {"info@gmial.com",       "bad line",    "john@example.com",
                                          "sales@mailinator.com", "x@gmail.con", "info@localhost"};
  EXPECT_EQ(Findings(lines, RealData()),
            std::vector<std::string>(
                {"info@gmial.com\tdisposable\tgmial.com", "info@gmial.com\trole\tinfo",
                 "info@gmial.com\ttypo\tinfo@gmail.com",
                 "sales@mailinator.com\tdisposable\tmailinator.com",
                 "sales@mailinator.com\trole\tsales", "x@gmail.con\ttypo\tx@gmail.com"}));
  ql::TCheckOptions roles;
  // The chained assignment turns both domain checks off; the roles check and the international
  // one, which no line here triggers, stay on.
  roles.disposable = roles.typos = false;
  EXPECT_EQ(Findings(lines, RealData(), roles),
            std::vector<std::string>(
                {"info@gmial.com\trole\tinfo", "sales@mailinator.com\trole\tsales"}));
  ql::TCheckOptions domains;
  domains.roles = false;
  domains.allow = {"mailinator.com"};
  EXPECT_EQ(Findings(lines, RealData(), domains),
            std::vector<std::string>({"info@gmial.com\tdisposable\tgmial.com",
                                      "info@gmial.com\ttypo\tinfo@gmail.com",
                                      "x@gmail.con\ttypo\tx@gmail.com"}));
}

TEST(CheckList, TwoThreadsFindWhatOneFinds) {
  // Enough lines and distinct domains for both halves of each pass to run on
  // their own thread; domains recur across the halves in other letter cases.
  std::vector<std::string> lines;
  std::vector<std::string> expected;
  // k repeats every 40,000 lines, so each of these domains comes 7 or 8 times, spread over both
  // halves of the 300,000 lines.
  const int n = 300000;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i % 40000);
    switch (i % 5) {
      case 0:
        lines.push_back("info@Firm" + k + ".con");
        expected.push_back(lines.back() + "\trole\tinfo");
        // The typo detail lowers the whole domain, Firm to firm, and keeps the local part.
        expected.push_back(lines.back() + "\ttypo\tinfo@firm" + k + ".com");
        break;
      case 1:
        lines.push_back("u" + k + "@sub" + k + ".MAILINATOR.com");
        // Any subdomain of a listed domain reports the listed one, lowered.
        expected.push_back(lines.back() + "\tdisposable\tmailinator.com");
        break;
      case 2:
        lines.push_back("u" + k + "@firm" + k + ".example");
        // firmK.example matches nothing and adds nothing to expected.
        break;
      case 3:
        lines.push_back("no_reply@firm" + k + ".cmo");
        expected.push_back(lines.back() + "\trole\tno-reply");
        expected.push_back(lines.back() + "\ttypo\tno_reply@firm" + k + ".com");
        break;
      default:
        lines.push_back("not an address " + k);
    }
  }
  // expected is built in list order, so the hits from both threads must come back merged in that
  // order.
  EXPECT_EQ(Findings(lines, RealData()), expected);
}

TEST(CheckList, AFrequentDomainIsCountedOverBothThreads) {
  // 300,000 addresses: a domain needs 300 lines to be frequent. Its lines lie
  // in both halves, each worked by a thread of its own.
  for (const int each : {150, 149}) {
    SCOPED_TRACE(each);
    std::vector<std::string> lines;
    // The base of 300,000 firm.example lines gives no hits.
    for (int i = 0; i < 300000; ++i) lines.push_back("u" + std::to_string(i) + "@firm.example");
    for (int i = 0; i < each; ++i) {
      lines[static_cast<size_t>(i) * 7] = "a" + std::to_string(i) + "@gmaill.com";
      lines[static_cast<size_t>(i) * 7 + 200000] = "b" + std::to_string(i) + "@gmaill.com";
    }
    // 150 + 150 = 300 lines make gmaill.com frequent, so there are no hits; 149 + 149 = 298 do
    // not, and each of the 298 lines is a typo hit. A count taken over one thread's 150 lines
    // alone would fall short of the threshold.
    EXPECT_EQ(Findings(lines, RealData()).size(), each == 150 ? 0u : 2u * each);
  }
}

TEST(CheckList, CountsAndAnEmptyList) {
  ql::TAddressList list;
  ql::TNullProgress progress;
  // With no lines there are no hits, yet the run still reports all three parts done.
  ql::TCheckResult result = ql::CheckList(list, RealData(), {}, progress);
  EXPECT_TRUE(result.hits.empty());
  EXPECT_EQ(progress.PartsComplete(), 3);
  list.AddLines({"info@mailinator.com", "abuse@gmial.com", "x", "a@b.c"});
  result = ql::CheckList(list, RealData(), {}, progress);
  // checked counts the three addresses, not the four lines.
  EXPECT_EQ(result.checked, 3u);
  // counts is indexed by category: mailinator.com and gmial.com are disposable, info and abuse are
  // roles, and gmial.com alone is a typo.
  EXPECT_EQ(result.counts[0], 2u);
  EXPECT_EQ(result.counts[1], 2u);
  EXPECT_EQ(result.counts[2], 1u);
}

TEST(CheckList, InternationalAddressesNeedSmtpUtf8) {
  EXPECT_STREQ(ql::CategoryName(ql::TCheckCategory::International), "international");
  // The third line writes the accent as a separate combining mark; unlike the precomposed first
  // line it is never checked.
  const std::vector<std::string> lines = {"jos\u00e9@example.com", "info@b\u00fccher.de",
                                          "jose\u0301@example.com", "\u00e9t\u00e9@mailinator.com",
                                          "a@b.c"};
  ql::TCheckOptions only;
  // With only the international check on, the two lines with non-ASCII local parts need SMTPUTF8;
  // the line whose only non-ASCII characters are in its domain does not.
  only.disposable = only.roles = only.typos = false;
  EXPECT_EQ(
      Findings(lines, RealData(), only),
      (std::vector<std::string>{"jos\u00e9@example.com\tinternational\tneeds SMTPUTF8",
                                "\u00e9t\u00e9@mailinator.com\tinternational\tneeds SMTPUTF8"}));
  // With it, valid international addresses meet every check; without it,
  // only the ASCII ones are looked at.
  EXPECT_EQ(DetailFor("\u00e9t\u00e9@mailinator.com", ql::TCheckCategory::Disposable, RealData()),
            "mailinator.com");
  EXPECT_EQ(DetailFor("info@b\u00fccher.de", ql::TCheckCategory::Role, RealData()), "info");
  ql::TCheckOptions without;
  without.international = false;
  EXPECT_TRUE(Findings(lines, RealData(), without).empty());
  ql::TAddressList list;
  list.AddLines(lines);
  ql::TNullProgress progress;
  EXPECT_EQ(ql::CheckList(list, RealData(), {}, progress).checked, 4u);
  EXPECT_EQ(ql::CheckList(list, RealData(), without, progress).checked, 1u);
  // counts[3] is the international category: the two non-ASCII local parts.
  EXPECT_EQ(ql::CheckList(list, RealData(), {}, progress).counts[3], 2u);
}

TEST(CheckList, StopsWhenCancelled) {
  struct TCancelled : ql::TNullProgress {
    // Cancelled answers yes at every call, so even a one-line list throws ECancelled and returns
    // no result.
    bool Cancelled() const override { return true; }
  } progress;
  ql::TAddressList list;
  list.AddLines({"info@example.com"});
  EXPECT_THROW(ql::CheckList(list, RealData(), {}, progress), ql::ECancelled);
}

TEST(CheckData, AMissingFileIsNamed) {
  try {
    // The folder does not exist, so Load must throw EEngineError; FAIL() marks a return without
    // one.
    ql::TCheckData::Load("/nonexistent-quillon-data");
    FAIL();
  } catch (const ql::EEngineError& e) {
    // The message names the full path of the disposable list under the given folder.
    EXPECT_STREQ(e.what(), "Cannot open file /nonexistent-quillon-data/disposable/domains.txt");
  }
}

}  // namespace
