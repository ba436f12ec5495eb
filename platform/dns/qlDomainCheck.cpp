/*
 * Decides for each domain whether it receives mail by asking DNS through c-ares. Check turns the
 * domains into distinct query names and settles address literals, invalid names and cached names
 * without a query. It then loops: it admits names up to the concurrency bound, sends queued jobs
 * at the allowed rate, and pumps the channel's sockets. The OnAnswer callback hands each reply to
 * Answer. Answer either records a verdict through Finish or queues the job again for a retry or
 * for the next record type (MX, then A, then AAAA). Impl holds the per-Check state, and verdicts
 * other than unknown go into a process-wide cache keyed by the server list and the name.
 */
#include "qlDomainCheck.h"

#include <ares.h>
#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include "qlErrors.h"
#include "qlIdnDomain.h"

namespace ql {
namespace {

using TClock = std::chrono::steady_clock;

// Counted per record type: Answer resets triesLeft when it moves from MX to A or from A to AAAA,
// so one name can cost up to six queries.
constexpr int kTries = 2;          // the first query and one retry
constexpr int kPollSliceMs = 100;  // how often a running check looks at Cancel
// Standard DNS record type and class codes, passed straight to ares_query.
constexpr int kTypeA = 1;
constexpr int kTypeMx = 15;
constexpr int kTypeAaaa = 28;
constexpr int kClassIn = 1;

// Accepts only lower-case input, so callers lower it first. The name must be 1 to 253 characters,
// each label 1 to 63 characters of a-z, 0-9, '-' or '_'. An empty label fails: "a..b", ".a" and
// "a." all return false, because of the check on a dot or the final label > 0.
bool IsValidAsciiName(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || ++label > 63) return false;
  }
  return label > 0;
}

// Changes only A-Z; every byte of 0x80 or more passes through unchanged.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The process-wide memory of definite results, keyed by server setting and
// query name.
class TResultCache {
 public:
  // Writes result only on a hit and leaves it untouched otherwise. The mutex matters because the
  // cache is shared by every checker in the process.
  bool Find(const std::string& key, TDomainResult& result) {
    const std::lock_guard lock(mutex_);
    const auto it = results_.find(key);
    if (it == results_.end()) return false;
    result = it->second;
    return true;
  }
  void Store(const std::string& key, const TDomainResult& result) {
    const std::lock_guard lock(mutex_);
    results_[key] = result;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, TDomainResult> results_;
};

// A function-local static, constructed once even when several threads call it first.
TResultCache& Cache() {
  static TResultCache cache;
  return cache;
}

// c-ares is set up once for the process (it is a no-op on Linux, but the
// library asks for it).
void InitAresOnce() {
  // Being static, the init runs once and its status is remembered, so after a failure every later
  // call throws again without retrying.
  static const int status = ares_library_init(ARES_LIB_INIT_ALL);
  if (status != ARES_SUCCESS)
    throw EDnsError(std::string("DNS resolver: ") + ares_strerror(status));
}

// Short words for the detail of an unknown verdict; any other status falls back to the library's
// message.
std::string UnknownDetail(int status) {
  switch (status) {
    case ARES_ETIMEOUT:
      return "time-out";
    case ARES_ESERVFAIL:
      return "SERVFAIL";
    case ARES_EREFUSED:
      return "REFUSED";
    case ARES_ECONNREFUSED:
      return "connection refused";
    default:
      return ares_strerror(status);
  }
}

std::string FormatServer(const ares_addr_port_node& node) {
  char text[INET6_ADDRSTRLEN] = {};
  const int port = node.udp_port != 0 ? node.udp_port : 53;
  if (node.family == AF_INET6) {
    ares_inet_ntop(AF_INET6, &node.addr.addr6, text, sizeof text);
    return "[" + std::string(text) + "]:" + std::to_string(port);
  }
  ares_inet_ntop(AF_INET, &node.addr.addr4, text, sizeof text);
  return std::string(text) + ":" + std::to_string(port);
}

// Checks "HOST[:PORT]" entries before c-ares sees them: it silently takes
// some malformed ones.
void ValidateServers(const std::string& servers) {
  size_t start = 0;
  while (start <= servers.size()) {
    size_t comma = servers.find(',', start);
    if (comma == std::string::npos) comma = servers.size();
    std::string entry = servers.substr(start, comma - start);
    const auto bad = [&](const std::string& why) {
      throw EDnsError("Invalid DNS server '" + entry + "': " + why);
    };
    std::string host = entry;
    std::string port;
    bool hasPort = false;
    // Bracketed form: the host lies between the brackets, and anything after ']' must be ":PORT".
    if (!entry.empty() && entry.front() == '[') {
      const size_t close = entry.find(']');
      if (close == std::string::npos) bad("missing ']'");
      host = entry.substr(1, close - 1);
      const std::string rest = entry.substr(close + 1);
      if (!rest.empty()) {
        if (rest.front() != ':') bad("expected ':PORT' after ']'");
        port = rest.substr(1);
        hasPort = true;
      }
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
      const size_t colon = entry.find(':');
      host = entry.substr(0, colon);
      port = entry.substr(colon + 1);
      hasPort = true;
    }
    // Large enough for either address family; only the success of parsing is used.
    unsigned char buffer[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host.c_str(), buffer) != 1 &&
        inet_pton(AF_INET6, host.c_str(), buffer) != 1) {
      bad("not an IPv4 or IPv6 address");
    }
    if (hasPort) {
      char* end = nullptr;
      const long value = std::strtol(port.c_str(), &end, 10);
      // Rejects an empty port, trailing characters and values outside 1..65535.
      if (port.empty() || *end != '\0' || value < 1 || value > 65535) bad("bad port");
    }
    start = comma + 1;
  }
}

}  // namespace

