// The collation: ASCII case folding, a total order, and the ASCII fast path
// agreeing with ICU in every locale where it is switched on.
#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlCollation.h"

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

std::string Fold(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// The order by its definition: ICU of the folded lines, then the bytes.
class TReference final {
 public:
  explicit TReference(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    coll_ = ucol_open(locale.c_str(), &status);
    ucol_setStrength(coll_, UCOL_TERTIARY);
  }
  ~TReference() { ucol_close(coll_); }
  int operator()(const std::string& a0, const std::string& b0) const {
    const std::string a = Fold(a0), b = Fold(b0);
    UErrorCode status = U_ZERO_ERROR;
    const int r = ucol_strcollUTF8(coll_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                   static_cast<int32_t>(b.size()), &status);
    if (r != 0) return Sign(r);
    return Sign(a.compare(b));
  }

 private:
  UCollator* coll_ = nullptr;
};

class Collation : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { ql::SetCollationLocale(GetParam()); }
  void TearDown() override { ql::SetCollationLocale(""); }
};

std::string RandomLine(std::mt19937& rng, bool asciiOnly) {
  static const std::string punct = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  std::string s;
  const int len = static_cast<int>(rng() % 14);
  for (int i = 0; i < len; ++i) {
    const unsigned r = rng() % 10;
    if (r < 4) {
      s += punct[rng() % punct.size()];
    } else if (r < 6) {
      s += static_cast<char>('a' + rng() % 26);
    } else if (r < 8) {
      s += static_cast<char>('A' + rng() % 26);
    } else if (r < 9 || asciiOnly) {
      s += static_cast<char>('0' + rng() % 10);
    } else {
      const char* odd[] = {"\t", "\xC3\xA9", "\xE9", "\x7F", "\xC3\x85", "\xE2\x80\x8B"};
      s += odd[rng() % 6];
    }
  }
  // Contraction-prone pairs of some locales.
  if (rng() % 4 == 0) s.insert(rng() % (s.size() + 1), (rng() % 2) ? "ch" : "aa");
  return s;
}

TEST_P(Collation, AgreesWithIcuOnRandomAsciiPairs) {
  const TReference reference(ql::CollationLocale());
  std::mt19937 rng(42);
  for (int i = 0; i < 60000; ++i) {
    const std::string a = RandomLine(rng, true);
    const std::string b = rng() % 3 == 0 ? Fold(a) + RandomLine(rng, true) : RandomLine(rng, true);
    ASSERT_EQ(Sign(ql::Compare(a, b)), reference(a, b)) << "[" << a << "] [" << b << "]";
  }
}

TEST_P(Collation, PunctuationHeavyPairsAgree) {
  const TReference reference(ql::CollationLocale());
  const std::string set = " !\"#$%&'()*+,-./09:;<=>?@[\\]^_`az{|}~";
  std::vector<std::string> lines;
  for (char x : set) {
    for (char y : set) {
      lines.push_back(std::string{x, y});
      lines.push_back(std::string{x, 'a', y});
      lines.push_back(std::string{'a', x, y, 'z'});
    }
  }
  for (size_t i = 0; i < lines.size(); i += 7) {
    for (size_t j = 0; j < lines.size(); j += 5) {
      ASSERT_EQ(Sign(ql::Compare(lines[i], lines[j])), reference(lines[i], lines[j]))
          << "[" << lines[i] << "] [" << lines[j] << "]";
    }
  }
}

// Lines built from the letters of the ASCII contractions of several locales
// (Czech and Slovak "ch", Danish and Norwegian "aa", Hungarian "cs", "dz",
// "dzs", "gy", "ly", "ny", "sz", "ty", "zs" and their doubled forms), upper
// and lower case, with '.', '-', '_' (and in some lines '@') between them.
std::string ContractionLine(std::mt19937& rng) {
  static const char* const pieces[] = {
      "ch", "c",  "h",   "aa",   "a",   "cs",  "ccs", "dz", "dzs", "d",   "z",  "gy",
      "g",  "ly", "lly", "ny",   "nny", "sz",  "ssz", "s",  "ty",  "tty", "zs", "zzs",
      "y",  "n",  "t",   "ddzs", "ggy", "ddz", "l",   "e",  "i",   "o"};
  static const char* const joins[] = {"", "", "", ".", "-", "_"};
  std::string s;
  const int parts = 1 + static_cast<int>(rng() % 6);
  for (int k = 0; k < parts; ++k) {
    if (k > 0) s += joins[rng() % 6];
    s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
  }
  if (rng() % 5 == 0) s.insert(rng() % (s.size() + 1), "@");
  for (char& c : s) {
    if (c >= 'a' && c <= 'z' && rng() % 3 == 0) c = static_cast<char>(c - 32);
  }
  return s;
}

