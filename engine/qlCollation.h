// Collation of address list lines.
//
// Compare(a, b) is the ICU collation of the process's default locale (as the
// environment sets it; the C locale gives ICU's POSIX locale) at tertiary
// strength, of the two lines with ASCII letters folded to lower case (unless
// caseSensitive), bytes read as UTF-8; ties are broken by comparing the
// (folded) bytes unsigned. So two lines compare equal exactly when they are
// equal after folding ASCII letter case, and the order is total.
// One collator per process, opened on first use; SetCollationLocale lets tests
// and tools choose the locale before (or between) uses.
#pragma once

#include <string>
#include <string_view>

namespace ql {

int Compare(std::string_view a, std::string_view b, bool caseSensitive = false);
// Replaces the process collator with one for the given ICU locale id ("" = default).
void SetCollationLocale(const std::string& localeId);
// The ICU locale id the current collator was opened for.
std::string CollationLocale();

// The ASCII fast path of the case-insensitive comparison: a table of ranks
// (1..69) for the printable ASCII bytes 0x20..0x7E with "A".."Z" ranked as
// "a".."z", 0 for every other byte. Two lines made only of such bytes compare
// as their rank sequences (shorter first on a common prefix), exactly as
// Compare does. nullptr when the current locale's collation was not proven at
// start-up to order such lines that way (contractions, ignorable or tied
// characters); callers then use Compare.
const unsigned char* FastCollationRanks();

// A byte string whose unsigned lexicographic order is exactly Compare's
// order: the ICU sort key of the (folded) line followed by its (folded) bytes.
std::string CollationKey(std::string_view line, bool caseSensitive = false);

}  // namespace ql
