// Engine-internal storage of TAddressList.
//
// Lines live in one byte arena (an anonymous memory mapping that grows by
// remapping, so growth never copies); each line is one packed 64-bit entry:
// 37 bits of arena offset, a 3-bit tag (0 except while an operation marks
// lines) and 24 bits of length (lines of 16 MiB and more keep their length in
// a side table). Deleted entries become tombstones; every index
// below the lowest tombstone is still direct, the rest is compacted in one pass
// when an access needs it or the outermost update bracket closes.
// Not part of the public interface: used by the list, file and cleaning units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qlAddressList.h"
#include "qlAsciiFold.h"
#include "qlAtomicFile.h"
#include "qlProgress.h"
#include "qlReadFile.h"

namespace ql {

// A growable array of trivially copyable values in its own memory mapping.
class TMappedBuffer final {
 public:
  // largePages: a large buffer asks for large pages, which make reaching any
  // byte of it cheap but take longer to supply on some systems.
  explicit TMappedBuffer(bool largePages = true) : largePages_(largePages) {}
  ~TMappedBuffer();
  TMappedBuffer(const TMappedBuffer&) = delete;
  TMappedBuffer& operator=(const TMappedBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  // Makes room for at least bytes in total (throws std::bad_alloc).
  void Reserve(size_t bytes);
  // Grows or shrinks the used size (growing leaves zero bytes).
  void Resize(size_t bytes);
  // The same for bytes the caller writes all of next: the grown part holds
  // whatever lay there.
  void ResizeForOverwrite(size_t bytes) {
    if (bytes > capacity_) Reserve(bytes);
    size_ = bytes;
  }
  void Append(const char* bytes, size_t n);
  // Counts n bytes written directly behind size() (within capacity) as used.
  void Extend(size_t n) { size_ += n; }
  // Returns all memory.
  void Release();
  // Returns the pages behind size() to the system (the capacity stays).
  void TrimPages();
  // Has the system supply the pages of [from, to) (within the capacity) now,
  // leaving their contents as they are, so that writing there later does not
  // wait for them. Safe while another thread writes there. Only a hint: where
  // the system cannot, nothing happens.
  void Prefault(size_t from, size_t to) const;
  void Swap(TMappedBuffer& other) noexcept;

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool largePages_;
};

// A vector of uint64_t entries on a TMappedBuffer.
// Entries are mostly read and written in order, so small pages serve them.
class TEntryArray final {
 public:
  size_t size() const { return buf_.size() / sizeof(uint64_t); }
  bool empty() const { return buf_.size() == 0; }
  uint64_t* data() { return reinterpret_cast<uint64_t*>(buf_.data()); }
  const uint64_t* data() const { return reinterpret_cast<const uint64_t*>(buf_.data()); }
  uint64_t& operator[](size_t i) { return data()[i]; }
  uint64_t operator[](size_t i) const { return data()[i]; }
  void push_back(uint64_t v) {
    if (buf_.size() + sizeof v > buf_.capacity()) buf_.Reserve(buf_.size() + sizeof v);
    std::memcpy(buf_.data() + buf_.size(), &v, sizeof v);
    buf_.Extend(sizeof v);
  }
  void reserve(size_t n) { buf_.Reserve(n * sizeof(uint64_t)); }
  void resize(size_t n) { buf_.Resize(n * sizeof(uint64_t)); }
  void resize_for_overwrite(size_t n) { buf_.ResizeForOverwrite(n * sizeof(uint64_t)); }
  void clear() { buf_.Release(); }
  void swap(TEntryArray& o) noexcept { buf_.Swap(o.buf_); }
  uint64_t* begin() { return data(); }
  uint64_t* end() { return data() + size(); }

 private:
  TMappedBuffer buf_{false};
};

constexpr uint64_t kTombstone = ~uint64_t{0};
constexpr uint64_t kLenBits = 24;
constexpr uint64_t kLenMask = (uint64_t{1} << kLenBits) - 1;  // also the "long line" mark
constexpr uint64_t kTagBits = 3;
constexpr uint64_t kOffsetShift = kLenBits + kTagBits;
constexpr uint64_t kMaxArena = uint64_t{1} << (64 - kOffsetShift);

inline uint64_t EntryOffset(uint64_t e) {
  return e >> kOffsetShift;
}
inline unsigned EntryTag(uint64_t e) {
  return static_cast<unsigned>((e >> kLenBits) & ((1u << kTagBits) - 1));
}
inline uint64_t WithTag(uint64_t e, unsigned tag) {
  return (e & ~(uint64_t{(1u << kTagBits) - 1} << kLenBits)) | (uint64_t{tag} << kLenBits);
}

class TLineTagger;
class TSortWatch;

// Keeps a list's arena alive for the changes kept for undo that point into
// it: while the arena is the list's own, inList is true and retired is empty;
// when the list lets the arena go (Clear, a rebuild), the bytes move here
// instead of being freed, and live as long as a change holds the pin.
struct TArenaPin {
  bool inList = true;
  TMappedBuffer retired;
};

struct TListData {
  TMappedBuffer arena;
  mutable TEntryArray entries;
  std::unordered_map<uint64_t, uint64_t> longLengths;  // arena offset -> length
  mutable size_t firstTombstone = SIZE_MAX;
  mutable size_t tombstones = 0;
  uint64_t liveBytes = 0;  // bytes of the lines held; the rest of the arena is garbage
  bool sorted = false;
  bool caseSensitive = false;
  int updateCount = 0;
  TAddressList::ChangeHandler onChange;
  // Set while changes kept for undo point into the arena (see TArenaPin).
  std::shared_ptr<TArenaPin> pin;

