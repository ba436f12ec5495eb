// Importing addresses from CSV files and free text: text decoding, delimiter
// detection, the CSV records (libcsv) and the two ways of taking addresses.
#include "qlAddressImport.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

namespace ql {
namespace {

// A preview decodes and parses at most 1 MiB from the start of a file.
constexpr size_t kPreviewBytes = size_t{1} << 20;
// Delimiter detection looks at no more than 64 KiB and 50 records.
constexpr size_t kSniffBytes = size_t{64} << 10;
constexpr size_t kSniffRecords = 50;

// --- Text -------------------------------------------------------------------

// True when s is valid UTF-8. With cutTail, an incomplete sequence at the
// very end (text cut short) is accepted.
bool IsValidUtf8(std::string_view s, bool cutTail) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* const end = p + s.size();
  while (p < end) {
    // Fast path: eight bytes with no high bit set are all ASCII and are skipped together. memcpy
    // avoids an unaligned load.
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more;
    // lo and hi limit only the first continuation byte; later ones are always 0x80 to 0xBF.
    unsigned lo = 0x80, hi = 0xBF;
    // 0xC0, 0xC1 and 0xF5 to 0xFF never start a valid sequence, and neither does a lone
    // continuation byte, so all of them fail below.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      // 0xE0 needs a second byte of at least 0xA0, which keeps out overlong three-byte forms.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      // 0xF0 needs at least 0x90 (no overlong form), and 0xF4 at most 0x8F, which keeps the code
      // point at or below U+10FFFF.
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      // A sequence running past the end is accepted only with cutTail, for example the first two
      // bytes of a three-byte letter at the end of a 1 MiB preview.
      if (p + k >= end) return cutTail;
      const unsigned b = p[k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    p += more + 1;
  }
  return true;
}

// Writes cp as 1 to 4 UTF-8 bytes. Utf16ToUtf8, the caller here, passes only values up to 0x10FFFF
// with surrogates already replaced.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Each byte is taken as the code point of the same value. Bytes below 0x80 are copied; the others
// become two bytes, e.g. 0xE9 becomes 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD, an odd last byte is
// dropped.
std::string Utf16ToUtf8(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size() / 2 + s.size() / 8);
  // Reads the 16-bit unit starting at byte i in the chosen byte order.
  const auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(s[i]);
    const auto b = static_cast<unsigned char>(s[i + 1]);
    return bigEndian ? (uint32_t{a} << 8 | b) : (uint32_t{b} << 8 | a);
  };
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    uint32_t u = unit(i);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, and i skips the second unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
      const uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // Any surrogate still unpaired here becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

// The text of a file as UTF-8: a view of the input when it needs no change,
// else of the converted copy.
struct TText {
  std::string storage;
  // text views either the caller's bytes or storage, and stays valid only as long as that owner
  // does.
  std::string_view text;
  // The encoding actually used, reported in previews and import reports.
  TTextEncoding encoding = TTextEncoding::kUtf8;
};

// UTF-16 of the ASCII range without a byte-order mark: in the first bytes,
// every other byte is 0 and no other is. kAuto when the bytes do not look so.
TTextEncoding Utf16WithoutMark(std::string_view bytes) {
  // Looks at up to 4096 bytes, rounded down to an even count so units stay whole.
  const size_t n = std::min<size_t>(bytes.size(), 4096) & ~size_t{1};
  // Fewer than two units decide nothing.
  if (n < 4) return TTextEncoding::kAuto;
  bool evenZero = true, oddZero = true, evenSet = true, oddSet = true;
  for (size_t i = 0; i < n; i += 2) {
    const bool even = bytes[i] == '\0', odd = bytes[i + 1] == '\0';
    evenZero = evenZero && even;
    oddZero = oddZero && odd;
    evenSet = evenSet && !even;
    oddSet = oddSet && !odd;
  }
  // For example "A\0B\0" has a zero at every odd position and none at even ones, so it is read as
  // little-endian.
  if (oddZero && evenSet) return TTextEncoding::kUtf16LE;
  if (evenZero && oddSet) return TTextEncoding::kUtf16BE;
  return TTextEncoding::kAuto;
}

void Decode(std::string_view bytes, TTextEncoding wanted, bool cutTail, TText& out) {
  // A byte-order mark overrides the wanted encoding and is removed before decoding.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    wanted = TTextEncoding::kUtf8;
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    bytes.remove_prefix(2);
    wanted = TTextEncoding::kUtf16LE;
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    bytes.remove_prefix(2);
    wanted = TTextEncoding::kUtf16BE;
  }
  if (wanted == TTextEncoding::kUtf16LE || wanted == TTextEncoding::kUtf16BE) {
    out.storage = Utf16ToUtf8(bytes, wanted == TTextEncoding::kUtf16BE);
    out.text = out.storage;
    out.encoding = wanted;
    return;
  }
  // Zero bytes are the only hint for UTF-16 without a mark. Input without any keeps an 8-bit
  // reading.
  if (wanted == TTextEncoding::kAuto && std::memchr(bytes.data(), '\0', bytes.size()) != nullptr)
    wanted = Utf16WithoutMark(bytes);
  if (wanted == TTextEncoding::kUtf16LE || wanted == TTextEncoding::kUtf16BE) {
    out.storage = Utf16ToUtf8(bytes, wanted == TTextEncoding::kUtf16BE);
    out.text = out.storage;
    out.encoding = wanted;
    return;
  }
  // In auto mode, input that is not valid UTF-8 is read as Latin-1, which accepts any byte.
  if (wanted == TTextEncoding::kAuto)
    wanted = IsValidUtf8(bytes, cutTail) ? TTextEncoding::kUtf8 : TTextEncoding::kLatin1;
  out.encoding = wanted;
  if (wanted == TTextEncoding::kLatin1) {
    out.storage = Latin1ToUtf8(bytes);
    out.text = out.storage;
  } else {
    // UTF-8 is used in place without a copy. An explicitly wanted kUtf8 is taken as it stands,
    // without validation.
    out.text = bytes;
  }
}