const char* VerdictName(TDomainVerdict verdict) {
  switch (verdict) {
    case TDomainVerdict::Mail:
      return "mail";
    case TDomainVerdict::NoMail:
      return "no-mail";
    case TDomainVerdict::NoDomain:
      return "no-domain";
    case TDomainVerdict::Unknown:
      break;
  }
  return "unknown";
}

// Removes one trailing dot, then lowers ASCII names as they are and converts the others to ASCII
// form first. Example: "Example.COM." gives "example.com". A failed conversion or a name that does
// not validate gives "".
std::string DomainToQueryName(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string name;
  if (ascii) {
    name = LowerAscii(domain);
  } else {
    // The engine's conversion, so that a name asked is one Clean List keeps.
    std::string converted;
    if (ql::ConvertDomain(domain, ql::TDomainForm::Ascii, converted) != ql::TConversion::Converted)
      return {};
    name = LowerAscii(converted);
  }
  return IsValidAsciiName(name) ? name : std::string();
}

struct TDomainChecker::Impl {
  TDomainCheckOptions options;
  ares_channel channel = nullptr;
  std::string servers;  // as shown

  // One domain being asked.
  struct TJob {
    // Index into names and results; equal domains share one slot.
    size_t slot = 0;  // index into the distinct names
    // The record type asked next. Answer moves it from MX to A to AAAA.
    int type = kTypeMx;
    int triesLeft = kTries;
  };
  // Allocated for each query and passed as the callback argument; OnAnswer takes ownership of it.
  struct TQuery {
    Impl* impl;
    TJob job;
  };

  // The state of one Check.
  std::vector<std::string> names;  // distinct query names
  std::vector<TDomainResult> results;
  std::deque<TJob> toSend;
  std::vector<size_t> domainsPerSlot;  // how many domains share each name
  // Counts names started but not finished, not raw queries: Check raises it once per name, and
  // only Finish lowers it, so retries and type changes keep the slot occupied.
  size_t inFlight = 0;
  size_t finished = 0;         // names answered
  size_t finishedDomains = 0;  // domains answered

  // Ends a name. Progress advances by every domain that shares the name, not by one.
  void Finish(const TJob& job, TDomainVerdict verdict, std::string detail) {
    results[job.slot] = {verdict, std::move(detail)};
    --inFlight;
    ++finished;
    finishedDomains += domainsPerSlot[job.slot];
  }

