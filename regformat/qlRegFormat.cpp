// The registry file forms: writing and reading (see qlRegFormat.h).
#include "qlRegFormat.h"

#include "qlRegText.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

namespace ql::regfile {

namespace {

// REGEDIT4 hex lists break after the comma that brings the column to 76 or more, counted from the
// start of the value line.
constexpr std::size_t kHexLineWidth = 76;

// True when the bytes are valid UTF-8 without control characters other than
// the tab (C1 controls included).
bool IsSafeText(std::string_view s) {
  // Walks the bytes one UTF-8 sequence at a time; only kRegSz text that passes is written between
  // quotes, anything else falls back to a hex(1) list.
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
      ++i;
      continue;
    }
    // The length comes from the lead byte: continuation bytes 0x80..0xbf and the overlong leads
    // 0xc0 and 0xc1 get 0 and fail, as do leads above 0xf4.
    std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (len == 0 || c > 0xf4 || i + len > s.size()) return false;
    uint32_t cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Rejects overlong three- and four-byte forms, surrogates and code points beyond 0x10ffff; the
    // C1 range 0x80..0x9f can only come from a two-byte sequence, such as c2 85.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0x80 && cp <= 0x9f)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Escapes only backslash and double quote; FormatKey passes text that IsSafeText accepted, or
// value names it has checked for line breaks.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// "hex:" or "hex(N):" and the bytes, continued after a trailing backslash.
std::string HexData(std::string prefix, std::string_view bytes, std::size_t column) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = std::move(prefix);
  // The column starts after the prefix, so with "@=hex:" (6 characters) the first line ends after
  // 24 bytes, at column 78, and each continued line, starting at column 2 for its indent, holds
  // 25.
  column += out.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    column += 2;
    // No comma follows the last byte, so a list never ends with a continuation.
    if (i + 1 < bytes.size()) {
      out.push_back(',');
      ++column;
      if (column >= kHexLineWidth) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

// "dword:" and the 4 bytes as one little-endian number.
std::string DwordData(std::string_view data) {
  char buf[16];
  uint32_t n = 0;
  // Reads data[0..3] as a little-endian number; callers pass exactly 4 bytes. Bytes 02 01 00 00
  // give dword:00000102.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i]);
  std::snprintf(buf, sizeof buf, "dword:%08x", n);
  return buf;
}

std::string TypeHex(uint32_t type) {
  char buf[16];
  // Lower-case hex without padding: type 7 gives "7", as in hex(7):.
  std::snprintf(buf, sizeof buf, "%x", type);
  return buf;
}

bool HasLineBreak(std::string_view s) {
  // A three-character view, so the 0 byte is searched for as well as CR and LF; names holding any
  // of them cannot be written back.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// ---- the Unicode form

constexpr std::size_t kUnicodeHexLineWidth = 77;
constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";

// Quotes UTF-8 text the way the registry editor does: \\, \", and line
// breaks as \n and \r, which it reads back.
std::string QuoteUnicode(std::string_view s) {
  // Unlike Quote, line breaks become \n and \r, so a Version 5.00 text may hold them; ParseQuoted
  // reads both back.
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// "hex...:" and the bytes; a line is broken after the comma that reaches
// column 77, counted in UTF-16 units from the start of the value line.
std::string HexDataUnicode(std::string prefix, std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  // The column starts at the prefix's Utf16Length and each byte with its comma adds 3, so with
  // "@=hex:" (6) the first line holds 24 bytes (column 78) and each continued line, starting at 2,
  // holds 25.
  std::size_t column = Utf16Length(prefix);
  std::string out = std::move(prefix);
  out.reserve(out.size() + bytes.size() * 3 + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    // The last byte gets no comma and never triggers a break.
    if (i + 1 == bytes.size()) break;
    out.push_back(',');
    column += 3;
    if (column >= kUnicodeHexLineWidth) {
      out += "\\\r\n  ";
      column = 2;
    }
  }
  return out;
}

bool IsTextType(uint32_t type) {
  // kRegSz, kRegExpandSz and kRegMultiSz; in the Unicode form their hex lists hold UTF-16LE.
  return type == ql::reg::kRegSz || type == ql::reg::kRegExpandSz || type == ql::reg::kRegMultiSz;
}

void CheckWritableNames(const TKeyBlock& block) {
  // Throws before any text of the block is built, so a caller never gets part of a key.
  if (HasLineBreak(block.fullPath)) {
    throw std::runtime_error("a key name holds a line break and cannot be written: " +
                             block.fullPath);
  }
  for (const ql::reg::TRegValue& v : block.values) {
    if (HasLineBreak(v.name)) {
      throw std::runtime_error("a value name in [" + block.fullPath +
                               "] holds a line break and cannot be written");
    }
  }
}

// ---- reading

constexpr std::string_view kExpectedHeader =
    "expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"";

std::string_view Trim(std::string_view s) {
  // Only spaces and tabs count as blanks; an all-blank text gives an empty view.
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return std::string_view();
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// True when nothing but blanks and perhaps a ';' comment follows.
bool IsEndOfLine(std::string_view rest) {
  rest = Trim(rest);
  // A ';' after blanks starts a comment, which may hold anything.
  return rest.empty() || rest[0] == ';';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1..maxDigits hexadecimal digits as a whole string.
bool ParseHexNumber(std::string_view s, std::size_t maxDigits, uint32_t& out) {
  // At most maxDigits digits, so 8 digits always fit the 32-bit result without overflow; an empty
  // text or any non-digit fails.
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

// A name or text shortened for a message, control characters shown as
// escapes (\n, \r, \0, \x1f).
std::string Excerpt(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::size_t cut = s.size();
  // Texts longer than 40 bytes are cut there, the cut moved back off continuation bytes so no
  // UTF-8 sequence is split, and get "..." at the end.
  if (cut > kMax) {
    cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80) --cut;
  }
  std::string out;
  for (char c : s.substr(0, cut)) {
    auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged; only C0 controls and DEL are escaped.
    if (b >= 0x20 && b != 0x7f) {
      out.push_back(c);
    } else if (c == '\n' || c == '\r' || c == '\0') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\0";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    }
  }
  if (cut < s.size()) out += "...";
  return out;
}

// Line number (1-based) of a byte offset; CR LF, LF and CR end a line.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
    if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// The file's bytes as UTF-8 text, and the name of the encoding they were in.
struct TDecoded {
  std::string text;
  // A string literal naming the encoding, used in error messages.
  const char* encoding;
  // Set only for the Windows-1252 fallback; it makes text hex lists be converted from that code
  // page and may add a warning.
  bool windows1252 = false;
};

TDecoded DecodeUtf16(std::string_view bytes, bool bigEndian, const char* encoding) {
  std::size_t bad = 0;
  // On failure bad gives the first failing 16-bit unit; the units before it (bad * 2 bytes) are
  // decoded and their line ends counted, npos taking all of them, so the error names the line
  // where decoding failed.
  if (auto text = Utf16ToUtf8(bytes, bigEndian, &bad)) return {std::move(*text), encoding};
  std::size_t line = LineOfOffset(Utf16ToUtf8(bytes.substr(0, bad * 2), bigEndian).value_or(""),
                                  std::string_view::npos);
  throw EFormatError(line, std::string("not valid ") + encoding +
                               " text (an odd number of bytes or an unpaired surrogate)");
}

TDecoded DecodeFileText(std::string_view bytes) {
  // Byte-order marks decide first; a file with a UTF-8 mark must be valid UTF-8, while one without
  // a mark that is not UTF-8 falls back to Windows-1252, which takes any bytes.
  if (bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false, "UTF-16LE");
  if (bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true, "UTF-16BE");
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    std::string_view rest = bytes.substr(3);
    if (auto bad = FindInvalidUtf8(rest)) {
      // The mark holds no line end, so a line counted in rest is the file's line.
      throw EFormatError(LineOfOffset(rest, *bad),
                         "not valid UTF-8 text, though the file begins with a UTF-8 byte-order "
                         "mark");
    }
    return {std::string(rest), "UTF-8"};
  }
  // UTF-16LE without a byte-order mark: the header's first letter and a 0.
  if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
    return DecodeUtf16(bytes, false, "UTF-16LE");
  }
  if (IsValidUtf8(bytes)) return {std::string(bytes), "UTF-8"};
  return {Windows1252ToUtf8(bytes), "Windows-1252", true};
}

// True when bytes hold a well-formed UTF-8 sequence of two or more bytes:
// text that was meant as UTF-8 (Windows-1252 text seldom has one).
bool HasUtf8Sequence(std::string_view bytes) {
  // Tries each lead byte 0xc2..0xf4 with the length it announces; a well-formed pair such as c3 a9
  // makes the result true.
  for (std::size_t k = 0; k + 1 < bytes.size(); ++k) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (b < 0xc2 || b > 0xf4) continue;
    const std::size_t len = b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    if (k + len <= bytes.size() && !FindInvalidUtf8(bytes.substr(k, len))) return true;
  }
  return false;
}

// For a file read as Windows-1252 that holds UTF-8 too: the line of its first
// byte that is not UTF-8.
std::optional<std::string> Windows1252Note(std::string_view bytes) {
  const auto bad = FindInvalidUtf8(bytes);
  // No note for text that is valid UTF-8 or holds no multi-byte UTF-8 sequence at all; only a mix
  // of the two gets one.
  if (!bad || !HasUtf8Sequence(bytes)) return std::nullopt;
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(bytes[*bad]));
  return "line " + std::to_string(LineOfOffset(bytes, *bad)) + " holds a byte that is not UTF-8 (" +
         byte + ") among UTF-8 text; the whole file was read as Windows-1252";
}

// Physical lines without their ends (CR LF, LF or CR).
std::vector<std::string_view> SplitLines(std::string_view text) {
  // A line end at the very end adds no empty line: "a\r\n" gives ["a"], "a\n\nb" gives ["a", "",
  // "b"]. The views point into text, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// Reads a quoted string at `pos` (which holds '"'); leaves pos after the
// closing quote. Escapes: \\, \", \n and \r.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out, std::string& problem) {
  // Steps over the opening quote; out is cleared first, so nothing of an earlier call remains.
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos >= s.size()) {
      problem = "missing closing quote after a final backslash";
      return false;
    }
    char e = s[pos++];
    switch (e) {
      case '\\':
      case '"':
        out.push_back(e);
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      default: {
        // The whole character after the backslash (the text is UTF-8).
        auto lead = static_cast<unsigned char>(e);
        // The escaped character's length comes from its lead byte, so the message shows the whole
        // character; substr keeps it within the line.
        std::size_t len = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        problem = "unknown escape \\" + Excerpt(s.substr(pos - 1, len)) +
                  " in quotes; expected \\\\, \\\", \\n or \\r";
        return false;
      }
    }
  }
  problem = "missing closing quote";
  return false;
}

// One line's part of a hex list ("01,ab,"): appends the bytes. Only the last
// item may be empty (a trailing comma), and only in the list's last line
// may the part end without a comma.
bool ParseHexPart(std::string_view part, bool lastPart, std::string& out, std::string& problem) {
  part = Trim(part);
  // An empty part, as in a line holding only "hex:\", adds nothing and is accepted whether or not
  // the list continues.
  if (part.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = part.find(',', start);
    std::string_view item =
        Trim(part.substr(start, comma == std::string_view::npos ? comma : comma - start));
    // An empty last item after at least one comma is the trailing comma: "01,ab," gives 01 and ab.
    // An empty item elsewhere, as in "01,,ab", fails.
    if (item.empty() && comma == std::string_view::npos && start > 0) return true;
    uint32_t b = 0;
    if (!ParseHexNumber(item, 2, b)) {
      problem = item.empty() ? std::string("an empty item in a hex list")
                             : "\"" + Excerpt(item) + "\" is not a hexadecimal byte";
      problem += "; expected two hexadecimal digits per byte, separated by commas";
      return false;
    }
    out.push_back(static_cast<char>(b));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Reached only when the last item was a byte with no comma after it, which a continued line may
  // not have: "01,ab\" fails, "01,ab,\" goes on.
  if (!lastPart) {
    problem = "a hex list line ends with a backslash but without a comma before it";
    return false;
  }
  return true;
}

// The name checks made when reading: length, and what the writer can write.
void CheckName(std::size_t lineNo, std::string_view name, const char* what) {
  // The writability check comes first, so a name with a line break is reported as such before its
  // length; CharCount is then compared with kMaxNameChars, 255.
  if (!IsWritableName(name)) {
    throw EFormatError(lineNo, std::string("the ") + what + " name \"" + Excerpt(name) +
                                   "\" holds a line break or a 0 character, which cannot be "
                                   "written back; not allowed");
  }
  std::size_t chars = CharCount(name);
  if (chars > kMaxNameChars) {
    throw EFormatError(lineNo, std::string("the ") + what + " name \"" + Excerpt(name) + "\" is " +
                                   std::to_string(chars) + " characters long; expected at most " +
                                   std::to_string(kMaxNameChars));
  }
}

// "[KEY]" or "[-KEY]", perhaps with a comment after the bracket.
TImportBlock ParseKeyHeader(std::size_t lineNo, std::string_view line) {
  // The last ']' closes the header, so key names may hold ']'; after it only blanks or a ';'
  // comment may follow.
  std::size_t close = line.rfind(']');
  if (close == std::string_view::npos || !IsEndOfLine(line.substr(close + 1))) {
    throw EFormatError(lineNo, "a key header must end with ']'");
  }
  // The opening '[' is at 0 because ParseFile dispatched on it.
  std::string_view inner = line.substr(1, close - 1);
  TImportBlock block;
  if (!inner.empty() && inner[0] == '-') {
    block.removeKey = true;
    inner.remove_prefix(1);
  }
  if (inner.empty()) throw EFormatError(lineNo, "an empty key header; expected [ROOT\\path]");
  std::size_t depth = 0;
  // Every backslash, including the one after the root, is one level below the root:
  // [HKEY_CURRENT_USER\A\B] is 2 deep. The depth is checked before ParseFullPath, so an over-deep
  // path is refused without being split.
  for (char c : inner) depth += c == '\\';
  if (depth > kMaxKeyDepth) {
    throw EFormatError(lineNo, "the key path is " + std::to_string(depth) +
                                   " levels deep; expected at most " +
                                   std::to_string(kMaxKeyDepth));
  }
  auto path = ql::reg::ParseFullPath(inner);
  if (!path) {
    throw EFormatError(lineNo, "\"" + Excerpt(inner) +
                                   "\" is not a key path; expected a root such as "
                                   "HKEY_CURRENT_USER and key names, separated by single "
                                   "backslashes");
  }
  if (block.removeKey && path->path.empty()) {
    throw EFormatError(lineNo, "a root key cannot be deleted");
  }
  // Each key name between backslashes gets CheckName; an empty path, the root itself, checks none.
  std::size_t start = 0;
  while (start < path->path.size()) {
    std::size_t end = path->path.find('\\', start);
    if (end == std::string::npos) end = path->path.size();
    CheckName(lineNo, std::string_view(path->path).substr(start, end - start), "key");
    start = end + 1;
  }
  // The header text is kept as written, root name included, not rebuilt from the parsed path.
  block.fullPath = std::string(inner);
  return block;
}

}  // namespace

EFormatError::EFormatError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}

