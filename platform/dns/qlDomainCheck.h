// Whether the domains of a list receive mail, asked over DNS.
//
// For each domain: its MX records; a domain whose only MX is the null MX
// (preference 0, exchange ".") receives none; with no MX at all its A, then
// its AAAA records stand in for it (the implicit MX); a name that does not
// exist receives none. Time-outs, server failures, refusals and unreachable
// servers are retried once and then give "unknown", never a bad verdict.
//
// Queries go to the servers of the system's resolver configuration
// (/etc/resolv.conf) or to the servers given; names are asked in their
// A-label (ASCII) form. Domains run concurrently up to a bound, each with one
// query in flight; an optional rate limit caps the queries sent per second.
// Definite results are remembered for the program's run (per server setting
// and name), so asking again costs nothing; "unknown" is asked again.
//
// Check runs on the calling thread (the window calls it from its worker). It
// counts domains on the progress seam and stops within a tenth of a second
// of progress.Cancelled(), throwing ECancelled.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qlProgress.h"

namespace ql {

enum class TDomainVerdict { Mail, NoMail, NoDomain, Unknown };

// "mail", "no-mail", "no-domain", "unknown".
const char* VerdictName(TDomainVerdict verdict);

struct TDomainResult {
  TDomainVerdict verdict = TDomainVerdict::Unknown;
  // mail: "10 mx1.example.com, 20 mx2.example.com", "A" or "AAAA";
  // no-mail: "null MX" or "no MX, A or AAAA"; no-domain: "NXDOMAIN" or
  // "not a domain name"; unknown: "time-out", "SERVFAIL", "REFUSED", ...
  std::string detail;
};

struct TDomainCheckOptions {
  // "" for the system's configuration, else servers as "HOST[:PORT]"
  // separated by commas; HOST is an IPv4 or IPv6 address ("[::1]:53").
  std::string servers;
  int timeoutMs = 3000;      // per try; every query is tried twice at most
  int concurrency = 64;      // domains in flight
  int queriesPerSecond = 0;  // 0: no limit
};

// The A-label form of a domain for a query ("bücher.de" -> "xn--bcher-kva.de"),
// lower case, without a trailing dot; "" when it is not a valid domain name.
std::string DomainToQueryName(std::string_view domain);

class TDomainChecker final {
 public:
  // Throws EDnsError when the servers are malformed or the resolver cannot
  // start (no configuration).
  explicit TDomainChecker(TDomainCheckOptions options);
  ~TDomainChecker();
  TDomainChecker(const TDomainChecker&) = delete;
  TDomainChecker& operator=(const TDomainChecker&) = delete;

  // The servers asked, "127.0.0.1:53, [::1]:53", and whether they come from
  // the system's configuration.
  std::string Servers() const;
  bool SystemServers() const;

  // One result per domain, in order; equal names are asked once.
  std::vector<TDomainResult> Check(const std::vector<std::string>& domains, TProgress& progress);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// A resolver that cannot start or a malformed server setting.
class EDnsError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ql