// --- Records ----------------------------------------------------------------

// The delimiter (',', ';' or '\t') that splits the first records of text into
// the most consistent number of fields.
char DetectDelimiter(std::string_view text) {
  constexpr std::array<char, 3> kCandidates = {',', ';', '\t'};
  std::vector<std::array<int, 3>> counts;
  std::array<int, 3> current{};
  bool inQuotes = false, any = false;
  const size_t limit = std::min(text.size(), kSniffBytes);
  // Counting stops at kSniffBytes or at kSniffRecords complete records, whichever comes first.
  for (size_t i = 0; i < limit && counts.size() < kSniffRecords; ++i) {
    const char c = text[i];
    // Quotes toggle, so delimiters and line ends inside quoted fields are not counted; a doubled
    // quote toggles twice.
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if (!inQuotes && (c == '\n' || c == '\r')) {
      if (any) counts.push_back(current);
      current = {};
      any = false;
    } else {
      any = true;
      if (!inQuotes) {
        // Adds 1 to the count of whichever candidate c is.
        for (size_t k = 0; k < kCandidates.size(); ++k) current[k] += c == kCandidates[k];
      }
    }
  }
  // The last record counts when it is complete, or when it is the only one.
  if (any && (counts.empty() || limit == text.size())) counts.push_back(current);
  char best = ',';
  size_t bestConsistent = 0;
  int bestFields = 0;
  for (size_t k = 0; k < kCandidates.size(); ++k) {
    // A candidate missing from the first record is never chosen. When none appears, the result
    // stays ','.
    if (counts.empty() || counts[0][k] == 0) continue;
    size_t consistent = 0;
    // Consistency is the number of records with the same count as the first. For example, if ';'
    // appears twice in each of 3 records and ',' once only in the first, ';' scores 3 and ',' 1,
    // so ';' wins.
    for (const auto& row : counts) consistent += row[k] == counts[0][k];
    // A tie goes to the candidate with more delimiters in the first record. On a full tie the
    // earlier candidate keeps its place.
    if (consistent > bestConsistent ||
        (consistent == bestConsistent && counts[0][k] > bestFields)) {
      best = kCandidates[k];
      bestConsistent = consistent;
      bestFields = counts[0][k];
    }
  }
  return best;
}

