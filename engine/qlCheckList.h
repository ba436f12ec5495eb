// Check List: flags the addresses of a list that will bounce or hurt a
// sender, without changing the list.
//
// Only lines that pass the address check are looked at; the domain is the
// text after the "@", compared in lower case.
//  - disposable: the domain, or a parent domain of it down to its registrable
//    domain (Public Suffix List), is a listed disposable domain; a domain
//    that is, or lies under, an allowed domain is never flagged. Detail: the
//    listed domain that matched (the most specific).
//  - role: the local part is a role name, compared by RoleKey (letter case
//    and the separators "-", "_", "." ignored). Detail: the role name.
//  - typo: the domain has a mistyped top-level domain ("gmail.con"), or lies
//    one or two edits (insertion, deletion, substitution, transposition of
//    neighbours) from a well-known mailbox domain. Never for a known real
//    domain, nor by edits for a domain frequent in the list itself (at least
//    kFrequentDomainLines lines and one line in kFrequentDomainShare of the
//    addresses checked). Detail: the suggested address.
//  - international: the local part holds characters beyond ASCII, so only
//    mail servers that offer SMTPUTF8 take the address. Detail: "needs
//    SMTPUTF8". With this check chosen, lines that pass the international
//    address check (qlIntlAddress.h) are looked at too, by every check.
// One pass decides all three for every line; each distinct domain is looked
// up once. Large lists are read by two threads with the same result. The
// list must not change while it is checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qlAddressList.h"
#include "qlCheckData.h"
#include "qlProgress.h"

namespace ql {

enum class TCheckCategory : uint8_t { Disposable = 0, Role = 1, Typo = 2, International = 3 };
constexpr int kCheckCategories = 4;
// "disposable", "role", "typo", "international".
const char* CategoryName(TCheckCategory category);

constexpr uint64_t kFrequentDomainLines = 10;
constexpr uint64_t kFrequentDomainShare = 1000;

struct TCheckOptions {
  bool disposable = true;
  bool roles = true;
  bool typos = true;
  bool international = true;
  // Domains never flagged as disposable, with their subdomains.
  std::vector<std::string> allow;
};

struct TCheckHit {
  int line = 0;
  TCheckCategory category = TCheckCategory::Disposable;
  uint32_t detail = 0;  // into TCheckResult::details
};

struct TCheckResult {
  // In list order; a line flagged by several checks has one hit each, in
  // the order of the categories.
  std::vector<TCheckHit> hits;
  // Listed domains, role names and suggested domains the hits point at.
  std::vector<std::string> details;
  uint64_t counts[kCheckCategories] = {0, 0, 0, 0};  // hits per category
  uint64_t checked = 0;                              // lines that pass the address check

  // The detail of hit on line (the text of that line): the listed domain,
  // the role name, the suggested address (local part, "@", domain), or
  // "needs SMTPUTF8".
  std::string Detail(const TCheckHit& hit, std::string_view line) const;
};

// Runs the chosen checks in three parts of progress; a cancel asked for
// between them or while lines are read throws ECancelled.
TCheckResult CheckList(const TAddressList& list, const TCheckData& data,
                       const TCheckOptions& options, TProgress& progress);

// Damerau-Levenshtein distance (optimal string alignment) of a and b when it
// is at most limit, else limit + 1.
int EditDistanceAtMost(std::string_view a, std::string_view b, int limit);

}  // namespace ql