  size_t Count() const { return entries.size() - tombstones; }
  uint64_t Length(uint64_t e) const {
    const uint64_t len = e & kLenMask;
    return len != kLenMask ? len : longLengths.at(EntryOffset(e));
  }
  std::string_view View(uint64_t e) const {
    return std::string_view(arena.data() + EntryOffset(e), Length(e));
  }
  // Makes entries[i] the line at index i for every i (removes tombstones).
  void Compact() const;
  // Entry for bytes already in the arena at offset.
  uint64_t MakeEntry(uint64_t offset, uint64_t len) {
    if (len < kLenMask) return (offset << kOffsetShift) | len;
    return MakeLongEntry(offset, len);
  }
  uint64_t MakeLongEntry(uint64_t offset, uint64_t len);
  // Copies bytes to the arena's end and returns their entry.
  uint64_t Store(std::string_view line);
  void ReserveArena(uint64_t extraBytes);
  void Notify() const {
    if (updateCount == 0 && onChange) onChange();
  }
  int Compare(std::string_view a, std::string_view b) const;
  bool Equal(std::string_view a, std::string_view b) const;
  // Binary search as Find, over compacted entries.
  bool FindIn(std::string_view line, size_t& index) const;
  // Forgets every line and the arena.
  void ClearAll();
  // Lets the arena go (to its pin, when it has one) and leaves it empty.
  void RetireArena();
  // The pin of the current arena (made on first use).
  const std::shared_ptr<TArenaPin>& Pin();
  // Rebuilds the arena holding only the live lines, in list order.
  void RebuildArena();
  // Places newEntries (already stored in the arena, in offering order) as a
  // sequence of Adds would: appended for an unsorted list; for a sorted list
  // sorted, duplicates dropped (the first offered survives) and merged with
  // the lines held (a line equal to a held one is dropped).
  void AddEntries(TEntryArray& newEntries);
  // Makes arena offsets follow list order (rebuilding the arena if not).
  void EnsureArenaOrder();
  // Sorts the list's own lines in place and drops duplicates, keeping the
  // first of equal lines in list order.
  void SortUnique(const TLineTagger* tagger = nullptr, const TSortWatch* watch = nullptr);
};

struct TAddressList::Impl final : TListData {};

// Engine-internal access to a list's storage (file reading, cleaning).
struct TAddressListAccess {
  static TListData& Of(TAddressList& list);
  static const TListData& Of(const TAddressList& list);
};

// Sets the tags of lines kept by a sort while they are at hand; called on
// several threads at once, each time with different entries.
class TLineTagger {
 public:
  virtual ~TLineTagger() = default;
  // Gives each of entries[0..n) (lines of impl) its tag.
  virtual void Tag(const TListData& impl, uint64_t* entries, size_t n) const = 0;
};

// Watches a long sort, from every thread it runs on: told how far it has
// come and asked whether to stop, every few thousand entries of each pass.
// When Stop answers true before the duplicates are dropped, the sort throws
// ECancelled, leaving the entries a permutation of what they were (once
// they are dropped it runs to its end).
class TSortWatch {
 public:
  virtual ~TSortWatch() = default;
  virtual bool Stop() const { return false; }
  // done of total units of work are done (done grows; told from any thread,
  // so two reports may arrive out of order).
  virtual void Reached(uint64_t /*done*/, uint64_t /*total*/) const {}
};

// Sorts entries[0..n) of impl by the case-insensitive or case-sensitive
// collation, ties by arena offset, and removes all but the first (lowest
// offset) of each run of equal lines. Returns the new count. With a tagger,
// every kept line is tagged by it (lines dropped as duplicates are not);
// with a watch, the sort reports to it and stops when it says so.
size_t SortUniqueEntries(const TListData& impl, uint64_t* entries, size_t n,
                         const TLineTagger* tagger = nullptr, const TSortWatch* watch = nullptr);

// Reads a plain-format file into the arena's end, chunk by chunk, dropping
// the line ends as it goes (so the arena grows by the lines' bytes only), and
// appends an entry per line to out; stops at the first NUL. A failed read, or
// a file that needs more memory than there is, fails as qlReadFile.h says,
// leaving the arena as it was. With a progress that answers Cancelled()
// between chunks, throws ECancelled, also leaving it as it was. Returns
// true when the text ended at a NUL byte.
bool ReadPlainFileToArena(TListData& impl, TReadFile& file, TEntryArray& out,
                          const TProgress* progress = nullptr);

// Writes every line of list followed by CR LF; quoted wraps each as "line","".
// The text goes to write in blocks of about a megabyte.
void WriteListLines(const TAddressList& list, bool quoted,
                    const std::function<void(std::string_view)>& write);
void WriteListLines(const TAddressList& list, bool quoted, TAtomicFileWriter& writer);

}  // namespace ql