// Used as libcsv's space function for tab-separated files: only ' ' counts as a blank there.
int IsBlankOnly(unsigned char c) {
  return c == ' ';
}

// libcsv behind a small interface: Sink has Field(std::string_view) and Row().
// An exception of the sink does not cross libcsv's C frames: it is kept, the
// rest of the bytes fed is ignored, and it is thrown again on return.
class TCsvReader final {
 public:
  explicit TCsvReader(char delimiter) {
    // A failed init is reported as lack of memory.
    if (csv_init(&parser_, 0) != 0) throw std::bad_alloc();
    csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
    // A tab delimiter must not be trimmed away as a blank.
    if (delimiter == '\t') csv_set_space_func(&parser_, &IsBlankOnly);
    csv_set_blk_size(&parser_, 4096);
  }
  ~TCsvReader() { csv_free(&parser_); }
  TCsvReader(const TCsvReader&) = delete;
  TCsvReader& operator=(const TCsvReader&) = delete;

  template <typename Sink>
  void Feed(std::string_view bytes, Sink& sink) {
    // The sink and any caught exception travel to the callbacks through libcsv's context pointer.
    TCall<Sink> call{&sink, nullptr};
    const size_t done =
        csv_parse(&parser_, bytes.data(), bytes.size(), &OnField<Sink>, &OnRow<Sink>, &call);
    // A stored sink exception is rethrown before the count is checked, so it wins over a parse
    // error.
    if (call.error) std::rethrow_exception(call.error);
    // Fewer bytes parsed than given means libcsv stopped on an error.
    if (done != bytes.size()) Fail();
  }
  // Ends the last field and record.
  template <typename Sink>
  void Finish(Sink& sink) {
    TCall<Sink> call{&sink, nullptr};
    // csv_fini delivers a last field and record that had no line end after them.
    csv_fini(&parser_, &OnField<Sink>, &OnRow<Sink>, &call);
    if (call.error) std::rethrow_exception(call.error);
  }

 private:
  template <typename Sink>
  struct TCall {
    Sink* sink;
    std::exception_ptr error;
  };

  template <typename Sink>
  static void OnField(void* data, size_t len, void* context) {
    auto& call = *static_cast<TCall<Sink>*>(context);
    // After the first exception, further callbacks do nothing, so the rest of the input is
    // ignored.
    if (call.error) return;
    try {
      call.sink->Field(
          std::string_view(data != nullptr ? static_cast<const char*>(data) : "", len));
    } catch (...) {
      call.error = std::current_exception();
    }
  }
  template <typename Sink>
  static void OnRow(int, void* context) {
    auto& call = *static_cast<TCall<Sink>*>(context);
    if (call.error) return;
    try {
      call.sink->Row();
    } catch (...) {
      call.error = std::current_exception();
    }
  }
  void Fail() {
    const int error = csv_error(&parser_);
    // Lack of memory keeps its own exception type; any other libcsv error becomes an EImportError
    // with libcsv's text.
    if (error == CSV_ENOMEM) throw std::bad_alloc();
    throw EImportError(std::string("CSV error: ") + csv_strerror(error));
  }

  csv_parser parser_{};
};

// --- Addresses --------------------------------------------------------------

