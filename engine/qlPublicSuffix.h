// The Public Suffix List: where a domain's registrable part begins.
//
// Wraps libpsl with the newest list the system holds (Debian's publicsuffix
// package, else the one built into the library). Domains are given in lower
// case. Loaded once; lookups only read, from any thread.
#pragma once

#include <memory>
#include <string_view>

namespace ql {

class TPublicSuffixList final {
 public:
  // Throws EEngineError when no list can be loaded.
  TPublicSuffixList();
  ~TPublicSuffixList();
  TPublicSuffixList(const TPublicSuffixList&) = delete;
  TPublicSuffixList& operator=(const TPublicSuffixList&) = delete;

  // The registrable domain of domain (its public suffix and one label more:
  // "mail.example.co.uk" gives "example.co.uk"), as the tail of domain; empty
  // when domain is itself a public suffix or has none.
  std::string_view RegistrableDomain(std::string_view domain) const;
  // True when domain is a public suffix ("com", "co.uk").
  bool IsPublicSuffix(std::string_view domain) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace ql
