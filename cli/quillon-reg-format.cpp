// The REGEDIT4 text form: writing and reading (see quillon-reg-format.h).
#include "quillon-reg-format.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace ql::regfile {

namespace {

// Once a hex list's output line reaches this many characters after a comma, the list continues on
// the next line.
constexpr std::size_t kHexLineWidth = 76;

// True when the bytes are valid UTF-8 without control characters other than
// the tab (C1 controls included).
bool IsSafeText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
      ++i;
      continue;
    }
    // The lead byte sets the sequence length: 0xf0 and above four bytes, 0xe0 and above three,
    // 0xc2 and above two. Bytes 0x80 to 0xc1 (continuation bytes and overlong two-byte leads) get
    // length 0 and are rejected.
    std::size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    // Leads above 0xf4 could only encode code points beyond U+10FFFF; a sequence cut off by the
    // end of the text is rejected too.
    if (len == 0 || c > 0xf4 || i + len > s.size()) return false;
    // Keeps the payload bits of the lead byte: five for two bytes, four for three, three for four.
    uint32_t cp = c & (len == 2 ? 0x1f : len == 3 ? 0x0f : 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Rejects overlong three- and four-byte forms, UTF-16 surrogates, code points beyond U+10FFFF
    // and the C1 controls U+0080 to U+009F. For example, C2 85 decodes to 0x85 and fails.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xd800 && cp <= 0xdfff))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0x80 && cp <= 0x9f)) {
      return false;
    }
    i += len;
  }
  return true;
}