  void Answer(TJob job, int status, const unsigned char* abuf, int alen) {
    // The statuses ares_cancel and ares_destroy deliver: nothing is recorded and nothing is queued
    // again.
    if (status == ARES_ECANCELLED || status == ARES_EDESTRUCTION) return;
    if (status == ARES_SUCCESS && job.type == kTypeMx) {
      ares_mx_reply* mx = nullptr;
      const int parsed = ares_parse_mx_reply(abuf, alen, &mx);
      if (parsed == ARES_SUCCESS) {
        std::vector<std::pair<int, std::string>> exchanges;
        // An exchange that is empty or "." with preference 0 is the null MX and is skipped. With
        // another preference it is kept as an exchange. A lone "0 ." therefore gives NoMail.
        bool nullMx = false;
        for (const ares_mx_reply* r = mx; r != nullptr; r = r->next) {
          const std::string host = r->host != nullptr ? r->host : "";
          if (host.empty() || host == ".") {
            nullMx = nullMx || r->priority == 0;
            if (r->priority == 0) continue;
          }
          exchanges.emplace_back(r->priority, host);
        }
        ares_free_data(mx);
        if (exchanges.empty() && nullMx) return Finish(job, TDomainVerdict::NoMail, "null MX");
        if (!exchanges.empty()) {
          // A stable sort by preference keeps equal preferences in answer order. Example detail:
          // "10 mx1, 20 mx2".
          std::stable_sort(exchanges.begin(), exchanges.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
          std::string detail;
          for (const auto& [preference, host] : exchanges) {
            if (!detail.empty()) detail += ", ";
            detail += std::to_string(preference) + " " + host;
          }
          return Finish(job, TDomainVerdict::Mail, detail);
        }
        // Parsed, but with neither a usable exchange nor a null MX. It is treated as no data, so
        // the switch below moves the job on to A.
        status = ARES_ENODATA;
      } else {
        status = parsed;  // ENODATA when the answer held only other records
      }
    }
    // Reached only by A and AAAA answers, because an MX answer has set status to something else by
    // now.
    if (status == ARES_SUCCESS) {
      // An A or AAAA answer: the name has an address when it holds one.
      int count = 0;
      if (job.type == kTypeA) {
        // At most four addresses are parsed; only whether there is at least one matters.
        ares_addrttl addresses[4];
        int n = 4;
        if (ares_parse_a_reply(abuf, alen, nullptr, addresses, &n) == ARES_SUCCESS) count = n;
      } else {
        ares_addr6ttl addresses[4];
        int n = 4;
        if (ares_parse_aaaa_reply(abuf, alen, nullptr, addresses, &n) == ARES_SUCCESS) count = n;
      }
      if (count > 0) return Finish(job, TDomainVerdict::Mail, job.type == kTypeA ? "A" : "AAAA");
      status = ARES_ENODATA;
    }
    // ENODATA moves MX to A and A to AAAA with fresh tries, and ends AAAA as NoMail. NXDOMAIN at
    // any type is NoDomain. Any other status is queued again until kTries runs out, then it is
    // unknown.
    switch (status) {
      case ARES_ENODATA:
        if (job.type == kTypeAaaa) return Finish(job, TDomainVerdict::NoMail, "no MX, A or AAAA");
        job.type = job.type == kTypeMx ? kTypeA : kTypeAaaa;
        job.triesLeft = kTries;
        toSend.push_back(job);
        return;
      case ARES_ENOTFOUND:
        return Finish(job, TDomainVerdict::NoDomain, "NXDOMAIN");
      default:
        if (--job.triesLeft > 0) {
          toSend.push_back(job);
          return;
        }
        return Finish(job, TDomainVerdict::Unknown, UnknownDetail(status));
    }
  }

  static void OnAnswer(void* arg, int status, int /*timeouts*/, unsigned char* abuf, int alen) {
    // The unique_ptr frees the TQuery even when Answer returns early for a cancel.
    std::unique_ptr<TQuery> query(static_cast<TQuery*>(arg));
    query->impl->Answer(query->job, status, abuf, alen);
  }

  // Only queues the query in c-ares. The socket work happens in Pump.
  void Send(const TJob& job) {
    auto* query = new TQuery{this, job};
    ares_query(channel, names[job.slot].c_str(), kClassIn, job.type, &Impl::OnAnswer, query);
  }

  // Waits for the sockets of the channel at most waitMs and lets c-ares
  // read what came and time out what is late.
  void Pump(int waitMs) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    // The bitmask tells, for each returned socket, whether c-ares wants to read it, write it or
    // both.
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    pollfd fds[ARES_GETSOCK_MAXNUM];
    nfds_t count = 0;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events == 0) continue;
      fds[count++] = {sockets[i], events, 0};
    }
    timeval max{waitMs / 1000, (waitMs % 1000) * 1000};
    timeval tv{};
    // ares_timeout returns the smaller of max and c-ares's own next timeout.
    const timeval* next = ares_timeout(channel, &max, &tv);
    // Rounds microseconds up so poll does not wake just before a timeout: 1500 µs gives 2 ms.
    const int ms = static_cast<int>(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);
    const int ready = poll(fds, count, ms);
    // On a timeout or a poll error, processing with no sockets still lets c-ares expire late
    // queries, which then reach Answer as time-outs.
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      return;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Errors and hang-ups count as readable, so c-ares learns of them when it reads.
      const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (fds[i].revents & POLLOUT) != 0;
      ares_process_fd(channel, readable ? fds[i].fd : ARES_SOCKET_BAD,
                      writable ? fds[i].fd : ARES_SOCKET_BAD);
    }
  }
};