std::string FormatHeader() {
  // The REGEDIT4 form uses LF line ends; the blank line separates the header from the first key.
  return "REGEDIT4\n\n";
}

std::string FormatKey(const TKeyBlock& block) {
  if (HasLineBreak(block.fullPath)) {
    throw std::runtime_error("a key name holds a line break and cannot be written: " +
                             block.fullPath);
  }
  std::string out = "[" + block.fullPath + "]\n";
  for (const ql::reg::TRegValue& v : block.values) {
    if (HasLineBreak(v.name)) {
      throw std::runtime_error("a value name in [" + block.fullPath +
                               "] holds a line break and cannot be written");
    }
    std::string line = v.name.empty() ? std::string("@=") : Quote(v.name) + "=";
    std::string_view data = v.data;
    // Quoted only when the data ends with a 0 byte and the rest is safe text; since IsSafeText
    // refuses 0 bytes and controls, an inner 0 or a line break sends the value to hex(1).
    if (v.type == ql::reg::kRegSz && !data.empty() && data.back() == '\0' &&
        IsSafeText(data.substr(0, data.size() - 1))) {
      line += Quote(data.substr(0, data.size() - 1));
    } else if (v.type == ql::reg::kRegDword && data.size() == 4) {
      line += DwordData(data);
    } else if (v.type == ql::reg::kRegBinary) {
      // The name part is already in line, so HexData's column counts from the start of the value
      // line.
      line = HexData(line + "hex:", data, 0);
    } else {
      line = HexData(line + "hex(" + TypeHex(v.type) + "):", data, 0);
    }
    out += line + "\n";
  }
  out += "\n";
  return out;
}

