// Importing addresses: CSV records (quoting, line breaks, delimiters), header
// detection, text encodings, free text tokens, previews and files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qlAddressImport.h"
#include "qlAddressList.h"
#include "qlErrors.h"

namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;
using ql::TTextEncoding;

// One parameterised import case: the input bytes, the addresses it must append, and what the
// report must say. column -1 means no column was chosen and addresses came from tokens; columnName
// and columnIndex choose a column explicitly.
struct ExtractCase {
  std::string name;
  std::string bytes;
  V expected;
  int column = -1;  // the column the import should take
  char delimiter = ',';
  TTextEncoding encoding = TTextEncoding::kUtf8;
  std::string columnName = "";  // --column
  int columnIndex = -1;
  bool firstRowIsHeader = true;
};

// Latin-1 text as UTF-16 with a byte-order mark.
std::string Utf16(const std::string& latin1, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : latin1) {
    const char units[2] = {static_cast<char>(c), '\0'};
    out += bigEndian ? units[1] : units[0];
    out += bigEndian ? units[0] : units[1];
  }
  return out;
}

// Lets gtest print the case name instead of the struct's bytes when a case fails.
void PrintTo(const ExtractCase& c, std::ostream* os) {
  *os << c.name;
}

class Extract : public testing::TestWithParam<ExtractCase> {};

// Each parameter from the two suites below runs through this check.
TEST_P(Extract, FindsTheAddresses) {
  const ExtractCase& c = GetParam();
  ql::TImportOptions options;
  options.columnName = c.columnName;
  options.columnIndex = c.columnIndex;
  options.firstRowIsHeader = c.firstRowIsHeader;
  // The list starts with "kept" so the test proves ExtractAddresses appends rather than replaces,
  // while report.addresses counts only what was added.
  V out = {"kept"};
  const ql::TImportReport report = ql::ExtractAddresses(c.bytes, options, out, "input");
  V expected = {"kept"};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(report.addresses, c.expected.size());
  EXPECT_EQ(report.column, c.column);
  EXPECT_EQ(report.delimiter, c.delimiter);
  EXPECT_EQ(report.encoding, c.encoding);
}

