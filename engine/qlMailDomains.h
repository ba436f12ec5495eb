// The distinct mail domains of an address list, for checking them one by one.
//
// The domain of a line is the text after its last "@" (a quoted local part may
// hold an "@" of its own), without one trailing dot; lines without an "@" or
// with nothing after it have none. Domains are folded to lower case: ASCII
// letters always, other letters too when the domain is valid UTF-8 (by ICU's
// root-locale rules), so "Bücher.DE" and "bücher.de" are one domain. Domains
// come in the order of their first appearance in the list, each with the
// number of lines that name it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qlAddressList.h"

namespace ql {

struct TMailDomain {
  std::string domain;  // folded to lower case
  uint64_t addresses = 0;
};

// The folded domain of line, or "" when it has none.
std::string MailDomainOf(std::string_view line);

// Every distinct domain of list in the order of first appearance.
std::vector<TMailDomain> CollectMailDomains(const TAddressList& list);

}  // namespace ql