bool IsWritableName(std::string_view name) {
  // False for names holding CR, LF or a 0 byte.
  return !HasLineBreak(name);
}

std::string FormatHeaderUnicode() {
  // The Version 5.00 form uses CR LF line ends throughout.
  return std::string(kVersion5Header) + "\r\n\r\n";
}

std::string FormatKeyUnicode(const TKeyBlock& block) {
  CheckWritableNames(block);
  std::string out = "[" + AsUtf8(block.fullPath) + "]\r\n";
  for (const ql::reg::TRegValue& v : block.values) {
    std::string line = v.name.empty() ? std::string("@=") : QuoteUnicode(AsUtf8(v.name)) + "=";
    std::string_view data = v.data;
    // Only a single 0 byte, at the end, allows quoting; line breaks need no check here since
    // QuoteUnicode escapes them.
    if (v.type == ql::reg::kRegSz && !data.empty() && data.find('\0') == data.size() - 1) {
      line += QuoteUnicode(AsUtf8(data.substr(0, data.size() - 1)));
    } else if (v.type == ql::reg::kRegDword && data.size() == 4) {
      line += DwordData(data);
    } else if (v.type == ql::reg::kRegBinary) {
      line = HexDataUnicode(line + "hex:", data);
    } else {
      // Text types become UTF-16LE before hex encoding: a kRegSz with an inner 0 lands here as
      // hex(1) in UTF-16LE, while other types keep their bytes.
      std::string bytes = IsTextType(v.type) ? ToUtf16Le(data) : std::string(data);
      line = HexDataUnicode(line + "hex(" + TypeHex(v.type) + "):", bytes);
    }
    out += line + "\r\n";
  }
  out += "\r\n";
  return out;
}

