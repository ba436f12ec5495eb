// Inputs of the file system and of open descriptors, and whole reads with a
// bound.
#include "qlReadFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "qlAtomicFile.h"

namespace ql {

// The base is built first, so Reason() already holds the system's text for systemError when it
// becomes the cause.
EFileReadError::EFileReadError(const std::string& path, int systemError)
    : EEngineError("Cannot read file " + path, systemError, true), cause_(Reason()) {}

EFileReadError::EFileReadError(const std::string& path, const std::string& cause)
    : EEngineError("Cannot read file " + path + ": " + cause), cause_(cause) {}

void ThrowOutOfMemory(const std::string& path, uint64_t bytes) {
  throw EFileReadError(path, "not enough memory to read " + std::to_string(bytes) + " bytes");
}

namespace {

// ---- mapped inputs and SIGBUS
//
// Each live mapping holds a slot naming its bytes and its path, which the
// SIGBUS handler reads (system calls only there).

constexpr int kMapSlots = 64;

// A slot is claimed by moving state from 0 to 1, filled, then set to 2, so the signal handler,
// which only reads slots in state 2, never sees half-written fields.
struct TMapSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 live
  const char* begin = nullptr;
  size_t length = 0;
  char path[PATH_MAX] = {};
};

TMapSlot gMapSlots[kMapSlots];
const char* gProgramName = nullptr;
std::atomic<bool> gBusGuard{false};

// Returns the claimed slot's index, or -1 when all 64 slots are taken.
int TakeMapSlot(const char* begin, size_t length, const std::string& path) {
  for (int i = 0; i < kMapSlots; ++i) {
    int expected = 0;
    if (!gMapSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    TMapSlot& slot = gMapSlots[i];
    slot.begin = begin;
    slot.length = length;
    // A path longer than the buffer is cut to PATH_MAX - 1 bytes so the terminator always fits.
    const size_t n = std::min(path.size(), sizeof slot.path - 1);
    std::memcpy(slot.path, path.data(), n);
    slot.path[n] = '\0';
    slot.state.store(2);
    return i;
  }
  return -1;
}

// Uses only write, looping over partial writes; on an error it gives up, as nothing more can be
// reported.
void WriteAll(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = ::write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void OnBusError(int sig, siginfo_t* info, void*) {
  const auto* at = static_cast<const char*>(info->si_addr);
  for (const TMapSlot& slot : gMapSlots) {
    if (slot.state.load() != 2) continue;
    // The fault lies within the mapping's last page or beyond its bytes.
    const long page = ::sysconf(_SC_PAGESIZE);
    // Example: with 4096-byte pages and a 5000-byte mapping, faults from begin up to begin + 9095
    // are taken as this file's.
    if (at < slot.begin || at >= slot.begin + slot.length + static_cast<size_t>(page)) continue;
    // Temporary files are removed before exiting, since _exit runs no destructors.
    RemoveTemporaryFilesNow();
    WriteAll(gProgramName ? gProgramName : "");
    WriteAll(": Cannot read file ");
    WriteAll(slot.path);
    WriteAll(": it became shorter while it was read\n");
    ::_exit(1);
  }
  // Not a mapped input: end as the signal would have.
  struct sigaction dfl {};
  // Returning re-runs the faulting access, which now takes the default action and ends the
  // process.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
}

class TDescriptorFile final : public TReadFile {
 public:
  TDescriptorFile(std::string path, int fd, bool regular, uint64_t size, bool mappable = false)
      : TReadFile(std::move(path), regular, size), fd_(fd), mappable_(mappable) {}
  // Freeing the slot lets TakeMapSlot hand it to a later mapping.
  ~TDescriptorFile() override {
    if (mapping_ != nullptr) {
      gMapSlots[slot_].state.store(0);
      ::munmap(mapping_, Size());
    }
    ::close(fd_);
  }

  const char* Mapping() override {
    // Returns the existing mapping, or nullptr for a stream, a file not opened mapped, or an empty
    // file, which mmap cannot map.
    if (mapping_ != nullptr || !mappable_ || !IsRegular() || Size() == 0) return mapping_;
    mappable_ = false;  // one try
    void* p = ::mmap(nullptr, Size(), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) return nullptr;
    slot_ = TakeMapSlot(static_cast<const char*>(p), Size(), Path());
    if (slot_ < 0) {  // without a slot a SIGBUS could not name the file
      ::munmap(p, Size());
      return nullptr;
    }
    mapping_ = static_cast<char*>(p);
    return mapping_;
  }

  size_t Read(char* buffer, size_t n) override {
    // A read interrupted by a signal is retried; any other failure throws with the system's
    // reason.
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
  bool mappable_;
  char* mapping_ = nullptr;
  int slot_ = -1;
};

class TSystemEnv final : public TFileEnv {
 public:
  explicit TSystemEnv(bool mapped = false) : mapped_(mapped) {}
  std::unique_ptr<TReadFile> OpenForReading(const std::string& path) const override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileOpenError(path, errno);
    struct stat st {};
    // The error is fstat's errno, EISDIR for a folder, or 0 for anything else, so a FIFO or device
    // opens as a stream.
    const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error != 0) {
      ::close(fd);
      throw EFileOpenError(path, error);
    }
    const bool regular = S_ISREG(st.st_mode);
    // Until the object exists nothing owns fd, so a throw from the allocation closes it here.
    try {
      return std::make_unique<TDescriptorFile>(
          path, fd, regular, regular ? static_cast<uint64_t>(st.st_size) : 0, mapped_ && regular);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }

  bool IsRegularFile(const std::string& path) const override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

 private:
  const bool mapped_;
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
      // Growing to at least twice the current size keeps repeated chunks from reallocating each
      // time.
      if (out.capacity() < old + want) out.reserve(std::max<size_t>(old + want, 2 * old));
      out.resize(old + want);
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory(file.Path(), old + want);
    } catch (const std::length_error&) {
      ThrowOutOfMemory(file.Path(), old + want);
    }
    const size_t got = file.Read(out.data() + old, want);
    // The string is shrunk back to the bytes actually read.
    out.resize(old + got);
    if (got == 0) return;
    if (out.size() > maxBytes) throw EFileReadError(file.Path(), "larger than " + limitText);
  }
}

}  // namespace

