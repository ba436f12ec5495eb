// Fuzz target: comma text. Whatever a text parses into, rendering those lines
// and parsing the rendering gives the same lines again, in an unsorted and in
// a sorted list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "qlAddressList.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// The lists live across runs: setting up a list's storage costs more than a
// run itself.
void RoundTrip(std::string_view text, bool sorted) {
  static ql::TAddressList lists[2][2];
  ql::TAddressList& list = lists[sorted][0];
  ql::TAddressList& back = lists[sorted][1];
  for (ql::TAddressList* l : {&list, &back}) {
    l->SetCaseSensitive(false);
    l->SetSorted(sorted);
  }
  list.SetCommaText(text);
  const std::string rendered = list.GetCommaText();
  back.SetCommaText(rendered);
  Check(back.Count() == list.Count(), "comma text lost or added lines");
  for (int i = 0; i < list.Count(); ++i) {
    Check(back.Get(i) == list.Get(i), "comma text changed a line");
  }
  Check(back.GetCommaText() == rendered, "rendering is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RoundTrip(text, false);
  RoundTrip(text, true);
  return 0;
}
