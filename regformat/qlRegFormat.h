// The registry file forms (.reg text) written and read by quillon-reg.
//
// Plain form (REGEDIT4, UTF-8, LF): the line "REGEDIT4", a blank line, then
// per key a header line "[HKEY_CURRENT_USER\Software\...]", one line per
// value and a blank line. A value line is `"Name"=<data>` (`@=<data>` for the
// default value, the one with the empty name); in names and texts a backslash
// and a double quote are escaped with a backslash. Data:
//   "text"            type 1 whose bytes are the text and one 0 byte
//   dword:0000001e    type 4 with exactly 4 bytes (little-endian)
//   hex:01,ab         type 3, the bytes as stored
//   hex(N):01,ab      any other type N (hexadecimal), the bytes as stored
// Text that cannot be shown safely on one line (line breaks, control
// characters, 0 bytes, invalid UTF-8, or no single trailing 0 byte) is
// written as hex(1). Long hex lists continue on the next line after a
// trailing backslash.
//
// Unicode form ("Windows Registry Editor Version 5.00", UTF-16LE with a
// byte-order mark, CR LF), the one Windows' registry editor writes: the same
// lines, but texts of types 1, 2 and 7 in hex lists are UTF-16LE, and line
// breaks in "text" are written as \n and \r.
//
// Reading takes either form in UTF-16 with a byte-order mark, UTF-8 with or
// without one, or 8-bit Windows-1252 (a file that is not valid UTF-8); line
// ends CR LF, LF or CR. Besides the above it takes the escapes \n and \r
// in quotes, `[-KEY]` (delete the key with everything below it), `"Name"=-`
// and `@=-` (delete a value), a ';' comment after a value, and a trailing
// comma in a hex list. Texts are stored as UTF-8.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qlRegistryStore.h"

namespace ql::regfile {

// One key of a file: its full path (root name included) and its values.
struct TKeyBlock {
  std::string fullPath;
  std::vector<ql::reg::TRegValue> values;
};

// A file that is not in the form above: the message names the 1-based line.
class EFormatError final : public std::runtime_error {
 public:
  EFormatError(std::size_t line, const std::string& problem);
  std::size_t Line() const { return line_; }

 private:
  std::size_t line_;
};

// Writes the file header ("REGEDIT4" and a blank line).
std::string FormatHeader();
// Writes one key block (header line, value lines, blank line). Throws
// std::runtime_error for a name that cannot be written on one line.
std::string FormatKey(const TKeyBlock& block);

// The Unicode form. Header and key blocks come as UTF-8 text with CR LF;
// EncodeUnicodeFile turns the whole text into the file's bytes (byte-order
// mark and UTF-16LE). Stored bytes that are not valid UTF-8 are read as
// Windows-1252. Throws like FormatKey.
std::string FormatHeaderUnicode();
std::string FormatKeyUnicode(const TKeyBlock& block);
std::string EncodeUnicodeFile(std::string_view utf8Text);

// True when a key or value name can be written on one line (no CR, LF or 0).
bool IsWritableName(std::string_view name);

// Limits enforced when reading: the store's (key path depth below the root,
// and the length of one key or value name in characters).
using ql::reg::kMaxKeyDepth;
using ql::reg::kMaxNameChars;

// What one line of a file asks for.
struct TImportValue {
  ql::reg::TRegValue value;
  bool remove = false;  // "Name"=- : delete the value
};
struct TImportBlock {
  std::string fullPath;
  bool removeKey = false;  // [-KEY]: delete the key with everything below it
  std::vector<TImportValue> values;
};

// Reads a whole file (its bytes, in any encoding above); throws EFormatError
// at the first line not in either form. With warnings, what the reading did
// silently is added to it: a file of UTF-8 text with a byte that is not UTF-8
// is read as Windows-1252, and the warning names the line of that byte.
std::vector<TImportBlock> ParseFile(std::string_view bytes,
                                    std::vector<std::string>* warnings = nullptr);

}  // namespace ql::regfile