constexpr bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view v) {
  while (!v.empty() && IsTrimmed(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsTrimmed(v.back())) v.remove_suffix(1);
  return v;
}

struct TSeparatorTable {
  std::array<bool, 256> is{};
  constexpr TSeparatorTable() {
    // Space and all control bytes, DEL and the listed punctuation end a token. '@', '.', the
    // apostrophe and bytes from 0x80 up do not.
    for (int c = 0; c <= 0x20; ++c) is[c] = true;
    is[0x7F] = true;
    for (const char c : std::string_view("<>()[]{},;:\"")) is[static_cast<unsigned char>(c)] = true;
  }
};
constexpr TSeparatorTable kSeparators;

bool IsSeparator(char c) {
  return kSeparators.is[static_cast<unsigned char>(c)];
}

// Every token of field that contains an "@".
void AddTokens(std::string_view field, std::vector<std::string>& out) {
  // from is where the search resumes. Each token's end becomes the next start, so no '@' is found
  // twice.
  size_t from = 0;
  for (;;) {
    const size_t at = field.find('@', from);
    if (at == std::string_view::npos) return;
    size_t begin = at, end = at + 1;
    while (begin > from && !IsSeparator(field[begin - 1])) --begin;
    while (end < field.size() && !IsSeparator(field[end])) ++end;
    std::string_view token = field.substr(begin, end - begin);
    while (!token.empty() && token.front() == '\'') token.remove_prefix(1);
    // Trailing '.', '!', '?' and apostrophes are stripped, and leading apostrophes above.
    while (!token.empty() && std::string_view(".!?'").find(token.back()) != std::string_view::npos)
      token.remove_suffix(1);
    if (token.find('@') != std::string_view::npos) out.emplace_back(token);
    from = end;
  }
}

// The value of a column: trimmed, one address per line of it (a NUL byte
// ends a line too).
void AddColumnValue(std::string_view value, std::vector<std::string>& out) {
  // The explicit length 3 keeps the NUL byte in the set; a plain literal would end before it.
  constexpr std::string_view kLineEnds("\r\n\0", 3);
  while (!value.empty()) {
    size_t cut = value.find_first_of(kLineEnds);
    if (cut == std::string_view::npos) cut = value.size();
    // Each line is trimmed and blank lines add nothing: " a@x\r\n\r\nb@y " gives "a@x" and "b@y".
    const std::string_view line = Trim(value.substr(0, cut));
    if (!line.empty()) out.emplace_back(line);
    // min keeps the last line from removing past the end.
    value.remove_prefix(std::min(cut + 1, value.size()));
  }
}

// Headers are compared after NormalizedHeader, so "E-Mail Address" matches "e-mail_address"; -1
// when none matches.
int FindColumn(const std::vector<std::string>& header, std::string_view name) {
  const std::string wanted = NormalizedHeader(name);
  for (size_t i = 0; i < header.size(); ++i) {
    if (NormalizedHeader(header[i]) == wanted) return static_cast<int>(i);
  }
  return -1;
}

// The first header that looks like an email column wins; -1 when none does.
int FindEmailColumn(const std::vector<std::string>& header) {
  for (size_t i = 0; i < header.size(); ++i) {
    if (IsEmailHeader(header[i])) return static_cast<int>(i);
  }
  return -1;
}

// Takes the addresses out of the records. The first record is held until it
// ends, since it may be the header that decides the column.
class TExtractSink final {
 public:
  TExtractSink(const TImportOptions& options, const std::string& sourceName,
               std::vector<std::string>& out, TImportReport& report)
      : options_(options), sourceName_(sourceName), out_(out), report_(report) {
    // everyToken decides at once with no column, so every field of every record, the first
    // included, is scanned for tokens.
    if (options.everyToken) {
      decided_ = true;
    } else if (options.columnName.empty() && options.columnIndex >= 0) {
      column_ = options.columnIndex;
      decided_ = !options.firstRowIsHeader;
      report_.column = column_;
    }
  }

  void Field(std::string_view value) {
    if (!decided_) {
      // Until the decision, fields are held as the possible header.
      first_.emplace_back(value);
    } else if (column_ < 0) {
      // column_ < 0 means every field is scanned. memchr skips fields without an '@' cheaply.
      if (std::memchr(value.data(), '@', value.size()) != nullptr) AddTokens(value, out_);
    } else if (field_ == column_) {
      AddColumnValue(value, out_);
    }
    // field_ counts the fields of the current record from 0; Row resets it.
    ++field_;
  }

  void Row() {
    // records counts every record, the header included.
    ++report_.records;
    field_ = 0;
    // The end of the first record is when its fields are judged as a header.
    if (!decided_) DecideFromHeader();
  }

  // At the end of the input: a named column needs a header.
  void Finish() const {
    // If the input ended before any record ended, Row never ran, so a named column cannot be found
    // and the import fails.
    if (!decided_ && !options_.columnName.empty()) throw MissingColumn();
  }

 private:
  void DecideFromHeader() {
    decided_ = true;
    // A named column must be in the header, or the import fails.
    if (!options_.columnName.empty()) {
      column_ = FindColumn(first_, options_.columnName);
      if (column_ < 0) throw MissingColumn();
    } else if (options_.columnIndex < 0) {
      column_ = FindEmailColumn(first_);
    }
    report_.column = column_;
    // With a column, the first record is a header and gives no addresses.
    if (column_ >= 0) {
      if (static_cast<size_t>(column_) < first_.size()) report_.columnHeader = first_[column_];
      return;  // the header gives no addresses
    }
    // Without a column, the first record is data: its tokens are taken, and column_ stays -1, so
    // every later field is scanned too.
    for (const std::string& value : first_) {
      if (value.find('@') != std::string::npos) AddTokens(value, out_);
    }
  }

  EImportError MissingColumn() const {
    return EImportError("No column \"" + options_.columnName + "\" in " + sourceName_);
  }

  // All four are references, so the sink must not outlive the options, name, output and report it
  // was given.
  const TImportOptions& options_;
  const std::string& sourceName_;
  std::vector<std::string>& out_;
  TImportReport& report_;
  std::vector<std::string> first_;
  int column_ = -1;
  int field_ = 0;
  bool decided_ = false;
};

// Collects the first records for a preview.
class TPreviewSink final {
 public:
  explicit TPreviewSink(size_t maxRecords) : maxRecords_(maxRecords) {}
  void Field(std::string_view value) {
    // Fields past the limit are dropped, so memory stays bounded while libcsv keeps going.
    if (!Full()) current_.emplace_back(value);
  }
  void Row() {
    if (!Full()) records_.push_back(std::move(current_));
    // current_ is cleared after the move so it can be reused for the next record.
    current_.clear();
  }
  bool Full() const { return records_.size() >= maxRecords_; }
  std::vector<std::vector<std::string>>& Records() { return records_; }

 private:
  size_t maxRecords_;
  std::vector<std::string> current_;
  std::vector<std::vector<std::string>> records_;
};

TImportPreview Preview(std::string_view bytes, bool truncated, size_t maxRows,
                       const TImportOptions& options) {
  TText text;
  Decode(bytes, options.encoding, truncated, text);
  TImportPreview preview;
  preview.encoding = text.encoding;
  preview.delimiter = options.delimiter != 0 ? options.delimiter : DetectDelimiter(text.text);
  TCsvReader reader(preview.delimiter);
  // One extra record is collected for the header.
  TPreviewSink sink(maxRows + 1);
  constexpr size_t kChunk = size_t{16} << 10;
  // Feeding 16 KiB chunks stops soon after enough records are collected, instead of parsing the
  // whole 1 MiB.
  for (size_t at = 0; at < text.text.size() && !sink.Full(); at += kChunk)
    reader.Feed(text.text.substr(at, kChunk), sink);
  // A record cut by the end of what was read is not shown.
  if (!truncated) reader.Finish(sink);
  auto& records = sink.Records();
  if (!records.empty()) {
    // The preview always treats the first record as the header.
    preview.header = std::move(records.front());
    preview.rows.assign(std::make_move_iterator(records.begin() + 1),
                        std::make_move_iterator(records.end()));
  }
  // -1 when no header looks like an email column.
  preview.emailColumn = FindEmailColumn(preview.header);
  return preview;
}

}  // namespace