// Each environment is a function-local static, made once on first use.
const TFileEnv& TFileEnv::Default() {
  static const TSystemEnv env;
  return env;
}

const TFileEnv& TFileEnv::DefaultMapped() {
  static const TSystemEnv env(true);
  return env;
}

void GuardMappedReads(const char* programName) {
  gProgramName = programName;
  // The program name is updated on every call, but only the first call installs the handler.
  if (gBusGuard.exchange(true)) return;
  struct sigaction act {};
  act.sa_sigaction = OnBusError;
  act.sa_flags = SA_SIGINFO;
  sigemptyset(&act.sa_mask);
  ::sigaction(SIGBUS, &act, nullptr);
}

std::unique_ptr<TReadFile> StreamFromDescriptor(int fd, const std::string& name) {
  // The duplicate has close-on-exec set and is owned by the returned object, so the caller keeps
  // fd.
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
  // A regular file's size is checked before any read, so an oversized file costs no memory.
  if (file.IsRegular() && file.Size() > maxBytes)
    throw EFileReadError(file.Path(), "larger than " + limitText);
  std::string bytes;
  if (file.IsRegular()) {
    try {
      // A failed reservation becomes the out-of-memory read error naming the file's size.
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
    // The whole head buffer is allocated at once and cut down to what was read.
    bytes.resize(maxBytes);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory(file.Path(), maxBytes);
  }
  size_t have = 0;
  // Reads repeat because one Read may return fewer bytes than asked.
  while (have < maxBytes) {
    const size_t got = file.Read(bytes.data() + have, maxBytes - have);
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  // Only a full buffer needs a probe. Example: maxBytes 4 and a 4-byte file give a probe read of
  // 0, so not truncated; a 5-byte file gives truncated. The probe byte is consumed.
  if (have == maxBytes) {
    char probe;
    truncated = file.Read(&probe, 1) > 0;
  }
  return bytes;
}

}  // namespace ql