// Worked cases: "Name,Email" picks column 1; a semicolon file whose first row names no email
// column gives column -1 and takes tokens; the NUL cases pass an explicit length (22, 20) so the
// std::string keeps the embedded zero byte; substr(2) strips the byte-order mark from Utf16 to
// make the "without BOM" inputs; "HOME EMAIL" matches "Home_Email", so names compare without
// regard to case, blank or underscore.
INSTANTIATE_TEST_SUITE_P(
    Csv, Extract,
    testing::Values(
        ExtractCase{"HeaderPicksTheColumn",
                    "Name,Email\r\nAnn,ann@x.org\r\nBob,bob@y.com\r\n",
                    {"ann@x.org", "bob@y.com"},
                    1},
        ExtractCase{"QuotedFieldsWithDelimitersAndQuotes",
                    "\"Name\",\"Email\",\"Note\"\r\n"
                    "\"Lee, Ann\",\"ann@x.org\",\"says \"\"hi\"\", a@b.c\"\r\n",
                    {"ann@x.org"},
                    1},
        ExtractCase{"LineBreakInAnotherField",
                    "Email,Note\r\nann@x.org,\"one\r\ntwo, three\"\r\nbob@y.com,\"x\ny\"\r\n",
                    {"ann@x.org", "bob@y.com"},
                    0},
        ExtractCase{"LineBreakInTheColumnGivesOneAddressPerLine",
                    "email\n\" ann@x.org \r\n\r\nbob@y.com\"\ncarl@z.net\n",
                    {"ann@x.org", "bob@y.com", "carl@z.net"},
                    0},
        ExtractCase{"ValuesAreTrimmedAndEmptyOnesSkipped",
                    "Email,Name\n  ann@x.org  ,A\n,B\n\"  \",C\n\" bob@y.com\t\",D\n",
                    {"ann@x.org", "bob@y.com"},
                    0},
        ExtractCase{
            "ShortRowsGiveNothing", "Name,Email\nAnn\nBob,bob@y.com\n\n\n", {"bob@y.com"}, 1},
        ExtractCase{"LeftmostEmailHeaderWins", "Email,E-mail\na@x.y,b@x.y\n", {"a@x.y"}, 0},
        ExtractCase{"HeaderRowOnly", "email\r\n", {}, 0}, ExtractCase{"EmptyInput", "", {}},
        ExtractCase{
            "CrOnlyLineEndsAndNoFinalLineEnd", "email\ra@b.c\rd@e.f", {"a@b.c", "d@e.f"}, 0},
        ExtractCase{"UnclosedQuoteRunsToTheEnd", "email\n\"a@b.c\nd@e.f", {"a@b.c", "d@e.f"}, 0},
        ExtractCase{"SemicolonWithCommasInUnquotedFields",
                    "Name;Email;Amount\nLee, Ann;ann@x.org;1,5\nBob;bob@y.com;2,25\n",
                    {"ann@x.org", "bob@y.com"},
                    1,
                    ';'},
        ExtractCase{"SemicolonWithQuotedCommas",
                    "\"a,b\";\"c@d.e,f\"\n\"g,h\";\"i@j.k\"\n",
                    {"c@d.e", "i@j.k"},
                    -1,
                    ';'},
        ExtractCase{"TabKeepsEmptyFieldsAndInnerBlanks",
                    "Name\tEmail Address\tCity\n Ann Lee \t ann@x.org \tOslo\n\t\tBergen\n"
                    "Bob\tbob@y.com\t\n",
                    {"ann@x.org", "bob@y.com"},
                    1,
                    '\t'},
        ExtractCase{"Utf8ByteOrderMarkIsDropped",
                    "\xEF\xBB\xBF"
                    "Email\na@b.c\n",
                    {"a@b.c"},
                    0},
        ExtractCase{
            "Utf8StaysAsItIs", "Name,Email\nM\xC3\xBCller,m\xC3\xBC@x.de\n", {"m\xC3\xBC@x.de"}, 1},
        ExtractCase{"Latin1BecomesUtf8",
                    "Name;Email\nM\xFCller;m\xFCller@x.de\n",
                    {"m\xC3\xBCller@x.de"},
                    1,
                    ';',
                    TTextEncoding::kLatin1},
        ExtractCase{"Utf16LittleEndianWithBom",
                    Utf16("Email\na@b.c\n\xFC@x", false),
                    {"a@b.c", "\xC3\xBC@x"},
                    0,
                    ',',
                    TTextEncoding::kUtf16LE},
        ExtractCase{"Utf16BigEndianWithBom",
                    Utf16("Email\r\na@b.c", true),
                    {"a@b.c"},
                    0,
                    ',',
                    TTextEncoding::kUtf16BE},
        // A NUL byte separates what is on either side of it, as a line break
        // does; UTF-16 without a byte-order mark is known by its zeros.
        ExtractCase{"NulBytesSeparateColumnValues",
                    std::string("email\nc@d.com\0e@f.com\n", 22),
                    {"c@d.com", "e@f.com"},
                    0},
        ExtractCase{"NulBytesSeparateTokens",
                    std::string("see c@d.com\0e@f.com\n", 20),
                    {"c@d.com", "e@f.com"}},
        ExtractCase{"Utf16LittleEndianWithoutBom",
                    Utf16("Email\na@b.c\n", false).substr(2),
                    {"a@b.c"},
                    0,
                    ',',
                    TTextEncoding::kUtf16LE},
        ExtractCase{"Utf16BigEndianWithoutBom",
                    Utf16("Email\na@b.c\n", true).substr(2),
                    {"a@b.c"},
                    0,
                    ',',
                    TTextEncoding::kUtf16BE},
        ExtractCase{"NoHeaderTakesEveryTokenWithAnAt",
                    "ann@x.org,Ann\nBob,\"Bob <bob@y.com>, bob2@y.com\"\nno address here\n",
                    {"ann@x.org", "bob@y.com", "bob2@y.com"}},
        ExtractCase{"HeaderWithoutAnEmailColumnTakesTokens",
                    "Name,Contact\nAnn,ann@x.org\n",
                    {"ann@x.org"}},
        ExtractCase{"ColumnByName",
                    "Work Email,Home_Email\na@x.y,b@x.y\n,c@x.y\n",
                    {"b@x.y", "c@x.y"},
                    1,
                    ',',
                    TTextEncoding::kUtf8,
                    "HOME EMAIL"},
        ExtractCase{"ColumnByNameBeatsTheEmailHeader",
                    "Email,Backup\na@x.y,b@x.y\n",
                    {"b@x.y"},
                    1,
                    ',',
                    TTextEncoding::kUtf8,
                    "backup"},
        ExtractCase{"ColumnByIndexWithHeader",
                    "A,B\na@x.y,b@x.y\n",
                    {"b@x.y"},
                    1,
                    ',',
                    TTextEncoding::kUtf8,
                    "",
                    1,
                    true},
        ExtractCase{"ColumnByIndexWithoutHeader",
                    "a@x.y,b@x.y\nc@x.y,d@x.y\n",
                    {"b@x.y", "d@x.y"},
                    1,
                    ',',
                    TTextEncoding::kUtf8,
                    "",
                    1,
                    false}));

