// Compare Lists: which addresses two lists share and which only one holds.
//
// Lines are compared ignoring ASCII letter case, as the duplicate rule does.
// Each set keeps the order of the list its lines come from and the first
// occurrence of each line only: "in both" and "only in the first" come from
// the first list, "only in the second" from the second.
#pragma once

#include <cstdint>
#include <vector>

#include "qlAddressList.h"

namespace ql {

enum class TCompareSet { Both, OnlyFirst, OnlySecond };

struct TCompareCounts {
  uint64_t both = 0;
  uint64_t onlyFirst = 0;
  uint64_t onlySecond = 0;
};

struct TCompareResult {
  TCompareCounts counts;
  // The indices of the chosen set's lines in the list they come from.
  std::vector<int> lines;
};

TCompareResult CompareLists(const TAddressList& first, const TAddressList& second,
                            TCompareSet chosen);

// Appends the chosen set's lines to target (in one update bracket); target is
// neither of the two lists compared.
void AddCompareSet(const TAddressList& first, const TAddressList& second, TCompareSet chosen,
                   const TCompareResult& result, TAddressList& target);

}  // namespace ql