std::string EncodeUnicodeFile(std::string_view utf8Text) {
  // The FF FE byte-order mark makes DecodeFileText read the file back as UTF-16LE.
  return "\xFF\xFE" + ToUtf16Le(utf8Text);
}

namespace {

// The lines of a file being read and the form it was found in.
struct TFileLines {
  // Views into the decoded text, which ParseFile keeps alive while they are read.
  std::vector<std::string_view> lines;
  // Shared by ParseFile's loop and ParseHexData, which moves it over continuation lines.
  std::size_t i = 0;  // the line being read (0-based)
  // Set for the Version 5.00 header; text hex lists are then decoded as UTF-16LE.
  bool version5 = false;
  bool windows1252 = false;
};

// "text": type 1, the text and one 0 byte.
void ParseTextData(std::size_t lineNo, std::string_view data, ql::reg::TRegValue& value) {
  std::size_t p = 0;
  std::string text;
  std::string problem;
  // data starts with the quote; the escapes are read the same in both forms.
  if (!ParseQuoted(data, p, text, problem)) throw EFormatError(lineNo, problem);
  if (!IsEndOfLine(data.substr(p))) {
    throw EFormatError(lineNo,
                       "unexpected text after the closing quote; expected the end "
                       "of the line or a ; comment");
  }
  value.type = ql::reg::kRegSz;
  value.data = std::move(text);
  // The stored kRegSz ends with one 0 byte, the form FormatKey quotes back.
  value.data.push_back('\0');
}

// dword:XXXXXXXX: type 4, four bytes little-endian.
void ParseDwordData(std::size_t lineNo, std::string_view data, ql::reg::TRegValue& value) {
  // The caller checked the "dword:" prefix, so the digits start at 6. They are taken greedily and
  // must be 1..8 followed by the end of the line: dword:102 gives bytes 02 01 00 00;
  // dword:123456789 fails.
  std::string_view digits = data.substr(6);
  std::size_t end = 0;
  while (end < digits.size() && HexDigit(digits[end]) >= 0) ++end;
  uint32_t n = 0;
  if (!ParseHexNumber(digits.substr(0, end), 8, n) || !IsEndOfLine(digits.substr(end))) {
    throw EFormatError(lineNo, "dword: needs 1 to 8 hexadecimal digits");
  }
  value.type = ql::reg::kRegDword;
  for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<char>((n >> (8 * k)) & 0xff));
}

