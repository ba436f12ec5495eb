// Internationalised domain names: the check and the two forms, through
// libidn2 (IDNA 2008) and ICU (UTF-8, NFC, lower case).
#include "qlIdnDomain.h"

#include <idn2.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "qlEmailUtils.h"

namespace ql {
namespace {

// The lower-cased domain: UTF-8 lower case grows a text by half at most.
constexpr size_t kLoweredCapacity = 2 * kLongestIdnDomain + 1;

bool IsAsciiText(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool IsALabel(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// The label of text that begins at from, and from moved past it and its dot
// (to npos after the last label).
std::string_view NextLabel(std::string_view text, size_t& from) {
  const size_t dot = text.find('.', from);
  const std::string_view label =
      text.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
  from = dot == std::string_view::npos ? std::string_view::npos : dot + 1;
  return label;
}

// A U-label begins and ends with no hyphen and has none in both its third
// and fourth place.
bool HyphensAllowed(std::string_view label) {
  if (label.empty()) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  const auto* p = reinterpret_cast<const uint8_t*>(label.data());
  const auto n = static_cast<int32_t>(label.size());
  int32_t i = 0;
  U8_FWD_N(p, i, n, 2);
  return !(i + 1 < n && p[i] == '-' && p[i + 1] == '-');
}

// libidn2's results, freed with it.
struct TIdnForms {
  char* ascii = nullptr;
  char* unicode = nullptr;
  TIdnForms() = default;
  TIdnForms(const TIdnForms&) = delete;
  TIdnForms& operator=(const TIdnForms&) = delete;
  ~TIdnForms() {
    idn2_free(ascii);
    idn2_free(unicode);
  }
};

// Checks domain and gives both its forms (lower case, label for label).
bool TakeForms(std::string_view domain, TIdnForms& forms) {
  if (domain.empty() || domain.size() > kLongestIdnDomain) return false;
  // The ASCII characters, and no empty label.
  char previous = '.';
  for (const char c : domain) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '.') {
      if (previous == '.') return false;
    } else if (u < 0x80 && (c == '@' || !IsValidEmailChar(u))) {
      return false;
    }
    previous = c;
  }
  if (previous == '.') return false;
  if (!IsWellFormedUtf8(domain) || !IsNfcText(domain)) return false;

  char lowered[kLoweredCapacity];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      icu::CaseMap::utf8ToLower("", 0, domain.data(), static_cast<int32_t>(domain.size()), lowered,
                                static_cast<int32_t>(sizeof lowered - 1), nullptr, status);
  if (U_FAILURE(status) || length < 0 || static_cast<size_t>(length) >= sizeof lowered)
    return false;
  lowered[length] = '\0';

  // Lookup without the mapping of UTS #46: what is not a valid name already
  // (apart from letter case) is refused.
  if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(lowered),
                     reinterpret_cast<uint8_t**>(&forms.ascii),
                     IDN2_NO_TR46 | IDN2_NFC_INPUT) != IDN2_OK)
    return false;
  if (idn2_to_unicode_8z8z(forms.ascii, &forms.unicode, 0) != IDN2_OK) return false;
  // The U-labels in lower case already: an A-label may encode a capital
  // letter (xn--zbe, a Cherokee capital) that the lookup allows but that
  // would be refused written out, as its lower case is.
  const size_t unicodeSize = std::strlen(forms.unicode);
  status = U_ZERO_ERROR;
  const int32_t unicodeLowered =
      icu::CaseMap::utf8ToLower("", 0, forms.unicode, static_cast<int32_t>(unicodeSize), lowered,
                                static_cast<int32_t>(sizeof lowered - 1), nullptr, status);
  if (U_FAILURE(status) || unicodeLowered < 0 ||
      static_cast<size_t>(unicodeLowered) != unicodeSize ||
      std::memcmp(lowered, forms.unicode, unicodeSize) != 0)
    return false;

  // Label for label: the same number in every form, the U-labels' hyphens.
  const std::string_view ascii(forms.ascii), unicode(forms.unicode);
  size_t d = 0, a = 0, u = 0;
  while (d != std::string_view::npos) {
    if (a == std::string_view::npos || u == std::string_view::npos) return false;
    NextLabel(domain, d);
    const std::string_view asciiLabel = NextLabel(ascii, a);
    const std::string_view unicodeLabel = NextLabel(unicode, u);
    if (asciiLabel.empty() || unicodeLabel.empty()) return false;
    if (!IsAsciiText(unicodeLabel) && !HyphensAllowed(unicodeLabel)) return false;
  }
  return a == std::string_view::npos && u == std::string_view::npos;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

bool IsNfcText(std::string_view text) noexcept {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  const bool normal = nfc->isNormalizedUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
  return U_SUCCESS(status) && normal;
}

bool IsValidIdnDomain(std::string_view domain) noexcept {
  TIdnForms forms;
  return TakeForms(domain, forms);
}

bool HasALabel(std::string_view domain) noexcept {
  for (size_t from = 0; from != std::string_view::npos;)
    if (IsALabel(NextLabel(domain, from))) return true;
  return false;
}

bool HasNonAscii(std::string_view text) noexcept {
  return !IsAsciiText(text);
}

TConversion ConvertDomain(std::string_view domain, TDomainForm form, std::string& out) {
  const bool toAscii = form == TDomainForm::Ascii;
  if (toAscii ? IsAsciiText(domain) : !HasALabel(domain)) return TConversion::Unchanged;
  TIdnForms forms;
  if (!TakeForms(domain, forms)) return TConversion::Failed;
  const std::string_view converted(toAscii ? forms.ascii : forms.unicode);
  std::string result;
  result.reserve(domain.size() + 16);
  size_t d = 0, c = 0;
  while (d != std::string_view::npos) {
    const std::string_view written = NextLabel(domain, d);
    const std::string_view other = NextLabel(converted, c);
    const bool change = toAscii ? !IsAsciiText(written) : IsALabel(written);
    if (!result.empty()) result += '.';
    result.append(change ? other : written);
  }
  out = std::move(result);
  return TConversion::Converted;
}

}  // namespace ql
