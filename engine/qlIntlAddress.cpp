// The international address check.
#include "qlIntlAddress.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "qlEmailUtils.h"
#include "qlIdnDomain.h"

namespace ql {
namespace {

constexpr UChar32 kZeroWidthNonJoiner = 0x200C;
constexpr UChar32 kZeroWidthJoiner = 0x200D;

// Whether a code point from 0x80 up may stand in a local part.
bool LocalPartCodePoint(UChar32 c, bool first) {
  const uint32_t refused = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK |
                           U_GC_CN_MASK | U_GC_ZS_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;
  const uint32_t category = U_GET_GC_MASK(c);
  if (first && (category & U_GC_M_MASK) != 0) return false;
  if ((category & refused) != 0 && c != kZeroWidthNonJoiner && c != kZeroWidthJoiner) return false;
  return !u_isUWhiteSpace(c) && !U_IS_UNICODE_NONCHAR(c);
}

// The local part's characters from 0x80 up (the text is well-formed UTF-8).
bool LocalPartAllowed(std::string_view local) {
  const auto* p = reinterpret_cast<const uint8_t*>(local.data());
  const auto n = static_cast<int32_t>(local.size());
  for (int32_t i = 0; i < n;) {
    const bool first = i == 0;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
    if (c >= 0x80 && !LocalPartCodePoint(c, first)) return false;
  }
  return true;
}

// Verdicts on domains checked by IsValidIdnDomain, remembered per thread in a
// small direct-mapped table: lists hold few distinct domains, and the check
// (lower case, IDNA lookup) costs far more than a lookup here.
class TDomainMemo final {
 public:
  static constexpr size_t kSlots = 256;
  static constexpr size_t kLongest = 48;  // longer domains are checked each time

  bool Valid(std::string_view domain) {
    if (domain.size() > kLongest) return IsValidIdnDomain(domain);
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : domain) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    TSlot& slot = slots_[hash % kSlots];
    if (slot.used && slot.hash == hash && slot.length == domain.size() &&
        std::memcmp(slot.bytes, domain.data(), domain.size()) == 0)
      return slot.valid;
    slot.used = true;
    slot.hash = hash;
    slot.length = static_cast<unsigned char>(domain.size());
    std::memcpy(slot.bytes, domain.data(), domain.size());
    slot.valid = IsValidIdnDomain(domain);
    return slot.valid;
  }

 private:
  struct TSlot {
    uint64_t hash = 0;
    bool used = false;
    bool valid = false;
    unsigned char length = 0;
    char bytes[kLongest] = {};
  };
  std::array<TSlot, kSlots> slots_{};
};

bool ValidIdnDomainRemembered(std::string_view domain) {
  thread_local TDomainMemo memo;
  return memo.Valid(domain);
}

}  // namespace

size_t IntlEmailSeparator(std::string_view text) noexcept {
  constexpr size_t npos = std::string_view::npos;
  const size_t n = text.size();
  if (n < 3 || text.front() == '.' || text.back() == '.') return npos;
  // The rules of the ASCII check, bytes from 0x80 up aside.
  size_t at = npos;
  bool dotAfter = false;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) continue;
    if (c == '@') {
      if (at != npos) return npos;
      at = i;
    } else if (!IsValidEmailChar(c)) {
      return npos;
    } else if (c == '.' && at != npos) {
      dotAfter = true;
    }
  }
  if (at == npos || at == 0 || at == n - 1 || !dotAfter) return npos;
  if (!IsWellFormedUtf8(text) || !IsNfcText(text)) return npos;
  if (!LocalPartAllowed(text.substr(0, at))) return npos;
  const std::string_view domain = text.substr(at + 1);
  if ((HasNonAscii(domain) || HasALabel(domain)) && !ValidIdnDomainRemembered(domain)) return npos;
  return at;
}

bool IsValidIntlEmail(std::string_view text) noexcept {
  return IntlEmailSeparator(text) != std::string_view::npos;
}

size_t EmailSeparator(std::string_view text, bool international) noexcept {
  const size_t at = ValidEmailSeparator(text);
  if (!international) return at;
  if (at != std::string_view::npos) {
    // ASCII: only a domain with an A-label is judged anew.
    return HasALabel(text.substr(at + 1)) ? IntlEmailSeparator(text) : at;
  }
  return HasNonAscii(text) ? IntlEmailSeparator(text) : std::string_view::npos;
}

bool NeedsSmtpUtf8(std::string_view address) noexcept {
  return HasNonAscii(address.substr(0, address.find('@')));
}

}  // namespace ql
