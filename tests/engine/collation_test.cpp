// The collation: ASCII case folding, a total order, and the ASCII fast path
// agreeing with ICU in every locale where it is switched on.
#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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
                                         "tr", "ja"),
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

}  // namespace
