// Helpers shared by the engine's list tests.
#pragma once

#include <string>
#include <vector>

#include "qlAddressList.h"

namespace ql::test {

// Every line of a list, in order.
inline std::vector<std::string> Lines(const TAddressList& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Get(i));
  return out;
}

}  // namespace ql::test
