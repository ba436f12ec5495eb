#include "qlTestDnsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// The process environment, handed unchanged to the spawned dnsmasq through posix_spawn.
extern char** environ;

namespace ql::test {
namespace {

std::string Loopback(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

// The port goes into network byte order; the host is always 127.0.0.1.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Only a failed socket() throws; a failed bind closes the descriptor and returns -1 so callers can
// try another port. Port 0 lets the kernel choose one.
int BoundSocket(int type, int port) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address = LoopbackAddress(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A port free for both UDP and TCP on the loopback address (dnsmasq takes both).
int FreePort() {
  // Binding UDP to port 0 makes the kernel pick a number, which is then tried for TCP; with up to
  // 50 attempts, a taken TCP port just means another try. Both sockets are closed before
  // returning, so the port is free when chosen but not held, and the constructor copes with losing
  // it by retrying.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int udp = BoundSocket(SOCK_DGRAM, 0);
    if (udp < 0) continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(udp, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    const int tcp = BoundSocket(SOCK_STREAM, port);
    close(udp);
    if (tcp >= 0) {
      close(tcp);
      return port;
    }
  }
  throw std::runtime_error("no free port on the loopback address");
}

// Returns the first executable dnsmasq in a fixed list of directories; the PATH is not searched.
std::string FindDnsmasq() {
  for (const char* dir : {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"}) {
    const std::string path = std::string(dir) + "/dnsmasq";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  throw std::runtime_error("dnsmasq not found (Debian package dnsmasq-base)");
}

// True when the server at port answers a query for "ready.test".
bool Answers(int port) {
  // Sends one probe and waits at most 100 ms for any reply, whose content is not checked. The
  // startup loop calls this repeatedly, so each unanswered call costs up to 100 ms.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  static const unsigned char query[] = {0x12, 0x34, 0x01, 0x00, 0,   1,   0,   0,   0, 0,
                                        0,    0,    5,    'r',  'e', 'a', 'd', 'y', 4, 't',
                                        'e',  's',  't',  0,    0,   1,   0,   1};
  sockaddr_in address = LoopbackAddress(port);
  sendto(fd, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  pollfd p{fd, POLLIN, 0};
  bool answered = false;
  if (poll(&p, 1, 100) == 1) {
    unsigned char reply[512];
    answered = recv(fd, reply, sizeof reply, 0) > 0;
  }
  close(fd);
  return answered;
}

}  // namespace

// The three multi.test MX lines are listed out of preference order (20, 10, 30), so a check
// reporting "10 ..., 20 ..., 30 ..." must sort them itself. The null MX is written as target "."
// with preference 0.
std::vector<std::string> StandardZone() {
  return {
      "mx-host=multi.test,mx2.multi.test,20", "mx-host=multi.test,mx1.multi.test,10",
      "mx-host=multi.test,mx3.multi.test,30", "host-record=aonly.test,192.0.2.1",
      "host-record=v6only.test,2001:db8::1",  "mx-host=nullmx.test,.,0",
      "txt-record=nothing.test,nothing here", "mx-host=xn--bcher-kva.test,mx.xn--bcher-kva.test,10",
  };
}

TTestDnsServer::TTestDnsServer(const std::vector<std::string>& config) {
  const std::string binary = FindDnsmasq();
  // mkstemp replaces XXXXXX with a unique name and creates the file; the descriptor is closed and
  // the file reopened by ofstream, which truncates it.
  char pattern[] = "/tmp/ql-dnsmasq-XXXXXX";
  const int confFd = mkstemp(pattern);
  if (confFd < 0) throw std::runtime_error("cannot create the dnsmasq configuration");
  close(confFd);
  confPath_ = pattern;
  {
    std::ofstream conf(confPath_);
    // Answer only from this file: no upstream servers, no hosts file, and
    // names under .test that are not configured do not exist.
    conf << "no-resolv\nno-hosts\nlocal=/test/\n";
    for (const std::string& line : config) conf << line << '\n';
  }
  // Up to five ports are tried; the loop ends as soon as pid_ is set by a server that answered.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = FreePort();
    const std::string portArg = "--port=" + std::to_string(port_);
    const std::string confArg = "--conf-file=" + confPath_;
    std::vector<std::string> args = {binary,
                                     "--keep-in-foreground",
                                     portArg,
                                     "--listen-address=127.0.0.1",
                                     "--bind-interfaces",
                                     "--pid-file=",
                                     "--cache-size=0",
                                     confArg};
    // argv points into the strings of args, so args must stay alive until posix_spawn has run.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go to /dev/null so dnsmasq's messages do not mix with test
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, so that value is what
    // strerror gets.
    if (spawned != 0)
      throw std::runtime_error("cannot start dnsmasq: " + std::string(std::strerror(spawned)));
    // Each port gets ten seconds. WNOHANG makes waitpid return at once; it returns pid only when
    // dnsmasq has already exited, for example because the port was taken meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // it ended: try another port
      if (Answers(port_)) {
        pid_ = pid;
        break;
      }
    }
    // On exit or time-out the child is killed and waited for, so no zombie is left before the next
    // port is tried.
    if (pid_ < 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Five failed ports: the configuration file is removed before throwing, since no destructor runs
  // for a throwing constructor.
  if (pid_ < 0) {
    std::filesystem::remove(confPath_);
    throw std::runtime_error("dnsmasq did not start");
  }
}

// A constructed server always has a live child in pid_, because the constructor throws otherwise.
// The error_code overload keeps a failed removal from throwing out of the destructor.
TTestDnsServer::~TTestDnsServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove(confPath_, ec);
}

std::string TTestDnsServer::Address() const {
  return Loopback(port_);
}

// Port 0 lets the kernel pick the port, which getsockname then reads back.
TSilentDnsServer::TSilentDnsServer() {
  socket_ = BoundSocket(SOCK_DGRAM, 0);
  if (socket_ < 0) throw std::runtime_error("cannot bind a UDP socket");
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

TSilentDnsServer::~TSilentDnsServer() {
  close(socket_);
}

std::string TSilentDnsServer::Address() const {
  return Loopback(port_);
}

// Non-blocking reads drain the buffer, so each call counts only datagrams that arrived since the
// previous call; a query arriving just after the drain is counted by the next call.
int TSilentDnsServer::QueriesSeen() const {
  // The queries wait in the socket's buffer: count and drop them.
  int seen = 0;
  unsigned char buffer[512];
  while (recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++seen;
  return seen;
}

}  // namespace ql::test