// Only the backslash and the double quote are escaped, the same two escapes ParseQuoted accepts;
// a"b becomes "a\"b".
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
  // column counts the characters already on the output line, the prefix included. The callers pass
  // 0 with the value name inside the prefix, so the name counts toward the width.
  column += out.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
    column += 2;
    // A comma and a possible break come only between bytes, so the list never ends in a comma and
    // no continuation line starts empty.
    if (i + 1 < bytes.size()) {
      out.push_back(',');
      ++column;
      // With the prefix "hex:" (4 characters), each byte and its comma add 3, so the break comes
      // after the 24th byte, at column 76. The continuation starts with two blanks, hence column
      // 2.
      if (column >= kHexLineWidth) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string TypeHex(uint32_t type) {
  char buf[16];
  // Lower-case hexadecimal without leading zeros, as in hex(7), which ParseHexNumber reads back.
  std::snprintf(buf, sizeof buf, "%x", type);
  return buf;
}

bool HasLineBreak(std::string_view s) {
  // The string_view has an explicit length of 3 so that the NUL is part of the set; a plain
  // literal would stop at it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// ---- reading

std::string Trim(std::string_view s) {
  // Only blanks and tabs are trimmed; a line made only of them becomes empty.
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return std::string();
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses 1..maxDigits hexadecimal digits as a whole string.
bool ParseHexNumber(std::string_view s, std::size_t maxDigits, uint32_t& out) {
  // maxDigits keeps the result within 32 bits: eight digits at most fill a uint32_t. out may be
  // partly written when false is returned.
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

// Reads a quoted string at `pos` (which holds '"'); leaves pos after the
// closing quote. Only \\ and \" are escapes.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out, std::string& problem) {
  // Skips the opening quote.
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      // A backslash followed by any other character, or at the end of the line, is an error.
      if (pos < s.size() && (s[pos] == '\\' || s[pos] == '"')) {
        out.push_back(s[pos++]);
        continue;
      }
      problem = "a backslash in quotes must be followed by \\ or \"";
      return false;
    }
    out.push_back(c);
  }
  // The line ended before the closing quote.
  problem = "missing closing quote";
  return false;
}

bool ParseHexBytes(std::string_view s, std::string& out, std::string& problem) {
  out.clear();
  std::string list = Trim(s);
  // An empty or blank list is valid and gives zero bytes.
  if (list.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    std::string item = Trim(std::string_view(list).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    uint32_t b = 0;
    // Each item between commas is trimmed and must have one or two hexadecimal digits, so a
    // trailing comma leaves an empty item and fails. For example, "01, ff" gives the bytes 0x01
    // 0xff.
    if (!ParseHexNumber(item, 2, b)) {
      problem = "\"" + item + "\" is not a hexadecimal byte";
      return false;
    }
    out.push_back(static_cast<char>(b));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

// The message starts with the 1-based line number; line_ keeps the number on its own.
EFormatError::EFormatError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}

std::string FormatHeader() {
  // The header is followed by one blank line.
  return "REGEDIT4\n\n";
}

std::string FormatKey(const TKeyBlock& block) {
  // Throws rather than writing a key name that the reader would split across lines.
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
    // The default value has an empty name and is written as @, which ParseFile reads back into an
    // empty name.
    std::string line = v.name.empty() ? std::string("@=") : Quote(v.name) + "=";
    std::string_view data = v.data;
    // Text is written in quotes only when it ends in a NUL and everything before that NUL passes
    // IsSafeText. ParseFile appends the NUL again. Any other string data falls through to hex(N).
    if (v.type == ql::reg::kRegSz && !data.empty() && data.back() == '\0' &&
        IsSafeText(data.substr(0, data.size() - 1))) {
      line += Quote(data.substr(0, data.size() - 1));
    } else if (v.type == ql::reg::kRegDword && data.size() == 4) {
      char buf[16];
      uint32_t n = 0;
      // The four bytes are little-endian: 78 56 34 12 gives 0x12345678, written as dword:12345678.
      // Data of any other size goes to hex(N).
      for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(data[i]);
      std::snprintf(buf, sizeof buf, "dword:%08x", n);
      line += buf;
    } else if (v.type == ql::reg::kRegBinary) {
      // The whole line is rebuilt by HexData, so line breaks in the list take the name's width
      // into account.
      line = HexData(line + "hex:", data, 0);
    } else {
      line = HexData(line + "hex(" + TypeHex(v.type) + "):", data, 0);
    }
    out += line + "\n";
  }
  out += "\n";
  return out;
}

std::vector<TKeyBlock> ParseFile(const std::string& text) {
  // Physical lines, without their line ends.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Lines end at LF, and a CR just before it is dropped; a lone CR does not end a line. A final
    // LF adds no empty line, because the loop stops when start reaches the end.
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::vector<TKeyBlock> blocks;
  std::size_t i = 0;
  // The first line that is not blank must be the header.
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i >= lines.size()) throw EFormatError(1, "empty file, expected REGEDIT4");
  std::string first = lines[i];
  // A UTF-8 byte-order mark is removed only from the header line.
  if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
  if (Trim(first) != "REGEDIT4") throw EFormatError(i + 1, "expected REGEDIT4");
  ++i;

  for (; i < lines.size(); ++i) {
    const std::size_t lineNo = i + 1;
    std::string line = Trim(lines[i]);
    // Blank lines and lines starting with ';' after trimming are skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // The header needs at least one character between the brackets, as in [x].
      if (line.back() != ']' || line.size() < 3) throw EFormatError(lineNo, "bad key header");
      std::string path = line.substr(1, line.size() - 2);
      // The key-deletion form [-...] is rejected.
      if (path[0] == '-') throw EFormatError(lineNo, "deleting keys is not supported here");
      if (!ql::reg::ParseFullPath(path)) {
        throw EFormatError(lineNo, "\"" + path + "\" is not a key path under a known root");
      }
      // A repeated key header starts a new block of its own; each value joins the last block.
      blocks.push_back(TKeyBlock{path, {}});
      continue;
    }
    if (line[0] != '"' && line[0] != '@') {
      throw EFormatError(lineNo, "not a key header or a value line");
    }
    if (blocks.empty()) throw EFormatError(lineNo, "a value before the first key header");

    ql::reg::TRegValue value;
    std::string problem;
    std::size_t pos = 0;
    // After @ the name stays empty, which marks the default value.
    if (line[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, pos, value.name, problem)) {
      throw EFormatError(lineNo, problem);
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') throw EFormatError(lineNo, "missing '='");
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::string data = line.substr(pos);

    // A quoted string must end the line and is stored with a NUL appended, so "abc" holds four
    // bytes.
    if (!data.empty() && data[0] == '"') {
      std::size_t p = 0;
      std::string textValue;
      if (!ParseQuoted(data, p, textValue, problem)) throw EFormatError(lineNo, problem);
      if (!Trim(std::string_view(data).substr(p)).empty()) {
        throw EFormatError(lineNo, "unexpected text after the closing quote");
      }
      value.type = ql::reg::kRegSz;
      value.data = textValue + std::string(1, '\0');
    } else if (data.rfind("dword:", 0) == 0) {
      uint32_t n = 0;
      if (!ParseHexNumber(Trim(std::string_view(data).substr(6)), 8, n)) {
        throw EFormatError(lineNo, "dword: needs 1 to 8 hexadecimal digits");
      }
      value.type = ql::reg::kRegDword;
      for (int k = 0; k < 4; ++k) value.data.push_back(static_cast<char>((n >> (8 * k)) & 0xff));
    } else if (data.rfind("hex", 0) == 0) {
      std::size_t colon = data.find(':');
      if (colon == std::string::npos) throw EFormatError(lineNo, "missing ':' after hex");
      // The text between "hex" and ':' picks the type: empty means binary, and "(N)" is parsed
      // straight into value.type. Anything else, such as "hexab:", is rejected.
      std::string kind = data.substr(3, colon - 3);
      if (kind.empty()) {
        value.type = ql::reg::kRegBinary;
      } else if (kind.size() >= 3 && kind.front() == '(' && kind.back() == ')' &&
                 ParseHexNumber(kind.substr(1, kind.size() - 2), 8, value.type)) {
      } else {
        throw EFormatError(lineNo, "bad type \"hex" + kind + "\"");
      }
      // The list may continue on the following lines after a backslash.
      std::string list = data.substr(colon + 1);
      // While the trimmed list ends in a backslash, the backslash is removed and the next trimmed
      // line is appended. i advances past that line, so the loop does not read it again. Errors
      // still name the value's first line.
      while (!Trim(list).empty() && Trim(list).back() == '\\') {
        list = Trim(list);
        list.pop_back();
        if (++i >= lines.size()) throw EFormatError(lineNo, "the file ends inside a hex list");
        list += Trim(lines[i]);
      }
      if (!ParseHexBytes(list, value.data, problem)) throw EFormatError(lineNo, problem);
    } else {
      // Data that is neither quoted text, dword: nor hex is rejected with the text shown.
      throw EFormatError(lineNo, "unknown value data \"" + data + "\"");
    }
    blocks.back().values.push_back(std::move(value));
  }
  return blocks;
}

}  // namespace ql::regfile