INSTANTIATE_TEST_SUITE_P(
    FreeText, Extract,
    testing::Values(
        ExtractCase{"AngleBracketsMailtoAndParentheses",
                    "Hello Ann <ann@x.org>; write to mailto:bob@y.com (or [carl@z.net])\n",
                    {"ann@x.org", "bob@y.com", "carl@z.net"},
                    -1,
                    ';'},
        ExtractCase{"SentenceEndsAndQuotes",
                    "Mail ann@x.org. Or bob@y.com! Or 'carl@z.net'? o'neil@w.ie\n",
                    {"ann@x.org", "bob@y.com", "carl@z.net", "o'neil@w.ie"}},
        ExtractCase{"EveryTokenWithAnAtIsTaken",
                    "meet @ noon, @handle, a@b@c, x@\ty@\n",
                    {"@", "@handle", "a@b@c", "x@", "y@"}},
        ExtractCase{
            "OneAddressPerLine", "a@b.c\r\nd@e.f\r\n\r\nA@B.C\r\n", {"a@b.c", "d@e.f", "A@B.C"}}));

TEST(Extract, HeaderNames) {
  // Accepted headers ignore case and surrounding blanks and allow a hyphen, underscore, space or
  // tab in "email address"; a bare "mail", a plural, a number or a qualifier such as "Work" is
  // rejected.
  for (const char* name : {"email", "EMAIL", "E-Mail", "e-mail", "Email Address", " email address ",
                           "E-mail Address", "email_address", "Email\tAddress"})
    EXPECT_TRUE(ql::IsEmailHeader(name)) << name;
  for (const char* name : {"", "mail", "emails", "e mail?", "Email 1", "Work Email", "E.mail"})
    EXPECT_FALSE(ql::IsEmailHeader(name)) << name;
}

TEST(Extract, ANamedColumnThatIsMissingFails) {
  ql::TImportOptions options;
  options.columnName = "Mail";
  // Both a file with other headers and an empty input must fail with the column name and the
  // source label given as the fourth argument, leaving the output empty.
  for (const std::string bytes : {"Name,Email\na,b@c.d\n", ""}) {
    V out;
    try {
      ql::ExtractAddresses(bytes, options, out, "list.csv");
      FAIL() << "no error for [" << bytes << "]";
    } catch (const ql::EImportError& e) {
      EXPECT_STREQ(e.what(), "No column \"Mail\" in list.csv");
    }
    EXPECT_TRUE(out.empty());
  }
}