const char* EncodingName(TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::kUtf8:
      return "UTF-8";
    case TTextEncoding::kLatin1:
      return "Latin-1";
    case TTextEncoding::kUtf16LE:
      return "UTF-16LE";
    case TTextEncoding::kUtf16BE:
      return "UTF-16BE";
    case TTextEncoding::kAuto:
      break;
  }
  // kAuto, and any value outside the enumerators, give "auto".
  return "auto";
}

// Drops spaces, tabs and underscores and lowercases ASCII letters only: "Email_Address" becomes
// "emailaddress".
std::string NormalizedHeader(std::string_view header) {
  std::string out;
  out.reserve(header.size());
  for (const char c : header) {
    if (c == ' ' || c == '\t' || c == '_') continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return out;
}

bool IsEmailHeader(std::string_view header) {
  const std::string h = NormalizedHeader(header);
  // After normalizing, "E-Mail Address", "email", "E_mail" and similar are all accepted.
  return h == "email" || h == "e-mail" || h == "emailaddress" || h == "e-mailaddress";
}

TImportPreview PreviewImport(std::string_view bytes, size_t maxRows,
                             const TImportOptions& options) {
  // More than kPreviewBytes marks the preview as truncated, so a cut last record and a cut UTF-8
  // sequence are tolerated.
  const bool truncated = bytes.size() > kPreviewBytes;
  return Preview(bytes.substr(0, kPreviewBytes), truncated, maxRows, options);
}

TImportPreview PreviewImportFile(const std::string& path, size_t maxRows,
                                 const TImportOptions& options, const TFileEnv& env) {
  bool truncated = false;
  // Only the first kPreviewBytes of the file are read; truncated tells whether more followed.
  const std::string bytes = ReadFileHead(*env.OpenForReading(path), kPreviewBytes, truncated);
  return Preview(bytes, truncated, maxRows, options);
}

TImportReport ExtractAddresses(std::string_view bytes, const TImportOptions& options,
                               std::vector<std::string>& out, const std::string& sourceName,
                               TProgress* progress) {
  TText text;
  // The input is complete, so cutTail is false and a cut UTF-8 ending makes auto mode choose
  // Latin-1.
  Decode(bytes, options.encoding, false, text);
  TImportReport report;
  report.encoding = text.encoding;
  report.delimiter = options.delimiter != 0 ? options.delimiter : DetectDelimiter(text.text);
  // Counting from before lets out already hold addresses of other files.
  const size_t before = out.size();
  TExtractSink sink(options, sourceName, out, report);
  TCsvReader reader(report.delimiter);
  if (progress == nullptr) {
    // Without progress, the whole text goes to libcsv in one call.
    reader.Feed(text.text, sink);
  } else {
    const std::string_view all = text.text;
    constexpr size_t kChunk = size_t{1} << 20;
    for (size_t at = 0; at < all.size(); at += kChunk) {
      // On cancel, the addresses added by this call are removed, so out is as it was before, and
      // then ECancelled is thrown.
      if (progress->Cancelled()) {
        out.resize(before);
        throw ECancelled();
      }
      // Progress is given in thousandths of the text: at 3 MiB of 4 MiB it is 750.
      progress->SetPartProgress(static_cast<int>(at * 1000 / all.size()));
      reader.Feed(all.substr(at, kChunk), sink);
    }
  }
  // The reader finishes before the sink, so the last record is delivered and the header decision
  // made before the named-column check.
  reader.Finish(sink);
  sink.Finish();
  report.addresses = out.size() - before;
  return report;
}

TImportReport ExtractAddressesFromFile(const std::string& path, const TImportOptions& options,
                                       std::vector<std::string>& out, const TFileEnv& env,
                                       TProgress* progress) {
  // The only bound on the size is the memory at hand.
  const std::string bytes =
      ReadWholeFile(*env.OpenForReading(path), UINT64_MAX, "the memory at hand");
  return ExtractAddresses(bytes, options, out, path, progress);
}

std::vector<TImportReport> ImportAddressFiles(const std::vector<std::string>& paths,
                                              const TImportOptions& options, TAddressList& target,
                                              const TFileEnv& env, TProgress* progress) {
  std::vector<TImportReport> reports;
  for (const std::string& path : paths) {
    // Cancellation is checked before and after each file, so target receives only addresses of
    // files read completely.
    if (progress != nullptr && progress->Cancelled()) throw ECancelled();
    // Addresses are collected per file and added only after that file succeeded, so a failing file
    // adds nothing, while earlier files stay in target.
    std::vector<std::string> addresses;
    reports.push_back(ExtractAddressesFromFile(path, options, addresses, env, progress));
    if (progress != nullptr && progress->Cancelled()) throw ECancelled();
    target.AddLines(addresses);
    // One part is counted as complete per file.
    if (progress != nullptr) progress->SetPartsComplete(progress->PartsComplete() + 1);
  }
  return reports;
}

}  // namespace ql