TEST_P(Collation, ContractionHeavyPairsAgree) {
  const TReference reference(ql::CollationLocale());
  std::mt19937 rng(99);
  for (int i = 0; i < 60000; ++i) {
    const std::string a = ContractionLine(rng);
    std::string b = ContractionLine(rng);
    if (rng() % 3 == 0) b = a + b;  // common prefixes, a contraction across the seam
    if (rng() % 5 == 0) b = a.substr(0, rng() % (a.size() + 1)) + b;
    ASSERT_EQ(Sign(ql::Compare(a, b)), reference(a, b)) << "[" << a << "] [" << b << "]";
  }
}

// Offers lines to a sorted list (the fast path's bucket sort, the slow path's
// sort keys and the placing of slow lines among fast ones) and checks the
// list against ICU alone: its order, and the first of equal lines kept.
void ExpectSortedAsIcu(const std::vector<std::string>& lines) {
  const TReference reference(ql::CollationLocale());
  ql::TAddressList list;
  list.SetSorted(true);
  list.AddLines(lines);
  std::vector<std::string> expected = lines;
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) { return reference(a, b) < 0; });
  expected.erase(
      std::unique(expected.begin(), expected.end(),
                  [&](const std::string& a, const std::string& b) { return reference(a, b) == 0; }),
      expected.end());
  ASSERT_EQ(list.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < list.Count(); ++i) {
    ASSERT_EQ(std::string(list.Get(i)), expected[static_cast<size_t>(i)]) << i;
  }
}

TEST_P(Collation, SortedListOfContractionLinesIsIcuOrder) {
  std::mt19937 rng(5);
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) {
    std::string s = ContractionLine(rng);
    if (rng() % 3 == 0) s += ContractionLine(rng) + ContractionLine(rng) + ContractionLine(rng);
    if (rng() % 50 == 0) s += "\xC3\xA5";  // a line for the slow path
    lines.push_back(s);
    if (rng() % 4 == 0) lines.push_back(lines[rng() % lines.size()]);
  }
  ExpectSortedAsIcu(lines);
}

// Lines alike in their first twenty characters and ending around the end of
// the sort's key words, in both letter cases, with ignorable-prone
// punctuation: the sort tells them apart (or keeps the first) by what follows.
TEST_P(Collation, SortedListOfLinesWithLongCommonHeadsIsIcuOrder) {
  std::mt19937 rng(11);
  const std::string tails = "aAbB.-_";
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    std::string s = rng() % 2 ? "abcdefghij.klmnopqrs" : "ABCDEFGHIJ-klmnopqrs";
    const int extra = static_cast<int>(rng() % 6);
    for (int k = 0; k < extra; ++k) s += tails[rng() % tails.size()];
    lines.push_back(s);
  }
  ExpectSortedAsIcu(lines);
}

// Lines that differ only in punctuation, which some locales ignore but for
// the final tie: the same letters with punctuation at every place and none,
// a line ending where another has punctuation, more punctuation than the
// sort keeps a record of, and duplicates in the other letter case.
TEST_P(Collation, SortedListOfLinesDifferingInPunctuationIsIcuOrder) {
  std::mt19937 rng(17);
  const std::string marks = ".-_@+'";
  std::vector<std::string> lines;
  for (int i = 0; i < 30000; ++i) {
    std::string s = (rng() % 2 ? "ab" : "AB") + std::string(rng() % 8, 'c');
    const int count = static_cast<int>(rng() % 8);
    for (int k = 0; k < count; ++k)
      s.insert(rng() % (s.size() + 1), 1, marks[rng() % marks.size()]);
    lines.push_back(s);
    if (rng() % 3 == 0) {
      std::string twin = s;
      for (char& c : twin) c = static_cast<char>(c ^ ((c >= 'a' && c <= 'z') ? 32 : 0));
      lines.push_back(twin);
    }
  }
  ExpectSortedAsIcu(lines);
}

// Lines that leave the fast path right after letters that combine with what
// follows in some locale (a combining mark, a middle dot, a letter with a
// mark), among fast lines with the same heads: more than enough of them to be
// placed among the fast lines by two threads.
TEST_P(Collation, LinesLeavingTheFastPathAfterCombiningLettersAreIcuOrder) {
  std::mt19937 rng(29);
  const char* heads[] = {"a", "aa", "o", "l", "L", "c", "e", "i", "u", "y", "ch", "dz", "ss"};
  const char* odd[] = {"\xCC\x88", "\xCC\x8A", "\xCC\xA8", "\xCC\x8C", "\xC2\xB7",
                       "\xCE\x87", "\xC3\xB6", "\xC3\xA5", "\xC3\xA9", "\xE2\x80\x8B"};
  std::vector<std::string> lines;
  for (int i = 0; i < 12000; ++i) {
    std::string s;
    const int parts = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < parts; ++k) s += heads[rng() % 13];
    if (rng() % 2) s[0] = static_cast<char>(s[0] & ~0x20);
    std::string fast = s;
    fast += heads[rng() % 13];
    lines.push_back(fast + "@x.y");
    s += odd[rng() % 10];
    if (rng() % 2) s += heads[rng() % 13];
    lines.push_back(s + "@x.y");
  }
  ExpectSortedAsIcu(lines);
}

