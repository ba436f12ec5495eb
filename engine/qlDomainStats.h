// Domain statistics of an address list: how many lines name each domain.
//
// The domain of a line is the text after its first "@" (as SplitEmail takes
// it; it may be empty). Domains are counted together when they are equal with
// ASCII letter case ignored, as the lists compare them; the spelling shown is
// the one met first. Lines without an "@" (empty lines included) are counted
// apart. Domains come largest count first; equal counts in ascending byte
// order of the domains with ASCII letters folded to lower case, so the order
// does not depend on the locale or on the order of the lines.
// Shares are percentages of all lines counted, lines without "@" included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qlAddressList.h"

namespace ql {

struct TDomainCount {
  std::string domain;
  uint64_t count = 0;
};

struct TDomainStats {
  std::vector<TDomainCount> domains;
  uint64_t withoutAt = 0;  // lines without an "@"
  uint64_t lines = 0;      // every line counted
};

// Counts lines one at a time (for callers that do not hold a TAddressList).
class TDomainCounter final {
 public:
  TDomainCounter();
  ~TDomainCounter();
  TDomainCounter(const TDomainCounter&) = delete;
  TDomainCounter& operator=(const TDomainCounter&) = delete;

  void Add(std::string_view line);
  // Adds every line of list (faster than one Add per line; a list of 200,000
  // lines or more is read by two threads at once, with the same result).
  void AddList(const TAddressList& list);
  // The counts so far, sorted; the counter may go on counting afterwards.
  TDomainStats Result() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

TDomainStats CountDomains(const TAddressList& list);

// count as a percentage of total with two decimals ("12.34"; "0.00" when
// total is 0).
std::string FormatShare(uint64_t count, uint64_t total);

}  // namespace ql
