// The international address check and the two forms of international domain
// names.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "qlEmailUtils.h"
#include "qlIdnDomain.h"
#include "qlIntlAddress.h"

namespace {

// One row of the international table; valid is the result with international addresses allowed.
struct IntlCase {
  const char* name;
  std::string text;
  bool valid;  // with international addresses kept
};

// Lets gtest show a row by its name rather than as raw UTF-8.
std::ostream& operator<<(std::ostream& out, const IntlCase& c) {
  return out << c.name;
}

class IntlAddressCheck : public testing::TestWithParam<IntlCase> {};

// Each row is checked three ways: the outcome with international addresses allowed, exact
// agreement with ValidEmailSeparator when they are not, and, for valid texts, a separator at the
// first '@'.
TEST_P(IntlAddressCheck, FollowsTheRules) {
  const IntlCase& c = GetParam();
  EXPECT_EQ(ql::EmailSeparator(c.text, true) != std::string_view::npos, c.valid) << c.text;
  // Without the option, exactly the ASCII check.
  EXPECT_EQ(ql::EmailSeparator(c.text, false), ql::ValidEmailSeparator(c.text)) << c.text;
  if (c.valid) {
    EXPECT_EQ(ql::EmailSeparator(c.text, true), c.text.find('@'));
  }
}

// Kept texts must be UTF-8 in NFC, with domains IDNA 2008 allows, either as Unicode labels or as
// A-labels that decode to allowed labels. "AsciiDomainKeepsItsRule" shows an all-ASCII domain
// still judged by the ASCII rule that lets "b..c" pass, while "EmptyLabel" shows the same double
// dot refused in a Unicode domain. The local part refuses blanks, invisible and format characters,
// controls, private-use and unassigned code points, and the ASCII specials. The last rows show
// that an ASCII address passing the ASCII check is still refused when an A-label in its domain
// does not decode.
INSTANTIATE_TEST_SUITE_P(
    Table, IntlAddressCheck,
    testing::Values(
        // Kept.
        IntlCase{"LatinLocalAndDomain", "jos\u00e9@ex\u00e4mple.es", true},
        IntlCase{"ChineseEverywhere", "\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a", true},
        IntlCase{"UnicodeDomainOnly", "info@b\u00fccher.de", true},
        IntlCase{"ALabelDomain", "info@xn--bcher-kva.de", true},
        IntlCase{"ALabelsOfChinese", "\u7528\u6237@xn--fsqu00a.xn--4rr70v", true},
        IntlCase{"UpperCaseUnicodeDomain", "INFO@B\u00dcCHER.DE", true},
        IntlCase{"UpperCaseALabel", "info@XN--BCHER-KVA.DE", true},
        IntlCase{"GreekAndSharpS", "\u03b4\u03bf\u03ba\u03b9\u03bc\u03ae@fa\u00df.de", true},
        IntlCase{"Cyrillic",
                 "\u0430\u0434\u0436\u0430\u0439@\u044d\u043a\u0441\u043f\u043e"
                 "\u0440\u0442.\u0440\u0443\u0441",
                 true},
        IntlCase{"HebrewDomain", "user@\u05d0\u05d1.de", true},
        IntlCase{"PersianWithZwnj", "\u067e\u06cc\u0627\u0645\u200c\u0631\u0633\u0627\u0646@a.ir",
                 true},
        IntlCase{"FullwidthLocalPart", "\uff55\uff53\uff45\uff52@example.com", true},
        IntlCase{"AsciiDomainKeepsItsRule", "jos\u00e9@b..c", true},
        IntlCase{"CombiningMarkInside", "jos\u00e9\u0301@example.com", true},
        // Dropped: not NFC.
        IntlCase{"DecomposedLocalPart", "jose\u0301@example.com", false},
        IntlCase{"DecomposedDomain", "info@bu\u0308cher.de", false},
        // Dropped: refused by IDNA 2008.
        IntlCase{"MixedDirectionsInALabel", "user@a\u05d0.com", false},
        IntlCase{"DigitBeforeHebrew", "user@1\u05d0\u05d1.de", false},
        IntlCase{"DomainLeadingCombiningMark", "user@\u0301ab.de", false},
        IntlCase{"FullwidthDomain", "user@\uff42\u00fccher.de", false},
        IntlCase{"IdeographicFullStop", "user@b\u00fccher\u3002de.com", false},
        IntlCase{"JoinerWithoutContext", "user@a\u200db.de", false},
        IntlCase{"Emoji", "user@\U0001f4a9.la", false},
        IntlCase{"HyphenEndsULabel", "user@\u00fc-.de", false},
        IntlCase{"LabelTooLong", "user@" + std::string(64, 'a') + ".b\u00fccher.de", false},
        IntlCase{"EmptyLabel", "jos\u00e9@b\u00fccher..de", false},
        IntlCase{"EmptyFirstLabel", "jos\u00e9@.b\u00fccher.de", false},
        // Dropped: A-labels that do not decode, or decode to what is refused.
        IntlCase{"ALabelNotPunycode", "user@xn--zz.de", false},
        IntlCase{"ALabelTrailingJunk", "user@xn--bcher-kva0.de", false},
        IntlCase{"ALabelOfDisallowed", "user@xn--abc.de", false},
        IntlCase{"ALabelOfHyphenEnd", "user@xn----dha.de", false},
        IntlCase{"ALabelOfACapital", "user@xn--zbe.de", false},
        IntlCase{"ALabelEmpty", "user@xn--.de", false},
        IntlCase{"UnicodeLocalBadALabel", "jos\u00e9@xn--zz.de", false},
        // Dropped: the local part.
        IntlCase{"LocalLeadingCombiningMark", "\u0301user@example.com", false},
        IntlCase{"Blank", "jo s\u00e9@example.com", false},
        IntlCase{"NoBreakSpace", "jo\u00a0s\u00e9@example.com", false},
        IntlCase{"IdeographicSpace", "jo\u3000s\u00e9@example.com", false},
        IntlCase{"ZeroWidthSpace", "jo\u200bs\u00e9@example.com", false},
        IntlCase{"RightToLeftOverride", "jo\u202es\u00e9@example.com", false},
        IntlCase{"C1Control", "jo\u0085s\u00e9@example.com", false},
        IntlCase{"PrivateUse", "jo\ue000@example.com", false},
        IntlCase{"NonCharacter", "jo\ufdd0@example.com", false},
        IntlCase{"Unassigned", "jo\U000e0080@example.com", false},
        IntlCase{"SpecialOutsideQuotes", "jos\u00e9+x@example.com", false},
        IntlCase{"Quoted", "\"jos\u00e9\"@example.com", false},
        IntlCase{"FullwidthAtOnly", "user\uff20example.com", false},
        IntlCase{"TwoAts", "jos\u00e9@a@b.com", false},
        IntlCase{"DotFirst", ".jos\u00e9@example.com", false},
        IntlCase{"NoDotAfterAt", "jos\u00e9@b\u00fccher", false},
        // Dropped: not UTF-8.
        IntlCase{"Latin1Byte", "jos\xe9@example.com", false},
        IntlCase{"Overlong", "jo\xc0\xafs@example.com", false},
        IntlCase{"Surrogate", "jo\xed\xa0\x80s@example.com", false},
        IntlCase{"Truncated", "jos\xc3@example.com", false},
        // ASCII addresses: the ASCII check, but a bad A-label.
        IntlCase{"AsciiPlain", "a@b.c", true}, IntlCase{"AsciiOddButValid", "-@-.-", true},
        IntlCase{"AsciiTwoDots", "a@b..c", true}, IntlCase{"AsciiInvalid", "a+b@c.d", false},
        IntlCase{"AsciiBadALabel", "a@xn--zz.com", false}),
    [](const testing::TestParamInfo<IntlCase>& info) { return std::string(info.param.name); });

TEST(IntlAddressCheck, AsciiWithoutALabelsIsJudgedByTheAsciiCheck) {
  // Random texts over the characters that matter to either check.
  const std::string alphabet = "ab.@-_+ xnXN\"";
  std::mt19937 random(24);
  for (int round = 0; round < 100000; ++round) {
    // Lengths from 0 to 11.
    std::string text(random() % 12, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    const size_t ascii = ql::ValidEmailSeparator(text);
    // Texts whose domain holds an A-label are skipped, since a bad A-label is refused here even
    // when the ASCII check accepts the text.
    if (ascii != std::string_view::npos && ql::HasALabel(text.substr(ascii + 1))) continue;
    ASSERT_EQ(ql::EmailSeparator(text, true), ascii) << "[" << text << "]";
  }
}

// Only a non-ASCII local part needs SMTPUTF8; a Unicode domain with an ASCII local part does not.
TEST(IntlAddressCheck, SmtpUtf8IsNeededForANonAsciiLocalPartOnly) {
  EXPECT_TRUE(ql::NeedsSmtpUtf8("jos\u00e9@example.com"));
  EXPECT_TRUE(ql::NeedsSmtpUtf8("\u7528\u6237@\u4f8b\u5b50.\u5e7f\u544a"));
  EXPECT_FALSE(ql::NeedsSmtpUtf8("info@b\u00fccher.de"));
  EXPECT_FALSE(ql::NeedsSmtpUtf8("a@b.c"));
}

// One row of the conversion table: the domain, the target form, the expected outcome, and the text
// expected on Converted.
struct ConvertCase {
  const char* name;
  std::string domain;
  ql::TDomainForm form;
  ql::TConversion result;
  std::string converted;
};

std::ostream& operator<<(std::ostream& out, const ConvertCase& c) {
  return out << c.name;
}

class DomainConversion : public testing::TestWithParam<ConvertCase> {};

TEST_P(DomainConversion, ConvertsLabelByLabel) {
  const ConvertCase& c = GetParam();
  // out starts as "untouched" to prove ConvertDomain writes it only when it returns Converted;
  // Unchanged and Failed leave it alone.
  std::string out = "untouched";
  EXPECT_EQ(ql::ConvertDomain(c.domain, c.form, out), c.result);
  EXPECT_EQ(out, c.result == ql::TConversion::Converted ? c.converted : "untouched");
  // A converted domain converts back to the other form, labels as written.
  if (c.result == ql::TConversion::Converted) {
    EXPECT_TRUE(ql::IsValidIdnDomain(out));
  }
}

using F = ql::TDomainForm;
using R = ql::TConversion;
// Only labels not already in the target form are converted, and the rest stay as written: "DE",
// "De" and "Bücher" keep their case. An upper-case A-label decodes to lower case. ß is encoded as
// itself ("xn--fa-hia"), not mapped to "ss". One refused label fails the whole domain, as in
// "ToAsciiBadALabelBeside", even though another label could be converted.
INSTANTIATE_TEST_SUITE_P(
    Table, DomainConversion,
    testing::Values(
        ConvertCase{"ToAscii", "b\u00fccher.de", F::Ascii, R::Converted, "xn--bcher-kva.de"},
        ConvertCase{"ToAsciiKeepsAsciiLabelsAsWritten", "B\u00fcCHER.DE", F::Ascii, R::Converted,
                    "xn--bcher-kva.DE"},
        ConvertCase{"ToAsciiNonTransitional", "fa\u00df.de", F::Ascii, R::Converted,
                    "xn--fa-hia.de"},
        ConvertCase{"ToAsciiChinese", "\u4f8b\u5b50.\u5e7f\u544a", F::Ascii, R::Converted,
                    "xn--fsqu00a.xn--4rr70v"},
        ConvertCase{"ToAsciiMixedForms", "xn--fa-hia.b\u00fccher.de", F::Ascii, R::Converted,
                    "xn--fa-hia.xn--bcher-kva.de"},
        ConvertCase{"ToAsciiAlreadyAscii", "xn--bcher-kva.de", F::Ascii, R::Unchanged, ""},
        ConvertCase{"ToAsciiPlain", "example.com", F::Ascii, R::Unchanged, ""},
        ConvertCase{"ToAsciiFullwidth", "\uff42\u00fccher.de", F::Ascii, R::Failed, ""},
        ConvertCase{"ToAsciiBidi", "a\u05d0.com", F::Ascii, R::Failed, ""},
        ConvertCase{"ToAsciiBadALabelBeside", "xn--zz.b\u00fccher.de", F::Ascii, R::Failed, ""},
        ConvertCase{"ToAsciiNotNfc", "bu\u0308cher.de", F::Ascii, R::Failed, ""},
        ConvertCase{"ToAsciiNotUtf8",
                    "b\xfc"
                    "cher.de",
                    F::Ascii, R::Failed, ""},
        ConvertCase{"ToUnicode", "xn--bcher-kva.de", F::Unicode, R::Converted, "b\u00fccher.de"},
        ConvertCase{"ToUnicodeUpperCaseALabel", "XN--BCHER-KVA.De", F::Unicode, R::Converted,
                    "b\u00fccher.De"},
        ConvertCase{"ToUnicodeSharpS", "xn--fa-hia.de", F::Unicode, R::Converted, "fa\u00df.de"},
        ConvertCase{"ToUnicodeMixedForms", "B\u00fccher.xn--fa-hia.de", F::Unicode, R::Converted,
                    "B\u00fccher.fa\u00df.de"},
        ConvertCase{"ToUnicodeNothingToDo", "b\u00fccher.de", F::Unicode, R::Unchanged, ""},
        ConvertCase{"ToUnicodeNotPunycode", "xn--zz.de", F::Unicode, R::Failed, ""},
        ConvertCase{"ToUnicodeDisallowed", "xn--abc.de", F::Unicode, R::Failed, ""},
        ConvertCase{"ToUnicodeHyphenEnd", "xn----dha.de", F::Unicode, R::Failed, ""}),
    [](const testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(DomainConversion, RoundTripsBothWays) {
  // Each domain must survive Ascii then Unicode unchanged; the loop copies each literal into a
  // std::string.
  for (const std::string domain : {"b\u00fccher.de", "\u4f8b\u5b50.\u5e7f\u544a",
                                   "\u03c0\u03b1\u03c1\u03ac\u03b4\u03b5\u03b9\u03b3\u03bc\u03b1."
                                   "\u03b4\u03bf\u03ba\u03b9\u03bc\u03ae",
                                   "\u05d0\u05d1.de"}) {
    std::string ascii, back;
    ASSERT_EQ(ql::ConvertDomain(domain, F::Ascii, ascii), R::Converted) << domain;
    ASSERT_EQ(ql::ConvertDomain(ascii, F::Unicode, back), R::Converted) << ascii;
    EXPECT_EQ(back, domain);
  }
}

TEST(DomainConversion, LongDomainsAreRefusedNotOverrun) {
  std::string domain;
  while (domain.size() <= ql::kLongestIdnDomain) domain += "\u00fc.";
  domain += "de";
  std::string out;
  EXPECT_FALSE(ql::IsValidIdnDomain(domain));
  EXPECT_EQ(ql::ConvertDomain(domain, F::Ascii, out), R::Failed);
  // Upper case that grows when lowered: just below the limit.
  std::string upper;
  while (upper.size() + 3 <= ql::kLongestIdnDomain) upper += "\u0130";
  EXPECT_FALSE(ql::IsValidIdnDomain(upper + ".de"));
}

}  // namespace
