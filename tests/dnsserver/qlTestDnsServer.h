// DNS servers on the loopback address for tests, started and stopped by the
// test itself; nothing is asked of any server outside the machine.
//
// TTestDnsServer runs dnsmasq on a free port with the given configuration
// lines (dnsmasq.conf syntax, "mx-host=a.test,mx.a.test,10"); it answers only
// from them (no upstream servers, no hosts file) and stops when destroyed.
// TSilentDnsServer binds a UDP port and reads queries without ever answering,
// a server that times out. Both throw std::runtime_error when they cannot start.
#pragma once

#include <string>
#include <vector>

namespace ql::test {

// The zone most DNS tests share (domain -> what the check must say):
//   multi.test        MX 20 mx2, 10 mx1, 30 mx3     -> mail
//   aonly.test        A only                        -> mail "A"
//   v6only.test       AAAA only                     -> mail "AAAA"
//   nullmx.test       MX 0 "."                      -> no-mail "null MX"
//   nothing.test      TXT only                      -> no-mail "no MX, A or AAAA"
//   xn--bcher-kva.test (bücher.test) MX 10 mx.xn--bcher-kva.test -> mail
//   anything else under .test                       -> no-domain
//   names outside .test                             -> REFUSED -> unknown
std::vector<std::string> StandardZone();

class TTestDnsServer final {
 public:
  explicit TTestDnsServer(const std::vector<std::string>& config);
  ~TTestDnsServer();
  TTestDnsServer(const TTestDnsServer&) = delete;
  TTestDnsServer& operator=(const TTestDnsServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:PORT"
  std::string Address() const;

 private:
  int port_ = 0;
  int pid_ = -1;
  std::string confPath_;
};

class TSilentDnsServer final {
 public:
  TSilentDnsServer();
  ~TSilentDnsServer();
  TSilentDnsServer(const TSilentDnsServer&) = delete;
  TSilentDnsServer& operator=(const TSilentDnsServer&) = delete;

  std::string Address() const;
  // Queries read so far.
  int QueriesSeen() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace ql::test
