// Text encodings of registry files (see qlRegText.h), on ICU.
#include "qlRegText.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace ql::regfile {

namespace {

// Deleter that lets the unique_ptr close the ICU converter on every way out of Windows1252ToUtf8,
// throws included.
struct TConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Two passes: the first, with no buffer, only learns the UTF-8 length; the second fills a string
// of exactly that size. Empty input returns before ICU is called.
std::string Utf16UnitsToUtf8(const std::u16string& units) {
  if (units.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = 0;
  u_strToUTF8(nullptr, 0, &needed, units.data(), static_cast<int32_t>(units.size()), &status);
  // A preflight of non-empty text always reports U_BUFFER_OVERFLOW_ERROR, so only other failures
  // are real.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    throw std::runtime_error(std::string("text conversion failed: ") + u_errorName(status));
  }
  std::string out(static_cast<std::size_t>(needed), '\0');
  status = U_ZERO_ERROR;
  // The buffer holds exactly `needed` bytes and no terminator; ICU then only warns, which
  // U_FAILURE ignores.
  u_strToUTF8(out.data(), needed, nullptr, units.data(), static_cast<int32_t>(units.size()),
              &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("text conversion failed: ") + u_errorName(status));
  }
  return out;
}

// Decodes code point by code point; one beyond U+FFFF becomes a surrogate pair, e.g. U+1F600 gives
// D83D DE00. Each input byte yields at most one unit, so reserving utf8.size() is enough.
std::u16string Utf8ToUnits(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  int32_t i = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto n = static_cast<int32_t>(utf8.size());
  while (i < n) {
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) c = 0xfffd;  // not reached: callers pass well-formed text
    if (U_IS_BMP(c)) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      out.push_back(static_cast<char16_t>(U16_LEAD(c)));
      out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  return out;
}

}  // namespace

// ASCII bytes are skipped one by one; otherwise U8_NEXT consumes a whole sequence and reports a
// negative code point when it is ill-formed, and the sequence's first byte is returned. For
// "a\xC0\x80" (overlong) that is 1.
std::optional<std::size_t> FindInvalidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {  // the common case, without the macro
      ++i;
      continue;
    }
    int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) return static_cast<std::size_t>(start);
  }
  return std::nullopt;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, TConverterCloser> conv(ucnv_open("windows-1252", &status));
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("no Windows-1252 converter: ") + u_errorName(status));
  }
  units.resize(bytes.size());
  status = U_ZERO_ERROR;
  // Windows-1252 maps each byte to exactly one UTF-16 unit, so a buffer of bytes.size() units
  // always fits.
  int32_t len = ucnv_toUChars(conv.get(), units.data(), static_cast<int32_t>(units.size()),
                              bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("Windows-1252 conversion failed: ") + u_errorName(status));
  }
  units.resize(static_cast<std::size_t>(len));
  return Utf16UnitsToUtf8(units);
}

// One bad byte makes the whole text Windows-1252: with C3 A9 elsewhere plus a lone FF, C3 A9 turns
// into two characters.
std::string AsUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool bigEndian,
                                       std::size_t* badUnit) {
  // An odd byte count is reported at the index of the half unit, e.g. 5 bytes give 2.
  if (bytes.size() % 2 != 0) {
    if (badUnit != nullptr) *badUnit = bytes.size() / 2;
    return std::nullopt;
  }
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t k = 0; k < units.size(); ++k) {
    auto b0 = static_cast<unsigned char>(bytes[2 * k]);
    auto b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
    units[k] = static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  for (std::size_t k = 0; k < units.size(); ++k) {
    char16_t u = units[k];
    // A lead followed by a trail is skipped as a pair; any other surrogate is unpaired, e.g. D800
    // 0041 fails at 0.
    if (U16_IS_LEAD(u) && k + 1 < units.size() && U16_IS_TRAIL(units[k + 1])) {
      ++k;
    } else if (U16_IS_SURROGATE(u)) {
      if (badUnit != nullptr) *badUnit = k;
      return std::nullopt;
    }
  }
  return Utf16UnitsToUtf8(units);
}

// Text that is not valid UTF-8 is read as Windows-1252 first; each unit is then written low byte
// first.
std::string ToUtf16Le(std::string_view bytes) {
  std::u16string units = IsValidUtf8(bytes) ? Utf8ToUnits(bytes) : Utf8ToUnits(AsUtf8(bytes));
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xff));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    // Counts sequence starts; a 4-byte lead (F0 and above) counts 2 for its surrogate pair, so
    // "a€😀" gives 4.
    if ((b & 0xc0) != 0x80) n += b >= 0xf0 ? 2 : 1;
  }
  return n;
}

std::size_t CharCount(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) {
    // Counts bytes that are not continuation bytes (10xxxxxx), one per code point.
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  }
  return n;
}

}  // namespace ql::regfile