// hex:... and hex(N):..., continued on the following lines after a trailing
// backslash (file.i moves past them).
void ParseHexData(TFileLines& file, std::size_t lineNo, std::string_view data,
                  ql::reg::TRegValue& value) {
  std::size_t colon = data.find(':');
  if (colon == std::string_view::npos) {
    throw EFormatError(lineNo, "missing ':' after hex; expected hex: or hex(N):");
  }
  // The text between "hex" and ':' is the type: empty for hex: (kRegBinary), "(7)" for hex(7):,
  // whose number is parsed into value.type.
  std::string_view kind = data.substr(3, colon - 3);
  if (kind.empty()) {
    value.type = ql::reg::kRegBinary;
  } else if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')' ||
             !ParseHexNumber(kind.substr(1, kind.size() - 2), 8, value.type)) {
    throw EFormatError(lineNo, "bad type \"hex" + Excerpt(kind) +
                                   "\"; expected hex: or hex(N): with N hexadecimal");
  }
  // Each line's part is read once.
  std::string problem;
  std::string_view part = data.substr(colon + 1);
  std::size_t partLine = lineNo;
  while (true) {
    part = Trim(part.substr(0, part.find(';')));
    const bool continues = !part.empty() && part.back() == '\\';
    if (continues) part.remove_suffix(1);
    // A part counts as the list's last exactly when no backslash follows it.
    if (!ParseHexPart(part, !continues, value.data, problem)) {
      throw EFormatError(partLine, problem);
    }
    if (!continues) break;
    // A list left open at the end of the file is reported at its value line.
    if (++file.i >= file.lines.size())
      throw EFormatError(
          lineNo,
          "the file ends inside a hex list; expected more bytes after the trailing backslash");
    part = file.lines[file.i];
    // Problems in a continuation line are reported at that line's own 1-based number.
    partLine = file.i + 1;
  }
  // Texts in hex lists: UTF-16LE in the Unicode form; in an 8-bit REGEDIT4
  // file the file's own code page, Windows-1252. In a REGEDIT4 file in UTF-8
  // they stay as they stand (what the plain export wrote).
  if (file.version5 && IsTextType(value.type)) {
    auto text = Utf16ToUtf8(value.data, false);
    if (!text) {
      throw EFormatError(lineNo, "hex(" + TypeHex(value.type) +
                                     ") data is not UTF-16LE text (an odd number of bytes "
                                     "or an unpaired surrogate); expected UTF-16LE, as in "
                                     "every Version 5.00 file");
    }
    value.data = std::move(*text);
  } else if (file.windows1252 && IsTextType(value.type)) {
    value.data = Windows1252ToUtf8(value.data);
  }
}

