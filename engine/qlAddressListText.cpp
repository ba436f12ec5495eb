// TAddressList: plain-format files and comma text.
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "qlAddressList.h"
#include "qlAddressListImpl.h"
#include "qlErrors.h"
#include "qlReadFile.h"

namespace ql {

namespace {

// Position of the first CR, LF or NUL in a[from, to), or to. Sixteen bytes
// at a time where the processor allows, else eight: only bytes below 0x0E
// can be one of them.
inline uint64_t FindLineEnd(const char* a, uint64_t from, uint64_t to) {
  uint64_t p = from;
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
  while (p + 16 <= to) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                     _mm_cmpeq_epi8(v, nul));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + static_cast<uint64_t>(__builtin_ctz(mask));
    p += 16;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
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

// Moves len bytes from src down to dst (dst < src; the ranges may overlap).
// Lines are short: up to 32 bytes are loaded before any is stored.
inline void MoveDown(char* dst, const char* src, uint64_t len) {
  if (len >= 8 && len <= 32) {
    if (len >= 16) {
      char head[16], tail[16];
      std::memcpy(head, src, 16);
      std::memcpy(tail, src + len - 16, 16);
      std::memcpy(dst, head, 16);
      std::memcpy(dst + len - 16, tail, 16);
    } else {
      char head[8], tail[8];
      std::memcpy(head, src, 8);
      std::memcpy(tail, src + len - 8, 8);
      std::memcpy(dst, head, 8);
      std::memcpy(dst + len - 8, tail, 8);
    }
    return;
  }
  std::memmove(dst, src, len);
}

// Splits the bytes read into the arena into lines: each line found is moved
// down to w, dropping its line end, and its entry appended to out.
struct TLineSplitter {
  TListData& impl;
  TEntryArray& out;
  uint64_t w, line, scan;  // [line, end) holds bytes read but not yet split
  bool stop = false;       // the text has ended (end of file or a NUL)
  bool nul = false;        // it ended at a NUL byte

  // Splits what [scan, end) holds; at the end of the file the last line may
  // lack its line end.
  void Split(uint64_t end, bool eof) {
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
        return;
      }
      if (a[p] == '\0' && p == line) {  // the text ends before this line
        stop = nul = true;
        return;
      }
      // A CR as the last byte read may be the first half of CR LF.
      if (a[p] == '\r' && p + 1 == end && !eof) {
        scan = p;
        return;
      }
      const uint64_t len = p - line;
      if (w != line) MoveDown(a + w, a + line, len);
      out.push_back(impl.MakeEntry(w, len));
      w += len;
      if (a[p] == '\0') {
        stop = nul = true;
        return;
      }
      if (a[p] == '\r') ++p;
      if (p < end && a[p] == '\n') ++p;
      line = scan = p;
      if (p < end && a[p] == '\0') {
        stop = nul = true;
        return;
      }
    }
  }
};

constexpr uint64_t kChunk = uint64_t{4} << 20;

// Reads chunk after chunk at the arena's end while a second thread splits
// the chunks already read, for a file expected to fit in the space reserved
// (and to end at the arena offset expectedEnd).
// Returns with everything read and split, or with the reserved space used up
// (a file that grew meanwhile) and split up to what was read, the arena's
// size then being the end of what was read; without a second thread at
// hand it returns having done nothing.
void ReadAndSplitInParallel(TReadFile& file, uint64_t expectedEnd, TLineSplitter& splitter,
                            const TProgress* progress) {
  TListData& impl = splitter.impl;
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t published = impl.arena.size();  // bytes read so far, for the splitter
  bool eof = false, finish = false, idle = false;
  std::exception_ptr failure;
  auto split = [&] {
    try {
      uint64_t done = splitter.scan;
      for (;;) {
        uint64_t end;
        bool last, finishing;
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return published != done || eof || finish; });
          end = published;
          last = eof;
          finishing = finish;
        }
        splitter.Split(end, last);
        done = end;
        if (splitter.stop || finishing) break;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex);
      idle = true;
    }
    changed.notify_all();
  };
  std::thread helper;
  try {
    helper = std::thread(split);
  } catch (...) {
    return;  // read on this thread alone
  }
  // Fresh memory can take the system longer to supply than the copy into it
  // takes (on virtual machines above all), so a third thread has the pages
  // ahead of the reads supplied meanwhile, up to where the file is expected
  // to end.
  std::atomic<uint64_t> readingAt{impl.arena.size()};
  std::atomic<bool> reading{true};
  std::thread prefaulter;
  try {
    prefaulter = std::thread([&impl, &readingAt, &reading, expectedEnd] {
      const uint64_t end = std::min<uint64_t>(expectedEnd, impl.arena.capacity());
      for (uint64_t at = 0; reading.load(std::memory_order_relaxed);) {
        at = std::max(at, readingAt.load(std::memory_order_relaxed) + kChunk);
        if (at >= end) break;
        const uint64_t to = std::min(end, at + kChunk);
        impl.arena.Prefault(at, to);
        at = to;
      }
    });
  } catch (...) {
    // the reads wait for their pages
  }
  auto stopHelper = [&] {
    reading = false;
    if (prefaulter.joinable()) prefaulter.join();
    {
      const std::lock_guard<std::mutex> lock(mutex);
      finish = true;
    }
    changed.notify_all();
    helper.join();
  };
  try {
    for (;;) {
      if (progress != nullptr && progress->Cancelled()) throw ECancelled();
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (idle) break;  // the text has ended, or the splitter failed
      }
      if (impl.arena.capacity() - impl.arena.size() < kChunk) break;  // the file grew
      const size_t r = file.Read(impl.arena.data() + impl.arena.size(), kChunk);
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (r == 0) {
          eof = true;
        } else {
          impl.arena.Extend(r);
          published = impl.arena.size();
        }
      }
      readingAt.store(published, std::memory_order_relaxed);
      changed.notify_all();
      if (r == 0) break;
    }
  } catch (...) {
    stopHelper();
    throw;
  }
  stopHelper();
  if (failure) std::rethrow_exception(failure);
}

