// quillon-cli check-domains against a DNS server on the loopback address.
#include "cli_testutil.h"
#include "qlTestDnsServer.h"

namespace ql::test {
namespace {

using CliDomains = TCliFixture;

// Domains are lower-cased and listed once each, in order of first appearance. Multi.TEST and
// multi.test give one line, and the line without an @ gives none. The IDN domain is shown in
// Unicode, but its MX host in punycode. A domain outside the zone gets REFUSED and counts as
// unknown. The exit code stays 0 whatever the findings.
TEST_F(CliDomains, OneLinePerDistinctDomainInOrderOfFirstAppearance) {
  const TTestDnsServer server(StandardZone());
  Put("a.adr",
      "x@Multi.TEST\r\nnot an address\r\ny@aonly.test\r\nz@multi.test\r\n"
      "w@V6ONLY.test\r\nq@nullmx.test\r\n");
  Put("b.adr", "p@nothing.test\r\nr@missing.test\r\ns@Bücher.TEST\r\nt@elsewhere.example\r\n");
  const RunResult r =
      Run({"check-domains", "--server", server.Address(), "--timeout", "2", "a.adr", "b.adr"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "multi.test\tmail\t10 mx1.multi.test, 20 mx2.multi.test, 30 mx3.multi.test\n"
            "aonly.test\tmail\tA\n"
            "v6only.test\tmail\tAAAA\n"
            "nullmx.test\tno-mail\tnull MX\n"
            "nothing.test\tno-mail\tno MX, A or AAAA\n"
            "missing.test\tno-domain\tNXDOMAIN\n"
            "bücher.test\tmail\t10 mx.xn--bcher-kva.test\n"
            "elsewhere.example\tunknown\tREFUSED\n");
}

// A server that never replies gives "unknown" with "time-out" rather than an error exit. The "="
// forms of --server and --timeout are accepted here too.
TEST_F(CliDomains, ServerThatNeverAnswers) {
  const TSilentDnsServer server;
  Put("a.adr", "x@multi.test\r\n");
  const RunResult r = Run({"check-domains", "--server=" + server.Address(), "--timeout=1",
                           "--concurrency", "1", "a.adr"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "multi.test\tunknown\ttime-out\n");
}

// Bad server addresses, bad ports (70000 is above 65535) and unreadable inputs exit 1. Bad or
// missing options exit 2. No case writes anything to standard output.
TEST_F(CliDomains, Errors) {
  Put("a.adr", "x@multi.test\r\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {{"check-domains", "--server", "dns.example.com", "a.adr"}, 1, "not an IPv4 or IPv6 address"},
      {{"check-domains", "--server", "127.0.0.1:70000", "a.adr"}, 1, "bad port"},
      {{"check-domains", "--server", "127.0.0.1", "missing.adr"}, 1, "missing.adr"},
      {{"check-domains", "--timeout", "0", "a.adr"}, 2, "--timeout"},
      {{"check-domains", "--concurrency", "x", "a.adr"}, 2, "--concurrency"},
      {{"check-domains"}, 2, "no input FILE"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    // Labels each failure by the case's last argument.
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace ql::test
