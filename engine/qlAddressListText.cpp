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

void ReadFileToArena(TListData& impl, const std::string& path, uint64_t& offset, uint64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFileOpenError(path);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) throw EFileOpenError(path);
  offset = impl.arena.size();
  uint64_t expected = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  impl.ReserveArena(expected + 1);
  uint64_t got = 0;
  for (;;) {
    if (impl.arena.size() == impl.arena.capacity())
      impl.ReserveArena(std::max<uint64_t>(got, 1 << 20));
    char* dst = impl.arena.data() + impl.arena.size();
    const size_t room =
        std::min<size_t>(impl.arena.capacity() - impl.arena.size(), size_t{1} << 30);
    const ssize_t r = ::read(fd, dst, room);
    if (r < 0) {
      if (errno == EINTR) continue;
      impl.arena.Resize(offset);
      throw EFileOpenError(path);
    }
    if (r == 0) break;
    impl.arena.Extend(static_cast<size_t>(r));
    got += static_cast<uint64_t>(r);
  }
  size = got;
}

void SplitPlainLines(TListData& impl, uint64_t base, uint64_t size, TEntryArray& out) {
  const char* text = impl.arena.data() + base;
  const char* end = text + size;
  const char* p = text;
  while (p < end && *p != '\0') {
    const char* lineStart = p;
    // A line runs to the next CR, LF or NUL.
    while (p < end) {
      const char c = *p;
      if (c == '\r' || c == '\n' || c == '\0') break;
      ++p;
    }
    out.push_back(impl.MakeEntry(base + static_cast<uint64_t>(lineStart - text),
                                 static_cast<uint64_t>(p - lineStart)));
    if (p == end || *p == '\0') break;
    if (*p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
}

void TAddressList::LoadFromFile(const std::string& path) {
  Impl& d = *d_;
  // Check the file before touching the list: a failure leaves it unchanged.
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileOpenError(path);
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    if (!ok) throw EFileOpenError(path);
  }
  TUpdateGuard guard(*this);
  if (d.Count() > 0) Clear();
  d.ClearAll();
  uint64_t offset = 0, size = 0;
  ReadFileToArena(d, path, offset, size);
  TEntryArray fresh;
  SplitPlainLines(d, offset, size, fresh);
  d.AddEntries(fresh);
}

void WriteListLines(const TAddressList& list, bool quoted, TAtomicFileWriter& writer) {
  const TListData& d = TAddressListAccess::Of(list);
  d.Compact();
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const std::string_view v = d.View(d.entries[i]);
    if (quoted) {
      writer.Write("\"");
      writer.Write(v);
      writer.Write("\",\"\"\r\n");
    } else {
      writer.Write(v);
      writer.Write("\r\n");
    }
  }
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