// Splits the mapped bytes src[from, to) into lines, copying each to the
// arena from offset w on (below limit) and appending its entry to out; to is
// the end of the file (size) or the start of a line. Lines of 16 MiB and more
// get their lengths in longs (the list's table is not to be touched from two
// threads).
struct TMappedSplitter {
  const char* src;
  uint64_t size;
  char* arena;
  uint64_t limit;
  TEntryArray& out;
  std::vector<std::pair<uint64_t, uint64_t>>& longs;
  uint64_t w;
  bool nul = false;  // the text ended at a NUL byte
  bool cancelled = false;

  static constexpr uint64_t kRelease = uint64_t{1} << 18;

  void Split(uint64_t from, uint64_t to, const TProgress* progress) {
    uint64_t line = from;
    uint64_t released = from & ~(kRelease - 1);
    // Entries are written through a pointer into room made ahead.
    size_t count = out.size();
    size_t room = count;
    uint64_t* entries = out.data();
    auto makeRoom = [&] {
      room = count + 65536;
      out.resize(room);
      entries = out.data();
    };
    while (line < to) {
      uint64_t p = FindLineEnd(src, line, to);
      if (p < to && src[p] == '\0' && p == line) {  // the text ends before this line
        nul = true;
        break;
      }
      const uint64_t len = p - line;
      // A short line is copied as 32 bytes where both sides have them.
      if (len <= 32 && line + 32 <= size && w + 32 <= limit) {
        std::memcpy(arena + w, src + line, 32);
      } else {
        std::memcpy(arena + w, src + line, len);
      }
      if (count == room) makeRoom();
      if (len < kLenMask) {
        entries[count++] = (w << kOffsetShift) | len;
      } else {
        longs.emplace_back(w, len);
        entries[count++] = (w << kOffsetShift) | kLenMask;
      }
      w += len;
      if (p == to) break;  // the last line, without a line end
      if (src[p] == '\0') {
        nul = true;
        break;
      }
      if (src[p] == '\r') ++p;
      if (p < to && src[p] == '\n') ++p;
      line = p;
      // The bytes gone through are let go of, so that the mapping does not
      // add its size to the memory the process holds.
      if (line - released >= 2 * kRelease) {
        const uint64_t upTo = (line & ~(kRelease - 1)) - kRelease;
        madvise(const_cast<char*>(src) + released, upTo - released, MADV_DONTNEED);
        released = upTo;
        if (progress != nullptr && progress->Cancelled()) {
          cancelled = true;
          break;
        }
      }
    }
    out.resize(count);
  }
};