TDomainChecker::TDomainChecker(TDomainCheckOptions options) : d_(std::make_unique<Impl>()) {
  InitAresOnce();
  d_->options = std::move(options);
  // Clamped so that at least one name is in flight and the time-out is positive.
  if (d_->options.concurrency < 1) d_->options.concurrency = 1;
  if (d_->options.timeoutMs < 1) d_->options.timeoutMs = 1;
  if (!d_->options.servers.empty()) ValidateServers(d_->options.servers);

  ares_options aresOptions{};
  aresOptions.timeout = d_->options.timeoutMs;
  // c-ares makes one try per query; the second try is queued by Answer with the same time-out.
  aresOptions.tries = 1;  // the retry is ours, with the same time-out
  // SERVFAIL and REFUSED reach us as such (else c-ares turns them into
  // "connection refused" once it has no other server to try).
  aresOptions.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOCHECKRESP;
  const int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_FLAGS;
  int status = ares_init_options(&d_->channel, &aresOptions, mask);
  if (status != ARES_SUCCESS) {
    throw EDnsError(std::string("Cannot start the DNS resolver: ") + ares_strerror(status));
  }
  if (!d_->options.servers.empty()) {
    status = ares_set_servers_ports_csv(d_->channel, d_->options.servers.c_str());
    if (status != ARES_SUCCESS) {
      // A constructor that throws runs no destructor, so the channel is destroyed here before each
      // later throw.
      ares_destroy(d_->channel);
      throw EDnsError("Invalid DNS server '" + d_->options.servers + "': " + ares_strerror(status));
    }
  }
  // The effective server list, which is shown to the user and also prefixes every cache key.
  ares_addr_port_node* nodes = nullptr;
  if (ares_get_servers_ports(d_->channel, &nodes) == ARES_SUCCESS) {
    for (const ares_addr_port_node* n = nodes; n != nullptr; n = n->next) {
      if (!d_->servers.empty()) d_->servers += ", ";
      d_->servers += FormatServer(*n);
    }
    ares_free_data(nodes);
  }
  if (d_->servers.empty()) {
    ares_destroy(d_->channel);
    throw EDnsError("No DNS server is configured");
  }
}

TDomainChecker::~TDomainChecker() {
  ares_destroy(d_->channel);
}

std::string TDomainChecker::Servers() const {
  return d_->servers;
}

bool TDomainChecker::SystemServers() const {
  return d_->options.servers.empty();
}

