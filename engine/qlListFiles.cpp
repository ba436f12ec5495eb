// List files: opening several files into a list and saving a list (through
// the safe writer of qlAtomicFile).
#include "qlListFiles.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "qlAddressListImpl.h"
#include "qlErrors.h"

namespace ql {

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  TAtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

std::vector<std::string> ReadPlainLines(const std::string& path, const TFileEnv& env) {
  TAddressList list;
  list.LoadFromFile(path, env);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Get(i));
  return lines;
}

void OpenListFiles(const std::vector<std::string>& paths, bool quoted, TAddressList& target,
                   const TProgress* progress, const TFileEnv& env,
                   std::vector<size_t>* endedAtNul) {
  TListData& d = TAddressListAccess::Of(target);
  for (size_t k = 0; k < paths.size(); ++k) {
    const std::string& path = paths[k];
    // The file's bytes go straight into the target's arena; its lines (or
    // the addresses inside them) are offered as one AddList.
    const std::unique_ptr<TReadFile> file = env.OpenForReading(path);
    d.Compact();
    TEntryArray lines;
    if (ReadPlainFileToArena(d, *file, lines, progress) && endedAtNul) endedAtNul->push_back(k);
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

namespace {

// Reads the lines of a file one byte at a time, checking that each non-empty
// line is "E","" with no double quote inside E.
class TQuotedFormCheck final {
 public:
  // False as soon as a line is known not to fit.
  bool Feed(char c) {
    if (c == '\r' || c == '\n') return EndLine();
    switch (state_) {
      case kStart:
        sawLine_ = true;
        state_ = c == '"' ? kInside : kFailed;
        break;
      case kInside:
        if (c == '"') state_ = kTail;
        break;
      case kFailed:
        break;
      default:  // the k-th byte after the closing quote must be the k-th of ,""
        state_ = state_ - kTail < 3 && c == ",\"\""[state_ - kTail] ? state_ + 1 : kFailed;
        break;
    }
    return state_ != kFailed;
  }
  bool EndLine() {
    if (state_ != kStart) state_ = state_ == kTail + 3 ? kStart : kFailed;
    return state_ != kFailed;
  }
  bool SawLine() const { return sawLine_; }

 private:
  enum : int { kStart, kInside, kFailed, kTail };
  int state_ = kStart;
  bool sawLine_ = false;
};

}  // namespace

bool HasQuotedForm(const std::string& path, const TFileEnv& env) {
  try {
    // Only a regular file can be looked at before it is read.
    if (!env.IsRegularFile(path)) return false;
    const std::unique_ptr<TReadFile> file = env.OpenForReading(path);
    if (!file->IsRegular()) return false;
    std::vector<char> buffer(size_t{1} << 20);
    TQuotedFormCheck check;
    bool fits = true;
    bool atEnd = false;
    for (uint64_t offset = 0; fits && !atEnd;) {
      const size_t got = file->ReadAt(offset, buffer.data(), buffer.size());
      if (got == 0) break;
      offset += got;
      for (size_t i = 0; i < got && fits; ++i) {
        if (buffer[i] == '\0') {  // reading stops at the first NUL byte
          atEnd = true;
          break;
        }
        fits = check.Feed(buffer[i]);
      }
    }
    return fits && check.EndLine() && check.SawLine();
  } catch (const EEngineError&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void WriteListToDescriptor(int fd, const std::string& name, bool quoted,
                           const TAddressList& source) {
  WriteListLines(source, quoted, [fd, &name](std::string_view block) {
    while (!block.empty()) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EStreamWriteError(errno, name);
      }
      block.remove_prefix(static_cast<size_t>(n));
    }
  });
}

void SaveListFile(const std::string& path, bool quoted, const TAddressList& source) {
  TAtomicFileWriter writer(path);
  WriteListLines(source, quoted, writer);
  writer.Commit();
}

namespace {

// Clears a list's lines on a thread of its own once started (else when it
// ends), and tells the list's observer on the thread that made it.
class TListClearer final {
 public:
  explicit TListClearer(TListData& d) : d_(d), held_(d.Count() > 0) {}
  ~TListClearer() {
    if (thread_.joinable()) {
      thread_.join();
    } else {
      d_.ClearAll();
    }
    if (held_) d_.Notify();
  }
  TListClearer(const TListClearer&) = delete;
  TListClearer& operator=(const TListClearer&) = delete;

  void Start() {
    try {
      thread_ = std::thread([this] { d_.ClearAll(); });
    } catch (...) {
      // cleared at the end, on this thread
    }
  }

 private:
  TListData& d_;
  const bool held_;
  std::thread thread_;
};

}  // namespace

void SaveListFileAndClear(const std::string& path, bool quoted, TAddressList& source) {
  TListClearer clearer(TAddressListAccess::Of(source));
  TAtomicFileWriter writer(path);
  WriteListLines(source, quoted, writer);
  clearer.Start();
  writer.Commit();
}

}  // namespace ql