// Reads a mapped file: its two halves (the second from a line's start) are
// split on two threads, each into its own place in the arena; the bytes
// between the halves' lines stay unused. Returns false, having added
// nothing, when the file turns out to have grown since it was opened (it is
// then read as a stream of bytes instead).
bool ReadMappedToArena(TListData& impl, TReadFile& file, const char* src, TEntryArray& out,
                       const TProgress* progress, bool& endedAtNul) {
  const uint64_t size = file.Size();
  const uint64_t base = impl.arena.size();
  const size_t firstEntry = out.size();
  try {
    impl.ReserveArena(size + 1);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory(file.Path(), size);
  }
  char* arena = impl.arena.data();
  std::vector<std::pair<uint64_t, uint64_t>> longs[2];
  TEntryArray upperLines;
  TMappedSplitter lower{src, size, arena, base + size, out, longs[0], base};
  TMappedSplitter upper{src, size, arena, base + size, upperLines, longs[1], 0};
  // The second half begins behind a line feed.
  uint64_t half = size;
  if (size >= 2 * kChunk && std::thread::hardware_concurrency() > 1) {
    const void* lf = std::memchr(src + size / 2, '\n', size - size / 2);
    if (lf != nullptr) half = static_cast<uint64_t>(static_cast<const char*>(lf) - src) + 1;
  }
  upper.w = base + half;
  lower.limit = base + half;
  std::exception_ptr failure;
  std::thread helper;
  if (half < size) {
    try {
      helper = std::thread([&] {
        try {
          upper.Split(half, size, progress);
        } catch (...) {
          failure = std::current_exception();
        }
      });
    } catch (...) {
      half = size;  // one thread does it all
      upper.w = lower.limit = base + half;
    }
  }
  try {
    lower.Split(0, half, progress);
  } catch (...) {
    if (helper.joinable()) helper.join();
    out.resize(firstEntry);
    throw;
  }
  if (helper.joinable()) helper.join();
  try {
    if (failure) std::rethrow_exception(failure);
    if (lower.cancelled || upper.cancelled) throw ECancelled();
  } catch (...) {
    out.resize(firstEntry);
    throw;
  }
  // Bytes behind the size seen when opened: the file grew meanwhile.
  char more;
  if (file.ReadAt(size, &more, 1) != 0) {
    out.resize(firstEntry);
    return false;
  }
  uint64_t end = lower.w;
  try {
    if (!lower.nul && half < size) {
      // The lower half ended where the upper one begins. Its entries are
      // moved a block at a time, each block's pages let go of once copied.
      const size_t head = out.size(), count = upperLines.size();
      out.reserve(head + count);
      constexpr size_t kBlock = TMappedSplitter::kRelease / sizeof(uint64_t);
      for (size_t i = 0; i < count; i += kBlock) {
        const size_t n = std::min(kBlock, count - i);
        out.resize(head + i + n);
        std::memcpy(out.data() + head + i, upperLines.data() + i, n * sizeof(uint64_t));
        if (n == kBlock) madvise(upperLines.data() + i, kBlock * sizeof(uint64_t), MADV_DONTNEED);
      }
      upperLines.clear();
      end = upper.w;
    } else {
      longs[1].clear();
    }
    for (const auto& halfLongs : longs) {
      for (const auto& [offset, len] : halfLongs) impl.longLengths[offset] = len;
    }
  } catch (...) {
    out.resize(firstEntry);
    throw;
  }
  impl.arena.Extend(static_cast<size_t>(end - base));
  impl.arena.TrimPages();
  endedAtNul = lower.nul || (half < size && upper.nul);
  return true;
}

}  // namespace

bool ReadPlainFileToArena(TListData& impl, TReadFile& file, TEntryArray& out,
                          const TProgress* progress) {
  if (const char* mapped = file.Mapping()) {
    bool endedAtNul = false;
    if (ReadMappedToArena(impl, file, mapped, out, progress, endedAtNul)) return endedAtNul;
  }
  const uint64_t expected = file.Size();
  const uint64_t base = impl.arena.size();
  const size_t firstEntry = out.size();
  try {
    impl.ReserveArena(expected + kChunk);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory(file.Path(), expected);
  }
  TLineSplitter splitter{impl, out, base, base, base};
  try {
    // A large file is split on a second thread while it is read.
    if (expected >= 4 * kChunk && std::thread::hardware_concurrency() > 1) {
      ReadAndSplitInParallel(file, base + expected, splitter, progress);
    }
    // Chunk by chunk (or the rest of a file that grew while it was read):
    // the unfinished line is kept at w, and the next read lands behind it.
    uint64_t end = impl.arena.size();
    bool eof = false;
    while (!splitter.stop) {
      if (progress != nullptr && progress->Cancelled()) throw ECancelled();
      if (!eof) {
        if (impl.arena.capacity() - end < kChunk) {
          try {
            impl.ReserveArena(end - impl.arena.size() + kChunk);
          } catch (const std::bad_alloc&) {
            ThrowOutOfMemory(file.Path(), end - base + kChunk);
          }
        }
        const size_t r = file.Read(impl.arena.data() + end, kChunk);
        if (r == 0) {
          eof = true;
        } else {
          end += r;
          impl.arena.Extend(static_cast<size_t>(end - impl.arena.size()));
        }
      }
      splitter.Split(end, eof);
      if (!splitter.stop && splitter.line > splitter.w) {
        char* a = impl.arena.data();
        const uint64_t shift = splitter.line - splitter.w;
        std::memmove(a + splitter.w, a + splitter.line, end - splitter.line);
        splitter.scan -= shift;
        end -= shift;
        splitter.line = splitter.w;
        impl.arena.Resize(end);
      }
    }
  } catch (...) {
    out.resize(firstEntry);
    impl.arena.Resize(base);
    throw;
  }
  impl.arena.Resize(splitter.w);
  impl.arena.TrimPages();
  return splitter.nul;
}

