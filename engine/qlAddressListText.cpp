// TAddressList: plain-format files and comma text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qlAddressList.h"
#include "qlAddressListImpl.h"
#include "qlErrors.h"

namespace ql {

namespace {

// Position of the first CR, LF or NUL in a[from, to), or to. Eight bytes at a
// time: only bytes below 0x0E can be one of them.
inline uint64_t FindLineEnd(const char* a, uint64_t from, uint64_t to) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  uint64_t p = from;
  while (p + 8 <= to) {
    uint64_t w;
    std::memcpy(&w, a + p, 8);
    if (((w - kOnes * 0x0E) & ~w & (kOnes * 0x80)) != 0) break;
    p += 8;
  }
  for (; p < to; ++p) {
    const char c = a[p];
    if (c == '\r' || c == '\n' || c == '\0') return p;
  }
  return to;
}

}  // namespace

void ReadPlainFileToArena(TListData& impl, const std::string& path, TEntryArray& out,
                          const TProgress* progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileOpenError(path);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) throw EFileOpenError(path);
  if (S_ISDIR(st.st_mode)) throw EFileOpenError(path, EISDIR);
  constexpr uint64_t kChunk = uint64_t{4} << 20;
  const uint64_t expected = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  const uint64_t base = impl.arena.size();
  const size_t firstEntry = out.size();
  impl.ReserveArena(std::min(expected, uint64_t{1} << 40) + kChunk);
  // [line, end) holds bytes read but not yet split; lines found are moved
  // down to w, dropping their line ends.
  uint64_t w = base, line = base, scan = base, end = base;
  bool eof = false, stop = false;
  try {
    while (!stop) {
      if (progress != nullptr && progress->Cancelled()) throw ECancelled();
      if (!eof) {
        if (impl.arena.capacity() - end < kChunk)
          impl.ReserveArena(end - impl.arena.size() + kChunk);
        const ssize_t r = ::read(fd, impl.arena.data() + end, kChunk);
        if (r < 0) {
          if (errno == EINTR) continue;
          throw EFileOpenError(path);
        }
        if (r == 0) {
          eof = true;
        } else {
          end += static_cast<uint64_t>(r);
          impl.arena.Extend(static_cast<size_t>(end - impl.arena.size()));
        }
      }
      char* a = impl.arena.data();
      for (;;) {
        uint64_t p = FindLineEnd(a, scan, end);
        if (p == end) {
          scan = end;
          if (eof) {
            if (end > line) {  // a last line without a line end
              std::memmove(a + w, a + line, end - line);
              out.push_back(impl.MakeEntry(w, end - line));
              w += end - line;
            }
            stop = true;
          }
          break;
        }
        if (a[p] == '\0' && p == line) {  // the text ends before this line
          stop = true;
          break;
        }
        // A CR as the last byte read may be the first half of CR LF.
        if (a[p] == '\r' && p + 1 == end && !eof) {
          scan = p;
          break;
        }
        const uint64_t len = p - line;
        if (w != line) std::memmove(a + w, a + line, len);
        out.push_back(impl.MakeEntry(w, len));
        w += len;
        if (a[p] == '\0') {
          stop = true;
          break;
        }
        if (a[p] == '\r') ++p;
        if (p < end && a[p] == '\n') ++p;
        line = scan = p;
        if (p < end && a[p] == '\0') {
          stop = true;
          break;
        }
      }
      if (!stop && line > w) {
        // Keep the unfinished line at w; the next read lands behind it.
        std::memmove(a + w, a + line, end - line);
        scan -= line - w;
        end -= line - w;
        line = w;
        impl.arena.Resize(end);
      }
    }
  } catch (...) {
    out.resize(firstEntry);
    impl.arena.Resize(base);
    throw;
  }
  impl.arena.Resize(w);
  impl.arena.TrimPages();
}

