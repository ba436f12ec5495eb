// Fuzz target: the international address check and the conversion of
// domains between A-labels and U-labels.
//
// Input: any bytes, taken as one text. Checks: without the option the check
// is the ASCII one; an ASCII text without an A-label fares the same with it;
// an accepted text has its "@" where the check says; a domain that converts
// is valid in its new form and converts back to a valid domain.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qlEmailUtils.h"
#include "qlIdnDomain.h"
#include "qlIntlAddress.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

void CheckConversion(std::string_view domain, ql::TDomainForm form) {
  std::string out;
  const ql::TConversion result = ql::ConvertDomain(domain, form, out);
  if (result == ql::TConversion::Failed) {
    Check(!ql::IsValidIdnDomain(domain), "a valid domain did not convert");
    return;
  }
  if (result != ql::TConversion::Converted) return;
  Check(ql::IsValidIdnDomain(domain), "an invalid domain converted");
  Check(ql::IsValidIdnDomain(out), "a converted domain is not valid");
  std::string back;
  const ql::TDomainForm other =
      form == ql::TDomainForm::Ascii ? ql::TDomainForm::Unicode : ql::TDomainForm::Ascii;
  Check(ql::ConvertDomain(out, other, back) != ql::TConversion::Failed,
        "a converted domain does not convert back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t ascii = ql::ValidEmailSeparator(text);
  Check(ql::EmailSeparator(text, false) == ascii, "the option off is not the ASCII check");
  const size_t intl = ql::EmailSeparator(text, true);
  if (!ql::HasNonAscii(text) &&
      (ascii == std::string_view::npos || !ql::HasALabel(text.substr(ascii + 1))))
    Check(intl == ascii, "an ASCII address without an A-label fared otherwise");
  if (intl != std::string_view::npos) {
    Check(intl < text.size() && text[intl] == '@' && text.find('@') == intl,
          "the separator is not the one @");
    Check(ql::IsValidIntlEmail(text) || ascii == intl, "kept by neither check");
  }
  const size_t at = text.find('@');
  const std::string_view domain = at == std::string_view::npos ? text : text.substr(at + 1);
  CheckConversion(domain, ql::TDomainForm::Ascii);
  CheckConversion(domain, ql::TDomainForm::Unicode);
  return 0;
}