TEST(Extract, EveryTokenWhateverTheHeader) {
  ql::TImportOptions options;
  options.everyToken = true;
  options.columnName = "Email";  // ignored
  options.columnIndex = 0;       // ignored
  V out;
  // everyToken overrides columnName and columnIndex, so the Note field's address is taken too.
  // records is 3 because the header row counts as a record.
  const auto report = ql::ExtractAddresses(
      "Email,Note\nann@x.org,\"ask bob@y.org, not me\"\n,c@z.org\n", options, out);
  EXPECT_EQ(out, (V{"ann@x.org", "bob@y.org", "c@z.org"}));
  EXPECT_EQ(report.column, -1);
  EXPECT_EQ(report.records, 3u);
}

TEST(Extract, ForcedEncodingAndDelimiter) {
  ql::TImportOptions options;
  options.encoding = TTextEncoding::kLatin1;
  options.delimiter = ';';
  V out;
  // Valid UTF-8, read as Latin-1 on request; the comma does not split.
  const auto report = ql::ExtractAddresses("Email;x\n\xC3\xBC@a,b;y\n", options, out);
  EXPECT_EQ(out, (V{"\xC3\x83\xC2\xBC@a,b"}));
  EXPECT_EQ(report.encoding, TTextEncoding::kLatin1);
  EXPECT_EQ(report.delimiter, ';');
}

TEST(Extract, InvalidUtf8IsLatin1) {
  // Overlong forms, surrogates and a cut sequence are not UTF-8.
  for (const std::string bad : {"\xC0\xAF@x", "\xED\xA0\x80@x", "\xF5\x80\x80\x80@x", "a@x\xC3"}) {
    V out;
    const auto report = ql::ExtractAddresses("email\n" + bad + "\n", {}, out);
    EXPECT_EQ(report.encoding, TTextEncoding::kLatin1) << bad;
  }
  V out;
  EXPECT_EQ(ql::ExtractAddresses("\xF0\x9F\x98\x80@x\n", {}, out).encoding, TTextEncoding::kUtf8);
}

TEST(Extract, ManyRecordsAcrossParserBuffers) {
  std::string bytes = "id;note;e-mail\n";
  V expected;
  // Each record carries a quoted note with a line break and 0 to 299 x's, so records have varied
  // lengths and span lines. records is 20001: the 20000 rows plus the header.
  for (int i = 0; i < 20000; ++i) {
    const std::string a = "user" + std::to_string(i) + "@example.com";
    bytes += std::to_string(i) + ";\"" + std::string(static_cast<size_t>(i % 300), 'x') + "\n;\";" +
             a + "\n";
    expected.push_back(a);
  }
  V out;
  const auto report = ql::ExtractAddresses(bytes, {}, out);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(report.records, 20001u);
  EXPECT_EQ(report.delimiter, ';');
}

TEST(Preview, ShowsTheHeaderAndTheFirstRows) {
  const std::string bytes =
      "First,Last,E-Mail\r\nAnn,\"Lee\r\nJr.\",ann@x.org\r\nBob,Smith,bob@y.com\r\n"
      "Carl,Berg,carl@z.net\r\n";
  // The second argument caps the rows: three data rows exist, two come back. The quoted field
  // keeps its CR LF, and "E-Mail" makes column 2 the email column.
  const ql::TImportPreview p = ql::PreviewImport(bytes, 2);
  EXPECT_EQ(p.header, (V{"First", "Last", "E-Mail"}));
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0], (V{"Ann", "Lee\r\nJr.", "ann@x.org"}));
  EXPECT_EQ(p.rows[1], (V{"Bob", "Smith", "bob@y.com"}));
  EXPECT_EQ(p.emailColumn, 2);
  EXPECT_EQ(p.delimiter, ',');
  EXPECT_EQ(p.encoding, TTextEncoding::kUtf8);

  // No email header here, so the first row is reported as the header and emailColumn is -1. The
  // last byte E9 is invalid UTF-8, so the whole text is Latin-1 and that row becomes C3 A9.
  const ql::TImportPreview none = ql::PreviewImport("a@b.c\td\ne@f.g\th\n\xE9", 5);
  EXPECT_EQ(none.header, (V{"a@b.c", "d"}));
  EXPECT_EQ(none.rows.size(), 2u);
  EXPECT_EQ(none.emailColumn, -1);
  EXPECT_EQ(none.delimiter, '\t');
  EXPECT_EQ(none.encoding, TTextEncoding::kLatin1);
  EXPECT_EQ(none.rows[1], (V{"\xC3\xA9"}));
}