void TAddressList::LoadFromFile(const std::string& path) {
  LoadFromFile(path, TFileEnv::Default());
}

void TAddressList::LoadFromFile(const std::string& path, const TFileEnv& env) {
  Impl& d = *d_;
  // Opened before the list is touched: a file that cannot be opened leaves
  // it unchanged.
  const std::unique_ptr<TReadFile> file = env.OpenForReading(path);
  TUpdateGuard guard(*this);
  if (d.Count() > 0) Clear();
  d.ClearAll();
  TEntryArray fresh;
  ReadPlainFileToArena(d, *file, fresh);
  d.AddEntries(fresh);
}

void WriteListLines(const TAddressList& list, bool quoted, TAtomicFileWriter& writer) {
  WriteListLines(list, quoted, [&writer](std::string_view block) { writer.Write(block); });
}

void WriteListLines(const TAddressList& list, bool quoted,
                    const std::function<void(std::string_view)>& write) {
  const TListData& d = TAddressListAccess::Of(list);
  d.Compact();
  const size_t n = d.entries.size();
  // Lines are gathered in blocks of about a megabyte, each written at once
  // (the writer passes on blocks that size without copying them).
  constexpr size_t kBlock = size_t{1} << 20;
  const size_t extra = quoted ? 7 : 2;  // the quotes and the line end
  // The end of the block that begins at line i.
  auto blockEnd = [&d, n, extra](size_t i) {
    size_t bytes = 0;
    for (; i < n && bytes < kBlock; ++i) bytes += d.Length(d.entries[i]) + extra;
    return i;
  };
  auto gather = [&d, quoted](size_t from, size_t to, std::string& block) {
    block.clear();
    // The lines are spread over the arena: each is fetched a few lines ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = from; i < to; ++i) {
      if (i + kAhead < to) {
        // Both ends: a line may straddle two cache lines.
        const uint64_t ahead = d.entries[i + kAhead];
        const uint64_t last = std::min<uint64_t>(ahead & kLenMask, 64);
        __builtin_prefetch(d.arena.data() + EntryOffset(ahead));
        __builtin_prefetch(d.arena.data() + EntryOffset(ahead) + (last > 0 ? last - 1 : 0));
      }
      const std::string_view v = d.View(d.entries[i]);
      if (quoted) block += '"';
      block += v;
      block += quoted ? "\",\"\"\r\n" : "\r\n";
    }
  };
  std::string blocks[2];
  for (std::string& block : blocks) block.reserve(kBlock + 4096);
  // A long list: two threads take turns, each gathering every other block
  // and writing it once the block before has been written, so that one
  // gathers while the other writes.
  std::vector<size_t> bounds{0};
  while (bounds.back() < n) bounds.push_back(blockEnd(bounds.back()));
  const size_t count = bounds.size() - 1;
  std::mutex mutex;
  std::condition_variable written;
  size_t turn = 0;  // the block to be written next
  bool failed = false;
  std::exception_ptr failure;
  // Gathers and writes blocks first, first + step, ... in turn.
  auto run = [&](size_t first, size_t step, std::string& block) {
    try {
      for (size_t k = first; k < count; k += step) {
        gather(bounds[k], bounds[k + 1], block);
        {
          std::unique_lock<std::mutex> lock(mutex);
          written.wait(lock, [&] { return turn == k || failed; });
          if (failed) return;
        }
        write(block);
        {
          const std::lock_guard<std::mutex> lock(mutex);
          turn = k + 1;
        }
        written.notify_all();
      }
    } catch (...) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!failed) failure = std::current_exception();
        failed = true;
      }
      written.notify_all();
    }
  };
  std::thread helper;
  if (n >= 100000 && std::thread::hardware_concurrency() > 1) {
    try {
      helper = std::thread(run, 1, 2, std::ref(blocks[1]));
    } catch (...) {
      // this thread writes every block
    }
  }
  run(0, helper.joinable() ? 2 : 1, blocks[0]);
  if (helper.joinable()) helper.join();
  if (failure) std::rethrow_exception(failure);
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