// "Name"=<data> or @=<data>, the line file.i.
TImportValue ParseValueLine(TFileLines& file, std::string_view line) {
  const std::size_t lineNo = file.i + 1;
  TImportValue item;
  ql::reg::TRegValue& value = item.value;
  std::string problem;
  std::size_t pos = 0;
  // The line was trimmed and starts with '@' or '"', as ParseFile checked. Both @ and "" give the
  // empty name, the default value.
  if (line[0] == '@') {
    pos = 1;
  } else if (!ParseQuoted(line, pos, value.name, problem)) {
    throw EFormatError(lineNo, problem);
  }
  if (!value.name.empty()) CheckName(lineNo, value.name, "value");
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size() || line[pos] != '=') {
    throw EFormatError(lineNo, "missing '=' after the value name");
  }
  const std::string_view data = Trim(line.substr(pos + 1));
  // A lone '-', perhaps followed by a comment, removes the value; its data stays empty.
  if (!data.empty() && data[0] == '-' && IsEndOfLine(data.substr(1))) {
    item.remove = true;
  } else if (!data.empty() && data[0] == '"') {
    ParseTextData(lineNo, data, value);
  } else if (data.substr(0, 6) == "dword:") {
    ParseDwordData(lineNo, data, value);
  } else if (data.substr(0, 3) == "hex") {
    ParseHexData(file, lineNo, data, value);
  } else {
    throw EFormatError(lineNo, "unknown value data \"" + Excerpt(data) +
                                   "\"; expected \"text\", dword:, hex:, hex(N): or -");
  }
  return item;
}

}  // namespace