TEST(Preview, ReadsOnlyTheStartOfALargeFileAndDropsACutRecord) {
  // Three records of 600 KiB: the second one is cut by the first MiB.
  std::string bytes = "email,blob\n";
  // Each record is 614400 z's plus 10 more bytes, so header and first record end at 614421 and the
  // second record runs to 1228831, past 1048576; only the first, whole record is returned.
  for (int i = 0; i < 3; ++i)
    bytes += "a" + std::to_string(i) + "@x.y," + std::string(600 << 10, 'z') + "\xC3\xA9\n";
  const ql::TImportPreview p = ql::PreviewImport(bytes, 10);
  EXPECT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.encoding, TTextEncoding::kUtf8);
}

// Each test gets its own directory from mkdtemp, removed with its contents in TearDown.
class ImportFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ql-import-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string p = (dir_ / name).string();
    // Written in binary mode so the bytes reach the file unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(ImportFiles, AppendFileAfterFileWithOneNotificationEach) {
  const std::string one = File("one.csv", "Email,Name\nb@x.y,B\nA@x.y,A\n");
  const std::string two = File("two.txt", "see a@x.y and c@x.y\n");
  ql::TAddressList list;
  list.Add("first");
  int notified = 0;
  list.SetOnChange([&] { ++notified; });
  const auto reports = ql::ImportAddressFiles({one, two}, {}, list);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].column, 0);
  EXPECT_EQ(reports[1].column, -1);
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Get(1), "b@x.y");
  EXPECT_EQ(list.Get(2), "A@x.y");
  EXPECT_EQ(list.Get(3), "a@x.y");
  EXPECT_EQ(list.Get(4), "c@x.y");
  EXPECT_EQ(notified, 2);
}

TEST_F(ImportFiles, AMissingFileStopsTheImportAfterTheEarlierFiles) {
  const std::string one = File("one.csv", "email\na@x.y\n");
  const std::string missing = (dir_ / "missing.csv").string();
  ql::TAddressList list;
  try {
    // The first file is imported before the missing one throws, and the third is never read, so
    // the list holds one address.
    ql::ImportAddressFiles({one, missing, one}, {}, list);
    FAIL();
  } catch (const ql::EFileOpenError& e) {
    EXPECT_EQ(e.what(), "Cannot open file " + missing);
  }
  EXPECT_EQ(list.Count(), 1);
  // A directory cannot be opened as a file either.
  EXPECT_THROW(ql::PreviewImportFile(dir_.string()), ql::EFileOpenError);
}

TEST_F(ImportFiles, PreviewOfAFile) {
  // Byte FC makes the file Latin-1; the preview returns it as UTF-8 C3 BC.
  const std::string path = File("p.csv", "Name;Email Address\nM\xFCller;m@x.de\n");
  const ql::TImportPreview p = ql::PreviewImportFile(path);
  EXPECT_EQ(p.header, (V{"Name", "Email Address"}));
  EXPECT_EQ(p.rows, (std::vector<V>{{"M\xC3\xBCller", "m@x.de"}}));
  EXPECT_EQ(p.emailColumn, 1);
  EXPECT_EQ(p.encoding, TTextEncoding::kLatin1);
}

}  // namespace