TEST_P(Collation, EqualExactlyWhenEqualAfterFoldingAndTotal) {
  std::mt19937 rng(7);
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back(RandomLine(rng, false));
  for (int i = 0; i < 300; ++i) {
    std::string v = lines[rng() % lines.size()];
    for (char& c : v) {
      if (c >= 'a' && c <= 'z' && rng() % 2) c = static_cast<char>(c - 32);
    }
    lines.push_back(v);
  }
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return ql::Compare(a, b) < 0; });
  for (size_t i = 1; i < lines.size(); ++i) {
    const int c = ql::Compare(lines[i - 1], lines[i]);
    ASSERT_LE(c, 0);
    ASSERT_EQ(c == 0, Fold(lines[i - 1]) == Fold(lines[i]))
        << "[" << lines[i - 1] << "] [" << lines[i] << "]";
    ASSERT_EQ(Sign(ql::Compare(lines[i], lines[i - 1])), -c);
  }
  // Sampled transitivity over the sorted sequence.
  for (int k = 0; k < 20000; ++k) {
    size_t i = rng() % lines.size(), j = rng() % lines.size();
    if (i > j) std::swap(i, j);
    ASSERT_LE(ql::Compare(lines[i], lines[j]), 0);
  }
}

TEST_P(Collation, CollationKeysOrderAsCompare) {
  std::mt19937 rng(13);
  for (int i = 0; i < 20000; ++i) {
    const std::string a = RandomLine(rng, false);
    const std::string b = rng() % 4 == 0 ? a + RandomLine(rng, false) : RandomLine(rng, false);
    for (bool cs : {false, true}) {
      ASSERT_EQ(Sign(ql::CollationKey(a, cs).compare(ql::CollationKey(b, cs))),
                Sign(ql::Compare(a, b, cs)))
          << "[" << a << "] [" << b << "] " << cs;
    }
  }
}

TEST_P(Collation, CaseSensitiveKeepsCaseApart) {
  EXPECT_NE(ql::Compare("abc", "ABC", true), 0);
  EXPECT_EQ(ql::Compare("abc", "ABC", false), 0);
  EXPECT_EQ(ql::Compare("x\xE9y", "X\xE9Y", false), 0);
  EXPECT_NE(ql::Compare("\xC3\xA9", "\xC3\x89", false), 0);  // only ASCII letters fold
  // Ill-formed UTF-8 still orders totally.
  EXPECT_NE(ql::Compare("\xFF", "\xFE", false), 0);
  EXPECT_NE(ql::Compare("a\xE2\x80\x8B", "a", false), 0);  // an ignorable never makes lines equal
}

INSTANTIATE_TEST_SUITE_P(Locales, Collation,
                         testing::Values("", "en_US", "de", "sv", "cs", "en_US_POSIX", "da", "fr",
                                         "tr", "ja", "sk_SK", "nb_NO", "hu_HU", "th_TH", "fi_FI",
                                         "de_DE", "sv_SE", "fr_FR", "tr_TR", "ja_JP", "cs_CZ",
                                         "da_DK"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.empty() ? std::string("default") : info.param;
                         });

TEST(CollationFastPath, OnWhereProvenOffWhereLettersContract) {
  ql::SetCollationLocale("en_US");
  EXPECT_NE(ql::FastCollationRanks(), nullptr);
  ql::SetCollationLocale("en_US_POSIX");
  EXPECT_NE(ql::FastCollationRanks(), nullptr);
  ql::SetCollationLocale("cs");  // "ch" sorts after "h"
  EXPECT_EQ(ql::FastCollationRanks(), nullptr);
  EXPECT_GT(ql::Compare("chx", "hx"), 0);
  ql::SetCollationLocale("");
}

// The fast path looks for ASCII contractions among a locale's tailored
// strings only: the root collation must have none.
// The longest contraction of the collation that begins with printable ASCII
// (of any characters), in characters.
int32_t AsciiContractionReach(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open(locale.c_str(), &status);
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(coll, contractions, nullptr, true, &status);
  EXPECT_TRUE(U_SUCCESS(status));
  int32_t reach = 1;
  for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
    UChar32 start = 0, end = 0;
    UChar buffer[64];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t len = uset_getItem(contractions, i, &start, &end, buffer, 64, &st);
    if (len > 0 && buffer[0] >= 0x20 && buffer[0] <= 0x7E) reach = std::max(reach, len);
  }
  uset_close(contractions);
  ucol_close(coll);
  return reach;
}

