// Option parsing, status lines and terminal progress of quillon-cli.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "quillon-cli-common.h"

#include <filesystem>

#include "qlAtomicFile.h"

namespace qlcli {

const char* const kProgramName = "quillon-cli";

namespace {

bool progressLineShown = false;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TArgs::TArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
             const std::vector<std::string>& flags,
             const std::map<std::string, std::string>& aliases) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      hasInlineValue = true;
    }
    if (auto alias = aliases.find(arg); alias != aliases.end()) arg = alias->second;
    if (Contains(flags, arg)) {
      if (hasInlineValue) throw EUsage("option " + arg + " takes no value");
      values_[arg];
      continue;
    }
    if (!Contains(valueOptions, arg)) throw EUsage("unknown option " + args[i]);
    if (!hasInlineValue) {
      if (i + 1 >= args.size()) throw EUsage("option " + arg + " needs a value");
      value = args[++i];
    }
    values_[arg].push_back(value);
  }
}

bool TArgs::Has(const std::string& name) const {
  return values_.count(name) != 0;
}

const std::vector<std::string>& TArgs::Values(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = values_.find(name);
  return it == values_.end() ? none : it->second;
}

std::string TArgs::Single(const std::string& name) const {
  const auto& values = Values(name);
  if (values.size() > 1) throw EUsage("option " + name + " given more than once");
  return values.empty() ? std::string() : values.front();
}

namespace {

// The offset of the first NUL byte in [from, to) of the file (to the file's
// end when to is -1), or -1.
long long FirstNul(int fd, long long from, long long to) {
  std::vector<char> buffer(size_t{1} << 20);
  long long offset = from;
  while (to < 0 || offset < to) {
    size_t want = buffer.size();
    if (to >= 0) want = static_cast<size_t>(std::min<long long>(to - offset, want));
    const ssize_t n = ::pread(fd, buffer.data(), want, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (const void* nul = std::memchr(buffer.data(), '\0', static_cast<size_t>(n))) {
      return offset + (static_cast<const char*>(nul) - buffer.data());
    }
    offset += n;
  }
  return -1;
}

}  // namespace

void WarnAboutListFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char head[3];
    if (::pread(fd, head, 3, 0) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
      Status(std::string(kProgramName) + ": warning: " + path +
             ": the first line begins with a byte-order mark, which is kept as part of it");
    }
    // A large file is searched in two halves at once.
    struct stat st {};
    const long long size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
    long long nul = -1;
    if (size >= (8LL << 20) && std::thread::hardware_concurrency() > 1) {
      long long upper = -1;
      std::thread helper;
      try {
        helper = std::thread([&] { upper = FirstNul(fd, size / 2, -1); });
      } catch (...) {
        // searched below, on this thread
      }
      nul = FirstNul(fd, 0, helper.joinable() ? size / 2 : -1);
      if (helper.joinable()) {
        helper.join();
        if (nul < 0) nul = upper;
      }
    } else {
      nul = FirstNul(fd, 0, -1);
    }
    if (nul >= 0) {
      Status(std::string(kProgramName) + ": warning: " + path +
             ": reading stopped at a NUL byte at offset " + std::to_string(nul) +
             "; the rest of the file was ignored");
    }
    ::close(fd);
  }
}

bool StderrIsTerminal() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

void ClearProgressLine() {
  if (!progressLineShown) return;
  std::fputs("\r\033[K", stderr);
  progressLineShown = false;
}

void Status(const std::string& line) {
  ClearProgressLine();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void ShowProgressLine(const std::string& text) {
  if (!StderrIsTerminal()) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  progressLineShown = true;
}

TTerminalProgress::TTerminalProgress(std::string label, std::string unit)
    : label_(std::move(label)), unit_(std::move(unit)) {}

void TTerminalProgress::SetTotalParts(int parts) {
  total_ = parts;
  Draw();
}

void TTerminalProgress::SetPartsComplete(int parts) {
  done_ = parts;
  Draw();
}

void TTerminalProgress::SetVisible(bool visible) {
  visible_ = visible;
  if (visible_)
    Draw();
  else
    ClearProgressLine();
}

void TTerminalProgress::Draw() {
  if (!visible_) return;
  ShowProgressLine(label_ + ": " + std::to_string(done_) + "/" + std::to_string(total_) + " " +
                   unit_);
}

void RecoverOutputFolder(const std::string& outputPath) {
  std::string folder = std::filesystem::path(outputPath).parent_path().string();
  if (folder.empty()) folder = ".";
  const ql::TRecoveryReport report = ql::RecoverInterruptedCommits(folder);
  for (const std::string& file : report.restored)
    Status("put back " + file + " as it was before an interrupted run");
  for (const std::string& file : report.unresolved)
    Status("left " + file + ": an interrupted run could not be undone there");
}

}  // namespace qlcli
