// The DNS check against real servers on the loopback address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qlDomainCheck.h"
#include "qlErrors.h"
#include "qlTestDnsServer.h"

namespace ql {
namespace {

using test::StandardZone;
using test::TSilentDnsServer;
using test::TTestDnsServer;

// Progress sink for the tests: it records the total the checker announces and lets another thread
// request cancellation. cancel is atomic because it is set from a thread other than the one
// running Check. PartsComplete is inherited from TNullProgress.
class TTestProgress final : public TNullProgress {
 public:
  void SetTotalParts(int parts) override { total = parts; }
  bool Cancelled() const override { return cancel.load(); }
  int total = -1;
  std::atomic<bool> cancel{false};
};

// Options aimed at one server with a per-query time-out in milliseconds; every other field keeps
// its default.
TDomainCheckOptions At(const std::string& server, int timeoutMs = 2000) {
  TDomainCheckOptions options;
  options.servers = server;
  options.timeoutMs = timeoutMs;
  return options;
}

// All cases go through a single Check call, so results must come back one per domain and in input
// order.
TEST(DomainCheck, VerdictsAgainstALocalServer) {
  const TTestDnsServer server(StandardZone());
  struct Case {
    const char* domain;
    TDomainVerdict verdict;
    const char* detail;
  };
  const Case cases[] = {
      {"multi.test", TDomainVerdict::Mail,
       "10 mx1.multi.test, 20 mx2.multi.test, 30 mx3.multi.test"},
      {"aonly.test", TDomainVerdict::Mail, "A"},
      {"v6only.test", TDomainVerdict::Mail, "AAAA"},
      {"nullmx.test", TDomainVerdict::NoMail, "null MX"},
      {"nothing.test", TDomainVerdict::NoMail, "no MX, A or AAAA"},
      {"missing.test", TDomainVerdict::NoDomain, "NXDOMAIN"},
      {"sub.missing.test", TDomainVerdict::NoDomain, "NXDOMAIN"},
      // Asked as xn--bcher-kva.test, whatever the letter case.
      {"bücher.test", TDomainVerdict::Mail, "10 mx.xn--bcher-kva.test"},
      {"BÜCHER.TEST", TDomainVerdict::Mail, "10 mx.xn--bcher-kva.test"},
      {"xn--bcher-kva.test", TDomainVerdict::Mail, "10 mx.xn--bcher-kva.test"},
      // The server refuses names it does not serve: retried, then unknown.
      {"elsewhere.example", TDomainVerdict::Unknown, "REFUSED"},
      {"no spaces.test", TDomainVerdict::NoDomain, "not a domain name"},
      {"a..test", TDomainVerdict::NoDomain, "not a domain name"},
  };
  std::vector<std::string> domains;
  for (const Case& c : cases) domains.push_back(c.domain);
  TDomainChecker checker(At(server.Address()));
  TTestProgress progress;
  const std::vector<TDomainResult> results = checker.Check(domains, progress);
  ASSERT_EQ(results.size(), domains.size());
  for (size_t i = 0; i < domains.size(); ++i) {
    SCOPED_TRACE(domains[i]);
    // Verdicts are compared through VerdictName, so a mismatch prints readable names rather than
    // enum values.
    EXPECT_STREQ(VerdictName(results[i].verdict), VerdictName(cases[i].verdict));
    EXPECT_EQ(results[i].detail, cases[i].detail);
  }
  // The total is announced as the number of domains asked, here 13.
  EXPECT_EQ(progress.total, static_cast<int>(domains.size()));
  EXPECT_EQ(progress.PartsComplete(), static_cast<int>(domains.size()));
}

TEST(DomainCheck, ServerThatNeverAnswersIsUnknownAfterOneRetry) {
  const TSilentDnsServer server;
  // A 200 ms time-out keeps the two unanswered attempts short.
  TDomainChecker checker(At(server.Address(), 200));
  TTestProgress progress;
  const auto results = checker.Check({"multi.test"}, progress);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].verdict, TDomainVerdict::Unknown);
  EXPECT_EQ(results[0].detail, "time-out");
  EXPECT_EQ(server.QueriesSeen(), 2);  // the query and its one retry
  // Unknown is not remembered: the next check asks again.
  checker.Check({"multi.test"}, progress);
  // QueriesSeen drained the socket at the first count, so this 2 counts only the fresh query and
  // retry of the second Check, showing nothing was kept for the unknown result.
  EXPECT_EQ(server.QueriesSeen(), 2);
}

