// qlIntlAddress: the address check for international addresses, beside the
// ASCII one of qlEmailUtils.
//
// An international address passes every rule of the ASCII check but the
// table's verdict on bytes from 0x80 up: exactly one "@", neither first nor
// last; a "." after it; no "." first or last; every ASCII character valid in
// the table. Besides:
//  - the text is valid UTF-8 in NFC;
//  - the local part's other characters (RFC 6532) are assigned code points
//    that are no control, format character (but ZWNJ and ZWJ, which words of
//    some scripts need), space or separator, private-use character or
//    non-character, and it does not begin with a combining mark;
//  - a domain that is ASCII without an A-label is checked as by the ASCII
//    check; any other must be a valid international domain name
//    (qlIdnDomain.h), in U-labels, A-labels or both.
// Quoted local parts are not accepted, as by the ASCII check.
//
// Pure functions without locks that throw nothing: Clean List runs them on
// several threads.
#pragma once

#include <cstddef>
#include <string_view>

namespace ql {

// The index of the "@" of an international address, or npos.
size_t IntlEmailSeparator(std::string_view text) noexcept;
bool IsValidIntlEmail(std::string_view text) noexcept;

// The address check of Clean List and Check List. Without international it
// is ValidEmailSeparator. With it, an ASCII address whose domain has no
// A-label is still judged by ValidEmailSeparator alone, and any other text
// by IntlEmailSeparator: so only addresses with non-ASCII characters or
// A-labels can fare otherwise.
size_t EmailSeparator(std::string_view text, bool international) noexcept;

// True when the local part of an address (the text before its first "@")
// holds a character outside ASCII: only mail servers that offer SMTPUTF8
// take such an address.
bool NeedsSmtpUtf8(std::string_view address) noexcept;

}  // namespace ql
