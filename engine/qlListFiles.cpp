// List files: opening several files into a list, saving a list, and the safe
// file writer behind every save.
#include "qlListFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "qlAddressListImpl.h"
#include "qlErrors.h"

namespace ql {
namespace {

std::atomic<long long> gWriteLimit{-1};

constexpr size_t kWriteChunk = size_t{1} << 20;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of bytes, honouring the test limit; false on a short write.
bool WriteAll(int fd, const char* data, size_t n, unsigned long long& written) {
  const long long limit = gWriteLimit.load();
  while (n > 0) {
    size_t chunk = n;
    if (limit >= 0) {
      const unsigned long long room =
          written >= static_cast<unsigned long long>(limit) ? 0 : limit - written;
      if (room < chunk) chunk = static_cast<size_t>(room);
      if (chunk == 0) {
        errno = ENOSPC;  // the limit stands for a full disk
        return false;
      }
    }
    const ssize_t r = ::write(fd, data, chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = ENOSPC;
    if (r <= 0) return false;
    data += r;
    n -= static_cast<size_t>(r);
    written += static_cast<unsigned long long>(r);
  }
  return true;
}

}  // namespace

void SetWriteLimitForTesting(long long maxBytes) {
  gWriteLimit = maxBytes;
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) : path_(path), target_(path) {
  struct stat st {};
  mode_t mode = 0;
  bool exists = false;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Replace the file the link points at, not the link.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target_ = resolved;
  }
  if (stat(target_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw EFileCreateError(path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    exists = true;
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The target must be writable by us, as a plain truncating open would require.
  if (exists && access(target_.c_str(), W_OK) != 0) throw EFileCreateError(path);
  temp_ = DirectoryOf(target_) + "/." + BaseNameOf(target_) + ".XXXXXX";
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) throw EFileCreateError(path);
  if (fchmod(fd_, mode) != 0) {
    // Not fatal: the file keeps the default private mode.
  }
  buffer_.reserve(kWriteChunk);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void TAtomicFileWriter::Flush() {
  if (buffer_.empty()) return;
  if (!WriteAll(fd_, buffer_.data(), buffer_.size(), written_)) throw EStreamWriteError(errno);
  buffer_.clear();
}

void TAtomicFileWriter::Write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kWriteChunk) {
    Flush();
    if (bytes.size() >= kWriteChunk) {
      if (!WriteAll(fd_, bytes.data(), bytes.size(), written_)) throw EStreamWriteError(errno);
      return;
    }
  }
  buffer_.append(bytes);
}

void TAtomicFileWriter::Commit() {
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EStreamWriteError(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw EFileCreateError(path_);
  committed_ = true;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  TAtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

std::vector<std::string> ReadPlainLines(const std::string& path) {
  TAddressList list;
  list.LoadFromFile(path);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Get(i));
  return lines;
}

void OpenListFiles(const std::vector<std::string>& paths, bool quoted, TAddressList& target) {
  TListData& d = TAddressListAccess::Of(target);
  for (const std::string& path : paths) {
    // The file's bytes go straight into the target's arena; its lines (or
    // the addresses inside them) are offered as one AddList.
    d.Compact();
    TEntryArray lines;
    ReadPlainFileToArena(d, path, lines);
    if (quoted) {
      size_t out = 0;
      for (size_t i = 0; i < lines.size(); ++i) {
        const uint64_t e = lines[i];
        const std::string_view v = d.View(e);
        if (v.empty()) continue;
        const size_t start = v.front() == '"' ? 1 : 0;
        const size_t q = v.find('"', start);
        if (q == std::string_view::npos) continue;
        lines[out++] = d.MakeEntry(EntryOffset(e) + start, q - start);
      }
      lines.resize(out);
    }
    TUpdateGuard guard(target);
    d.AddEntries(lines);
  }
}

void SaveListFile(const std::string& path, bool quoted, const TAddressList& source) {
  TAtomicFileWriter writer(path);
  WriteListLines(source, quoted, writer);
  writer.Commit();
}

}  // namespace ql