std::vector<TImportBlock> ParseFile(std::string_view bytes, std::vector<std::string>* warnings) {
  // Decoding first means every later step sees UTF-8 text, whatever the file was stored in.
  const TDecoded decoded = DecodeFileText(bytes);
  if (warnings != nullptr && decoded.windows1252) {
    // The note is looked for in the raw bytes, whose offsets and lines it reports.
    if (auto note = Windows1252Note(bytes)) warnings->push_back(*note);
  }
  TFileLines file;
  file.lines = SplitLines(decoded.text);
  file.windows1252 = decoded.windows1252;
  const std::vector<std::string_view>& lines = file.lines;
  std::size_t& i = file.i;
  // The first line that is not blank must be the header.
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i >= lines.size()) {
    throw EFormatError(1, "the file is empty; " + std::string(kExpectedHeader));
  }
  const std::string_view header = Trim(lines[i]);
  // The header must match exactly after trimming, letter case included; its line number is
  // reported when it does not.
  file.version5 = header == kVersion5Header;
  if (!file.version5 && header != "REGEDIT4") {
    throw EFormatError(i + 1, "not a registry file: " + std::string(kExpectedHeader) +
                                  " (the file was read as " + decoded.encoding + ")");
  }

  std::vector<TImportBlock> blocks;
  // ParseValueLine may advance i over continuation lines; the loop's ++i then moves to the line
  // after the list.
  for (++i; i < lines.size(); ++i) {
    const std::size_t lineNo = i + 1;
    const std::string_view line = Trim(lines[i]);
    // Blank lines and ';' comments are skipped anywhere, between values too.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      blocks.push_back(ParseKeyHeader(lineNo, line));
      continue;
    }
    if (line[0] != '"' && line[0] != '@') {
      throw EFormatError(lineNo, "\"" + Excerpt(line) +
                                     "\" is not a key header, a value line or a comment; "
                                     "expected [KEY], \"name\"=..., @=... or ;");
    }
    if (blocks.empty()) {
      throw EFormatError(lineNo, "a value line before the first key header; expected [KEY]");
    }
    // A deletion block holds no values; its header alone removes the key.
    if (blocks.back().removeKey) {
      throw EFormatError(lineNo, "a value line under a key deletion [-KEY]; expected [KEY]");
    }
    blocks.back().values.push_back(ParseValueLine(file, line));
  }
  return blocks;
}

}  // namespace ql::regfile
