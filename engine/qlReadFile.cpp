// Inputs of the file system and of open descriptors, and whole reads with a
// bound.
#include "qlReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

namespace ql {

EFileReadError::EFileReadError(const std::string& path, int systemError)
    : EEngineError("Cannot read file " + path, systemError, true), cause_(Reason()) {}

EFileReadError::EFileReadError(const std::string& path, const std::string& cause)
    : EEngineError("Cannot read file " + path + ": " + cause), cause_(cause) {}

void ThrowOutOfMemory(const std::string& path, uint64_t bytes) {
  throw EFileReadError(path, "not enough memory to read " + std::to_string(bytes) + " bytes");
}

namespace {

class TDescriptorFile final : public TReadFile {
 public:
  TDescriptorFile(std::string path, int fd, bool regular, uint64_t size)
      : TReadFile(std::move(path), regular, size), fd_(fd) {}
  ~TDescriptorFile() override { ::close(fd_); }

  size_t Read(char* buffer, size_t n) override {
    for (;;) {
      const ssize_t r = ::read(fd_, buffer, n);
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw EFileReadError(Path(), errno);
    }
  }

  size_t ReadAt(uint64_t offset, char* buffer, size_t n) override {
    if (!IsRegular()) throw std::logic_error("ReadAt on a stream");
    for (;;) {
      const ssize_t r = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
      if (r >= 0) return static_cast<size_t>(r);
      if (errno != EINTR) throw EFileReadError(Path(), errno);
    }
  }

 private:
  int fd_;
};

class TSystemEnv final : public TFileEnv {
 public:
  std::unique_ptr<TReadFile> OpenForReading(const std::string& path) const override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileOpenError(path, errno);
    struct stat st {};
    const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
      ::close(fd);
      throw EFileOpenError(path, error);
    }
    const bool regular = S_ISREG(st.st_mode);
    try {
      return std::make_unique<TDescriptorFile>(path, fd, regular,
                                               regular ? static_cast<uint64_t>(st.st_size) : 0);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }

  bool IsRegularFile(const std::string& path) const override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
};

// Appends what the file gives to out until the end; more than maxBytes in
// all throws.
void ReadRest(TReadFile& file, std::string& out, uint64_t maxBytes, const std::string& limitText) {
  constexpr size_t kChunk = size_t{1} << 20;
  for (;;) {
    const size_t old = out.size();
    // One byte past the bound tells a stream that is too large.
    const uint64_t want = maxBytes - old < kChunk ? maxBytes - old + 1 : kChunk;
    try {
      if (out.capacity() < old + want) out.reserve(std::max<size_t>(old + want, 2 * old));
      out.resize(old + want);
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory(file.Path(), old + want);
    } catch (const std::length_error&) {
      ThrowOutOfMemory(file.Path(), old + want);
    }
    const size_t got = file.Read(out.data() + old, want);
    out.resize(old + got);
    if (got == 0) return;
    if (out.size() > maxBytes) throw EFileReadError(file.Path(), "larger than " + limitText);
  }
}

}  // namespace

const TFileEnv& TFileEnv::Default() {
  static const TSystemEnv env;
  return env;
}

std::unique_ptr<TReadFile> StreamFromDescriptor(int fd, const std::string& name) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) throw EFileOpenError(name, errno);
  try {
    return std::make_unique<TDescriptorFile>(name, own, false, 0);
  } catch (...) {
    ::close(own);
    throw;
  }
}

std::string ReadWholeFile(TReadFile& file, uint64_t maxBytes, const std::string& limitText) {
  if (file.IsRegular() && file.Size() > maxBytes)
    throw EFileReadError(file.Path(), "larger than " + limitText);
  std::string bytes;
  if (file.IsRegular()) {
    try {
      bytes.reserve(file.Size() + 1);
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory(file.Path(), file.Size());
    } catch (const std::length_error&) {
      ThrowOutOfMemory(file.Path(), file.Size());
    }
  }
  ReadRest(file, bytes, maxBytes, limitText);
  return bytes;
}

std::string ReadFileHead(TReadFile& file, size_t maxBytes, bool& truncated) {
  std::string bytes;
  truncated = false;
  try {
    bytes.resize(maxBytes);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory(file.Path(), maxBytes);
  }
  size_t have = 0;
  while (have < maxBytes) {
    const size_t got = file.Read(bytes.data() + have, maxBytes - have);
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  if (have == maxBytes) {
    char probe;
    truncated = file.Read(&probe, 1) > 0;
  }
  return bytes;
}

}  // namespace ql
