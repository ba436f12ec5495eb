// The REGEDIT4 text form of registry keys, as written and read by quillon-reg.
//
// Form: the line "REGEDIT4", a blank line, then per key a header line
// "[HKEY_CURRENT_USER\Software\...]", one line per value and a blank line.
// A value line is `"Name"=<data>` (`@=<data>` for the default value, the one
// with the empty name); in names and texts a backslash and a double quote are
// escaped with a backslash. Data:
//   "text"            type 1 whose bytes are the text and one 0 byte
//   dword:0000001e    type 4 with exactly 4 bytes (little-endian)
//   hex:01,ab         type 3, the bytes as stored
//   hex(N):01,ab      any other type N (hexadecimal), the bytes as stored
// Text that cannot be shown safely on one line (line breaks, control
// characters, 0 bytes, invalid UTF-8, or no single trailing 0 byte) is
// written as hex(1). Long hex lists continue on the next line after a
// trailing backslash. Blank lines and lines starting with ';' are ignored
// when reading; line ends may be LF or CR LF.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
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

// Reads a whole file; throws EFormatError at the first line not in the form.
std::vector<TKeyBlock> ParseFile(const std::string& text);

}  // namespace ql::regfile
