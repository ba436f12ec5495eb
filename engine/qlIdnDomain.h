// qlIdnDomain: internationalised domain names (IDNA 2008) in their two forms,
// A-labels ("xn--bcher-kva.de") and U-labels ("bücher.de").
//
// A domain is a valid international domain name when
//  - it is valid UTF-8 in NFC, at most kLongestIdnDomain bytes long, its labels
//    (separated by "." only) are none empty, and its ASCII characters are
//    letters, digits, "-" and "_" (as in the address check);
//  - lower-cased (Unicode's full lower case, root locale: letter case is the
//    only difference a name may show), it passes IDNA 2008 lookup without any
//    other mapping (libidn2): no disallowed or unassigned code points, the
//    context rules, the bidirectional rule, no leading combining mark, labels
//    of at most 63 and names of at most 255 octets as A-labels. Processing is
//    non-transitional: "ß", final sigma, ZWJ and ZWNJ are kept, never mapped.
//    Fullwidth forms and the ideographic full stop are refused, not mapped;
//  - every A-label decodes to a valid U-label and encodes back to itself;
//  - no U-label begins or ends with "-" or holds "--" in its third and
//    fourth place.
// The checks are pure, take no locks and throw nothing, so any thread may use
// them (Clean List decides on several).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ql {

// Longer domains never fit 255 octets as A-labels (a code point takes at most
// four bytes of UTF-8 and at least one character of an A-label).
constexpr size_t kLongestIdnDomain = 1020;

bool IsValidIdnDomain(std::string_view domain) noexcept;

// Text helpers shared with the address check.
bool IsWellFormedUtf8(std::string_view text) noexcept;
bool IsNfcText(std::string_view text) noexcept;

// True when a label of domain begins with "xn--" (any letter case).
bool HasALabel(std::string_view domain) noexcept;
// True when text holds a byte from 0x80 up.
bool HasNonAscii(std::string_view text) noexcept;

enum class TDomainForm { Ascii, Unicode };

enum class TConversion {
  Unchanged,  // nothing to convert: no non-ASCII label (to ASCII) or no A-label (to Unicode)
  Converted,  // out holds the domain in the form asked for
  Failed,     // not a valid international domain name
};

// The domain in form: to ASCII, every label with a non-ASCII character
// becomes its A-label; to Unicode, every A-label becomes its U-label. Other
// labels stay as written. out is set only when the result is Converted.
TConversion ConvertDomain(std::string_view domain, TDomainForm form, std::string& out);

}  // namespace ql