std::vector<TDomainResult> TDomainChecker::Check(const std::vector<std::string>& domains,
                                                 TProgress& progress) {
  Impl& d = *d_;
  // Distinct query names; domains that are no names, and names already
  // known, need no query.
  std::vector<TDomainResult> out(domains.size());
  // SIZE_MAX marks a domain settled without a query.
  std::vector<size_t> slotOf(domains.size(), SIZE_MAX);
  std::unordered_map<std::string, size_t> slots;
  d.names.clear();
  size_t known = 0;
  // The newline keeps the server list and the name apart, so the same name asked of other servers
  // is cached separately.
  const std::string cachePrefix = d.servers + '\n';
  for (size_t i = 0; i < domains.size(); ++i) {
    const std::string name = DomainToQueryName(domains[i]);
    // Tested before the name, so a leading '[' is reported as an address literal even though its
    // query name would also be empty.
    if (!domains[i].empty() && domains[i].front() == '[') {
      out[i] = {TDomainVerdict::Unknown, "address literal, not asked"};
      ++known;
    } else if (name.empty()) {
      out[i] = {TDomainVerdict::NoDomain, "not a domain name"};
      ++known;
    } else if (Cache().Find(cachePrefix + name, out[i])) {
      ++known;
    } else {
      // A duplicate name reuses the slot of its first appearance; new slots are numbered in order
      // of first appearance.
      const auto [it, added] = slots.try_emplace(name, d.names.size());
      if (added) d.names.push_back(name);
      slotOf[i] = it->second;
    }
  }
  // The per-Check state in Impl is reset here, because it persists between calls.
  d.results.assign(d.names.size(), {});
  d.toSend.clear();
  d.inFlight = 0;
  d.finished = 0;
  d.finishedDomains = 0;
  d.domainsPerSlot.assign(d.names.size(), 0);
  for (size_t slot : slotOf)
    if (slot != SIZE_MAX) ++d.domainsPerSlot[slot];

  // Progress counts domains; equal names count when their answer comes.
  const TProgressShown shown(progress, static_cast<int>(domains.size()));
  size_t doneDomains = known;
  progress.SetPartsComplete(static_cast<int>(doneDomains));

  size_t nextSlot = 0;
  const auto start = TClock::now();
  uint64_t sent = 0;
  // When every domain was settled without a query, names is empty and the loop is skipped.
  while (d.finished < d.names.size()) {
    if (progress.Cancelled()) {
      // ares_cancel delivers ECANCELLED to every pending callback; Answer ignores it, and each
      // TQuery is freed.
      ares_cancel(d.channel);
      throw ECancelled();
    }
    // New domains up to the bound on those in flight.
    while (nextSlot < d.names.size() && d.inFlight < static_cast<size_t>(d.options.concurrency)) {
      d.toSend.push_back({nextSlot++, kTypeMx, kTries});
      ++d.inFlight;
    }
    int waitMs = kPollSliceMs;
    while (!d.toSend.empty()) {
      // Query number sent falls due at start + sent / queriesPerSecond. Example: at 50 per second,
      // the tenth (sent = 10) is due 200 ms after start. The wait is clamped to 1..100 ms, and the
      // job stays queued.
      if (d.options.queriesPerSecond > 0) {
        const auto due =
            start + std::chrono::microseconds(sent * 1000000 /
                                              static_cast<uint64_t>(d.options.queriesPerSecond));
        const auto now = TClock::now();
        if (due > now) {
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
          waitMs = static_cast<int>(std::clamp<long long>(ms + 1, 1, kPollSliceMs));
          break;
        }
      }
      d.Send(d.toSend.front());
      d.toSend.pop_front();
      ++sent;
    }
    d.Pump(waitMs);
    // Counted in domains, including those settled without a query.
    const size_t nowDone = known + d.finishedDomains;
    if (nowDone != doneDomains) {
      doneDomains = nowDone;
      progress.SetPartsComplete(static_cast<int>(doneDomains));
    }
  }
  for (size_t i = 0; i < domains.size(); ++i) {
    if (slotOf[i] == SIZE_MAX) continue;
    out[i] = d.results[slotOf[i]];
  }
  // Only definite verdicts are stored, so an unknown name is asked again by the next Check.
  for (size_t s = 0; s < d.names.size(); ++s) {
    if (d.results[s].verdict != TDomainVerdict::Unknown)
      Cache().Store(cachePrefix + d.names[s], d.results[s]);
  }
  progress.SetPartsComplete(static_cast<int>(domains.size()));
  return out;
}

}  // namespace ql
