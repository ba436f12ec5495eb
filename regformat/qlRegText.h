// Text encodings met in registry files: UTF-8, UTF-16LE and Windows-1252.
// All functions work on byte strings; UTF-8 is the form kept in the store.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ql::regfile {

// Offset of the first byte that is not part of well-formed UTF-8 (overlong
// forms and surrogates are ill-formed); std::nullopt when all is well formed.
std::optional<std::size_t> FindInvalidUtf8(std::string_view bytes);
inline bool IsValidUtf8(std::string_view bytes) {
  return !FindInvalidUtf8(bytes);
}

// Windows-1252 bytes as UTF-8. The five bytes Windows-1252 leaves undefined
// (81, 8d, 8f, 90, 9d) become U+0081 and so on, as Windows maps them.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 as it stands when well formed, else the bytes read as Windows-1252.
std::string AsUtf8(std::string_view bytes);

// UTF-16 code units (2 bytes each, little- or big-endian) as UTF-8. 0 units
// become 0 bytes. std::nullopt for an odd number of bytes or an unpaired
// surrogate; `badUnit` then receives the index of the offending unit.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian,
                                       std::size_t* badUnit = nullptr);

// Text (read by AsUtf8) as UTF-16LE bytes, 0 bytes as 0 units.
std::string ToUtf16Le(std::string_view bytes);

// Number of UTF-16 code units of well-formed UTF-8 text.
std::size_t Utf16Length(std::string_view utf8);

// Number of characters (code points) of well-formed UTF-8 text.
std::size_t CharCount(std::string_view utf8);

}  // namespace ql::regfile
