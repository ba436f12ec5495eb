// Importing addresses from CSV files and free text.
//
// A file is read in three steps:
//  1. Text: a UTF-8 byte-order mark is dropped; a UTF-16 one (either byte
//     order) makes the file UTF-16, which is converted to UTF-8. Otherwise the
//     file is UTF-8 when all of it is valid UTF-8 (plain ASCII is), else it is
//     taken as Latin-1 (ISO 8859-1) and converted to UTF-8, so an imported
//     address holds the same characters whatever the file's encoding and the
//     window shows them as the file did. A file without a byte-order mark
//     whose first bytes have a 0 in every other byte (and nowhere else) is
//     UTF-16 of that byte order. Other NUL bytes stay, and they separate:
//     a NUL ends a token and ends a line of a column value (below), so text
//     on either side of it never becomes one address.
//  2. Records: CSV as RFC 4180 writes it (fields in double quotes may hold
//     the delimiter, line breaks and doubled double quotes; CR LF, CR and LF
//     end a record), read by libcsv, which also accepts the usual deviations
//     (blanks around unquoted fields are dropped, a stray quote inside an
//     unquoted field is kept). The delimiter is a comma, a semicolon or a tab,
//     whichever splits the first records into the most consistent number of
//     fields (ties: more fields, then comma, semicolon, tab).
//  3. Addresses, in the order met:
//     - with a column (by name, by index, or found by its header): the value
//       of that column in every record after the header, blanks and line
//       breaks trimmed at both ends; a value holding line breaks gives one
//       address per line; empty values give nothing. A header names an
//       e-mail column when, with ASCII letter case ignored and blanks and low
//       lines removed, it is "email", "e-mail", "emailaddress" or
//       "e-mailaddress"; the leftmost such header wins.
//     - otherwise (free text, or CSV without such a header): every token of
//       every field that contains an "@". Tokens are separated by blanks,
//       control characters and the characters < > ( ) [ ] { } , ; : and
//       the double quote, so "Ann <ann@x.org>", "mailto:ann@x.org" and
//       "(ann@x.org)" all give ann@x.org; full stops, question and
//       exclamation marks at the end of a token and apostrophes around it
//       are dropped ("Write to ann@x.org." gives ann@x.org).
// Addresses are not checked here: Clean List drops the malformed ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qlAddressList.h"
#include "qlErrors.h"
#include "qlProgress.h"
#include "qlReadFile.h"

namespace ql {

// A file's text encoding; kAuto asks for detection.
enum class TTextEncoding { kAuto, kUtf8, kLatin1, kUtf16LE, kUtf16BE };

// "UTF-8", "Latin-1", "UTF-16LE", "UTF-16BE" ("auto" for kAuto).
const char* EncodingName(TTextEncoding encoding);

// An import that cannot be done as asked (a named column that is missing).
class EImportError final : public EEngineError {
 public:
  using EEngineError::EEngineError;
};

struct TImportOptions {
  // The column whose header matches this name (ASCII letter case, blanks and
  // low lines ignored); the first record is the header. "" = not chosen.
  // Wins over columnIndex when both are given.
  std::string columnName;
  // The column by position (0-based), as chosen in a preview; -1 = not
  // chosen. The first record is skipped as a header when firstRowIsHeader.
  int columnIndex = -1;
  bool firstRowIsHeader = true;
  // Every "@" token of every field, the first record included, whatever the
  // headers say (free text whose first line happens to read "Email"); wins
  // over columnName and columnIndex.
  bool everyToken = false;
  // ',', ';' or '\t'; 0 detects it.
  char delimiter = 0;
  // kAuto detects it (step 1 above); a forced encoding still honours a BOM.
  TTextEncoding encoding = TTextEncoding::kAuto;
};

// What a preview shows: the first records of a file, as the import reads them.
struct TImportPreview {
  TTextEncoding encoding = TTextEncoding::kUtf8;
  char delimiter = ',';
  // The first record (the header when the file has one), then the next ones;
  // every text is UTF-8.
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // The column whose header names an e-mail column, or -1.
  int emailColumn = -1;
};

// How one file was read.
struct TImportReport {
  TTextEncoding encoding = TTextEncoding::kUtf8;
  char delimiter = ',';
  // The column taken (-1: every "@" token of every field) and its header.
  int column = -1;
  std::string columnHeader;
  size_t records = 0;  // records read, the header included
  size_t addresses = 0;
};

// The header and up to maxRows further records of the file, from its first
// MiB at most, opened through env. Fails as reading files does (qlReadFile.h).
TImportPreview PreviewImportFile(const std::string& path, size_t maxRows = 20,
                                 const TImportOptions& options = {},
                                 const TFileEnv& env = TFileEnv::Default());
TImportPreview PreviewImport(std::string_view bytes, size_t maxRows = 20,
                             const TImportOptions& options = {});

// Appends the addresses found in bytes to out. sourceName names the input in
// messages ("No column "%s" in %s" when options.columnName matches no header).
// With a progress, the records are read a MiB at a time, the share read so
// far told as the part's progress (SetPartProgress) and a cancel asked for
// between them ending the reading (ECancelled, out as it was).
TImportReport ExtractAddresses(std::string_view bytes, const TImportOptions& options,
                               std::vector<std::string>& out, const std::string& sourceName = "",
                               TProgress* progress = nullptr);
// The same for a file opened through env, read once whatever it is (a FIFO
// too); failures as reading files has them (qlReadFile.h).
TImportReport ExtractAddressesFromFile(const std::string& path, const TImportOptions& options,
                                       std::vector<std::string>& out,
                                       const TFileEnv& env = TFileEnv::Default(),
                                       TProgress* progress = nullptr);

// Appends the addresses of every file, file after file, to target as opening
// list files does (one bracket per file; a failing file stops the import with
// the earlier files already added). Returns one report per file read. With a
// progress, each file is a part (the caller shows the bar for paths.size()
// parts), and a cancel stops the import between and inside files
// (ECancelled; the files before stay added).
std::vector<TImportReport> ImportAddressFiles(const std::vector<std::string>& paths,
                                              const TImportOptions& options, TAddressList& target,
                                              const TFileEnv& env = TFileEnv::Default(),
                                              TProgress* progress = nullptr);

// True when the header names an e-mail column (see above).
bool IsEmailHeader(std::string_view header);
// The header with ASCII letters folded to lower case and blanks, tabs and low
// lines removed: the form in which headers and column names are compared.
std::string NormalizedHeader(std::string_view header);

}  // namespace ql