void TAddressList::LoadFromFile(const std::string& path) {
  Impl& d = *d_;
  // Check the file before touching the list: a failure leaves it unchanged.
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileOpenError(path);
    struct stat st {};
    const bool statted = fstat(fd, &st) == 0;
    const int error = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    if (error != 0) throw EFileOpenError(path, error);
  }
  TUpdateGuard guard(*this);
  if (d.Count() > 0) Clear();
  d.ClearAll();
  TEntryArray fresh;
  ReadPlainFileToArena(d, path, fresh);
  d.AddEntries(fresh);
}

void WriteListLines(const TAddressList& list, bool quoted, TAtomicFileWriter& writer) {
  const TListData& d = TAddressListAccess::Of(list);
  d.Compact();
  // Lines are gathered in a block of about a megabyte per write.
  constexpr size_t kBlock = size_t{1} << 20;
  std::string block;
  block.reserve(kBlock + 64);
  // The lines are spread over the arena: each is fetched a few lines ahead.
  constexpr size_t kAhead = 16;
  const size_t n = d.entries.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(d.arena.data() + EntryOffset(d.entries[i + kAhead]));
    const std::string_view v = d.View(d.entries[i]);
    if (block.size() + v.size() + 8 > kBlock) {
      writer.Write(block);
      block.clear();
      if (v.size() + 8 > kBlock) {
        if (quoted) writer.Write("\"");
        writer.Write(v);
        writer.Write(quoted ? "\",\"\"\r\n" : "\r\n");
        continue;
      }
    }
    if (quoted) block += '"';
    block += v;
    if (quoted) {
      block += "\",\"\"\r\n";
    } else {
      block += "\r\n";
    }
  }
  writer.Write(block);
}

void TAddressList::SaveToFile(const std::string& path) const {
  TAtomicFileWriter writer(path);
  WriteListLines(*this, false, writer);
  writer.Commit();
}

std::string TAddressList::GetCommaText() const {
  const Impl& d = *d_;
  d.Compact();
  const size_t n = d.entries.size();
  if (n == 1 && d.Length(d.entries[0]) == 0) return "\"\"";
  std::string out;
  out.reserve(d.liveBytes + 3 * n);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    const std::string_view v = d.View(d.entries[i]);
    bool quote = false;
    for (char c : v) {
      const auto u = static_cast<unsigned char>(c);
      if ((u >= 0x01 && u <= 0x20) || c == '"' || c == ',') {
        quote = true;
        break;
      }
    }
    if (!quote) {
      out += v;
      continue;
    }
    out += '"';
    for (char c : v) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TAddressList::SetCommaText(std::string_view input) {
  // The text may be one of this list's own lines: copy it before clearing.
  const std::string text(input.substr(0, std::min(input.size(), input.find('\0'))));
  TUpdateGuard guard(*this);
  Impl& d = *d_;
  if (d.Count() > 0) Clear();
  d.ClearAll();
  d.ReserveArena(text.size() + 1);
  TEntryArray fresh;
  const size_t n = text.size();
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < n && static_cast<unsigned char>(text[p]) <= 0x20) ++p;
  };
  auto store = [&](std::string_view item) {
    const uint64_t offset = d.arena.size();
    d.arena.Append(item.data(), item.size());
    fresh.push_back(d.MakeEntry(offset, item.size()));
  };
  skipBlanks();
  std::string item;
  while (p < n) {
    if (text[p] == '"') {
      // Quoted: up to the next double quote that is not doubled.
      item.clear();
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
      store(item);
    } else {
      const size_t begin = p;
      while (p<n&& static_cast<unsigned char>(text[p])> 0x20 && text[p] != ',') ++p;
      store(std::string_view(text).substr(begin, p - begin));
    }
    skipBlanks();
    if (p < n && text[p] == ',') {
      if (p + 1 == n) store(std::string_view());
      ++p;
      skipBlanks();
    }
  }
  d.AddEntries(fresh);
}

}  // namespace ql
