/*
 * Keeps one libpsl context for the object's life and answers lookups by copying each view into a
 * terminated string.
 */
#include "qlPublicSuffix.h"

#include <libpsl.h>

#include <string>

#include "qlErrors.h"

namespace ql {

struct TPublicSuffixList::Impl {
  psl_ctx_t* psl = nullptr;
};

TPublicSuffixList::TPublicSuffixList() : d_(std::make_unique<Impl>()) {
  // The system's list when it is newer than the library's own.
  d_->psl = psl_latest(nullptr);
  if (d_->psl == nullptr) d_->psl = const_cast<psl_ctx_t*>(psl_builtin());
  if (d_->psl == nullptr) throw EEngineError("Cannot load the Public Suffix List");
}

TPublicSuffixList::~TPublicSuffixList() {
  // The built-in context belongs to the library and is never freed here.
  if (d_->psl != psl_builtin()) psl_free(d_->psl);
}

std::string_view TPublicSuffixList::RegistrableDomain(std::string_view domain) const {
  const std::string text(domain);  // libpsl wants a terminated string
  const char* found = psl_registrable_domain(d_->psl, text.c_str());
  if (found == nullptr) return {};
  // libpsl points into text, so the offset cuts the same tail from the caller's view, which
  // outlives the copy.
  return domain.substr(static_cast<size_t>(found - text.c_str()));
}

bool TPublicSuffixList::IsPublicSuffix(std::string_view domain) const {
  const std::string text(domain);
  return psl_is_public_suffix2(d_->psl, text.c_str(), PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

}  // namespace ql