// The ranked head of a line off the fast path stops short of every
// contraction that could take in its first byte off the path: the root
// collation's (which the fast path assumes to reach two characters at most)
// and the locale's own.
TEST_P(Collation, RankedPrefixStopsShortOfEveryContraction) {
  EXPECT_LE(AsciiContractionReach(""), 2);
  const ql::TFastCollation* fast = ql::FastCollation();
  if (!fast || !fast->Simple()) GTEST_SKIP() << "no simple fast path here";
  const std::string head(12, 'a');
  const size_t ranked = fast->RankedPrefix(head + "\xCC\x88");
  EXPECT_LE(ranked + static_cast<size_t>(AsciiContractionReach(ql::CollationLocale())),
            head.size());
  EXPECT_EQ(fast->RankedPrefix("\xC3\xA9" + head), 0u);
}

TEST(CollationFastPath, RootHasNoAsciiContraction) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* root = ucol_open("", &status);
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(root, contractions, nullptr, true, &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
    UChar32 start = 0, end = 0;
    UChar buffer[64];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t len = uset_getItem(contractions, i, &start, &end, buffer, 64, &st);
    bool ascii = len > 0;
    for (int32_t k = 0; k < len; ++k) ascii = ascii && buffer[k] >= 0x20 && buffer[k] <= 0x7E;
    EXPECT_FALSE(ascii) << "contraction " << i;
  }
  uset_close(contractions);
  ucol_close(root);
}

TEST(CollationFastPath, EveryLocaleTriedHasOneWithItsContractionsRanked) {
  for (const char* locale : {"", "en_US", "de_DE", "sv_SE", "fr_FR", "tr_TR", "ja_JP", "fi_FI",
                             "cs_CZ", "sk_SK", "da_DK", "nb_NO", "hu_HU", "th_TH"}) {
    ql::SetCollationLocale(locale);
    const ql::TFastCollation* fast = ql::FastCollation();
    ASSERT_NE(fast, nullptr) << locale;
    EXPECT_TRUE(fast->IsFastLine("john.smith-1@example.com")) << locale;
    EXPECT_FALSE(fast->IsFastLine("j\xC3\xB6rg@example.com")) << locale;
    EXPECT_FALSE(fast->IsFastLine("tab\there")) << locale;
  }
  ql::SetCollationLocale("cs_CZ");
  EXPECT_TRUE(ql::FastCollation()->IsFastLine("chris@ch.cz"));
  EXPECT_GT(ql::Compare("ch", "hz"), 0);
  EXPECT_LT(ql::Compare("ch", "i"), 0);
  ql::SetCollationLocale("da_DK");
  EXPECT_GT(ql::Compare("aaron", "zoe"), 0);  // "aa" sorts as a letter after "z"
  // The Hungarian doubled forms differ from the plain ones only in the third
  // level: such lines are left to ICU.
  ql::SetCollationLocale("hu_HU");
  EXPECT_TRUE(ql::FastCollation()->IsFastLine("szabo.gyula@posta.hu"));
  EXPECT_FALSE(ql::FastCollation()->IsFastLine("kelly@x.hu"));
  EXPECT_FALSE(ql::FastCollation()->IsFastLine("ossz@x.hu"));
  // Wherever a doubled form lies, in either letter case, on lines short and
  // long, the check agrees with the element walk (where "cs" taken first
  // leaves no "ssz" in "cssz").
  const ql::TFastCollation& hu = *ql::FastCollation();
  auto walkFindsDoubled = [&hu](const std::string& line) {
    ql::TFastCollation::TCursor cur{line.data(), line.data() + line.size()};
    for (unsigned r; (r = hu.Next(cur)) != 0;) {
      if (r == ql::TFastCollation::kIgnored) return true;
    }
    return false;
  };
  for (const std::string form : {"lly", "SSZ", "tTy", "cssz", "ll", "zzs", "ccs", "dzs"}) {
    for (size_t length : {8u, 16u, 17u, 18u, 33u, 40u, 300u}) {
      for (size_t at = 0; at + form.size() <= length; at += at < 40 ? 1 : 97) {
        std::string line(length, 'a');
        line.replace(at, form.size(), form);
        EXPECT_EQ(hu.IsFastLine(line), !walkFindsDoubled(line)) << line;
      }
    }
  }
  // Thai ignores punctuation up to the third level: the bytes decide then.
  ql::SetCollationLocale("th_TH");
  EXPECT_TRUE(ql::FastCollation()->TiesByBytes());
  EXPECT_LT(ql::Compare("a-b", "a.b"), 0);
  EXPECT_NE(ql::Compare("a.b", "ab"), 0);
  ql::SetCollationLocale("");
}

}  // namespace