TEST(DomainCheck, CancelStopsASlowCheck) {
  const TSilentDnsServer server;
  // With a 60 s time-out the three domains would take minutes without cancellation. The canceller
  // waits for the first query so the flag is set while a check is in flight.
  TDomainChecker checker(At(server.Address(), 60000));
  TTestProgress progress;
  std::thread canceller([&] {
    while (server.QueriesSeen() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    progress.cancel = true;
  });
  // Cancellation ends Check with ECancelled instead of returning partial results.
  EXPECT_THROW(checker.Check({"a.test", "b.test", "c.test"}, progress), ECancelled);
  canceller.join();
}

TEST(DomainCheck, AThousandDomainsAtOnce) {
  std::vector<std::string> zone;
  std::vector<std::string> domains;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "d" + std::to_string(i) + ".bulk.test";
    domains.push_back(name);
    if (i % 10 == 0) continue;  // every tenth does not exist
    zone.push_back(i % 2 == 0 ? "mx-host=" + name + ",mx." + name + ",5"
                              : "host-record=" + name + ",192.0.2." + std::to_string(i % 250));
  }
  const TTestDnsServer server(zone);
  TDomainCheckOptions options = At(server.Address(), 3000);
  // Up to 100 queries in flight at once against one dnsmasq.
  options.concurrency = 100;
  TDomainChecker checker(options);
  TTestProgress progress;
  const auto results = checker.Check(domains, progress);
  ASSERT_EQ(results.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(domains[i]);
    if (i % 10 == 0) {
      EXPECT_EQ(results[i].verdict, TDomainVerdict::NoDomain);
    } else if (i % 2 == 0) {
      EXPECT_EQ(results[i].detail, "5 mx." + domains[i]);
    } else {
      EXPECT_EQ(results[i].detail, "A");
    }
  }
  EXPECT_EQ(progress.PartsComplete(), 1000);
}

TEST(DomainCheck, RateLimitAndEqualNamesStillGiveEveryResult) {
  const TTestDnsServer server(StandardZone());
  TDomainCheckOptions options = At(server.Address());
  // 50 queries per second with only two in flight: the duplicate aonly.test must still get its own
  // result in third place.
  options.queriesPerSecond = 50;
  options.concurrency = 2;
  TDomainChecker checker(options);
  TTestProgress progress;
  const auto results = checker.Check({"aonly.test", "nullmx.test", "aonly.test"}, progress);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].detail, "A");
  EXPECT_EQ(results[1].detail, "null MX");
  EXPECT_EQ(results[2].detail, "A");
  EXPECT_EQ(progress.PartsComplete(), 3);
}

TEST(DomainCheck, ResultsAreRememberedForTheRun) {
  std::string address;
  {
    // The inner scope destroys this server before the second checker is built.
    const TTestDnsServer server({"mx-host=remembered.test,mx.remembered.test,7"});
    address = server.Address();
    TDomainChecker checker(At(address));
    TTestProgress progress;
    EXPECT_EQ(checker.Check({"remembered.test"}, progress)[0].detail, "7 mx.remembered.test");
  }
  // The server is gone; a new checker for the same server knows the answer.
  TDomainChecker checker(At(address, 200));
  TTestProgress progress;
  const auto results = checker.Check({"remembered.test"}, progress);
  EXPECT_EQ(results[0].verdict, TDomainVerdict::Mail);
  EXPECT_EQ(results[0].detail, "7 mx.remembered.test");
}

TEST(DomainCheck, MalformedServersAreRefused) {
  // Rejected forms: a host name instead of an address, port 0 and port 99999 outside 1 to 65535, a
  // non-numeric port, an unclosed IPv6 bracket, an octet above 255 and a trailing comma.
  for (const char* bad : {"dns.example.com", "127.0.0.1:0", "127.0.0.1:99999", "127.0.0.1:x",
                          "[::1", "300.1.1.1", "127.0.0.1,", ""}) {
    SCOPED_TRACE(bad);
    if (*bad == '\0') continue;  // empty means the system's configuration
    EXPECT_THROW(TDomainChecker(At(bad)), EDnsError);
  }
  // Accepted forms: a bracketed IPv6 address with a port, and a comma-separated list mixing an
  // address with a port and one without.
  EXPECT_NO_THROW(TDomainChecker(At("[::1]:5353")));
  EXPECT_NO_THROW(TDomainChecker(At("127.0.0.1:53,::1")));
  // Servers returns the configured text as given.
  EXPECT_EQ(TDomainChecker(At("127.0.0.1:5353")).Servers(), "127.0.0.1:5353");
}

TEST(DomainCheck, QueryNames) {
  // Query names are lowercased, lose a trailing dot and have non-ASCII labels turned into xn--
  // form; an empty result means the domain was rejected (empty, empty or leading label, blanks,
  // '@', invalid UTF-8).
  const std::pair<const char*, const char*> cases[] = {
      {"Example.COM", "example.com"},
      {"example.com.", "example.com"},
      {"bücher.de", "xn--bcher-kva.de"},
      {"BÜCHER.de", "xn--bcher-kva.de"},
      {"例子.测试", "xn--fsqu00a.xn--0zwm56d"},
      {"", ""},
      {"a..b", ""},
      {".a", ""},
      {"a b.com", ""},
      {"x@y.com", ""},
      {"\xff.com", ""},
  };
  for (const auto& [domain, name] : cases) EXPECT_EQ(DomainToQueryName(domain), name) << domain;
  // DNS labels hold at most 63 octets: 64 a's are rejected, 63 are kept.
  EXPECT_EQ(DomainToQueryName(std::string(64, 'a') + ".com"), "");
  EXPECT_EQ(DomainToQueryName(std::string(63, 'a') + ".com"), std::string(63, 'a') + ".com");
}

}  // namespace
}  // namespace ql
