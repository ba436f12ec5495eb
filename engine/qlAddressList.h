// TAddressList: an ordered list of 8-bit text lines.
//
// Holds the Email List, the Remove List, the two filter lists and every
// temporary list. Contract:
//  - Lines are byte strings (any byte but NUL); indices run 0..Count()-1.
//  - Sorted lists place every added line at its collation position and silently
//    drop a line equal to one already held (the first one offered survives,
//    with its letter case). Unsorted lists append and keep duplicates.
//  - Comparison is ql::Compare (qlCollation.h), case-insensitive unless
//    CaseSensitive is set.
//  - One change notification (OnChange) fires after each change while no
//    update bracket is open, and once when the outermost EndUpdate closes.
//  - Bad indices throw EListIndexError("List index out of bounds (%d)").
//  - Bulk operations (Assign, AddList, LoadFromFile, SetCommaText) cost
//    O(n log n) on sorted lists; many Deletes inside one update bracket, walked
//    from the last index down, cost O(1) each plus one compaction.
//  - Lines are stored compactly in one byte arena with packed index entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

class TFileEnv;

class TAddressList final {
 public:
  using ChangeHandler = std::function<void()>;

  TAddressList();
  ~TAddressList();
  TAddressList(const TAddressList&) = delete;
  TAddressList& operator=(const TAddressList&) = delete;

  int Count() const;
  // The line at index; the view stays valid until the list next changes.
  std::string_view Get(int index) const;
  std::string GetString(int index) const { return std::string(Get(index)); }

  // Settles pending deletions now (the compaction the next access would
  // make), so that several threads may then read the list while none changes
  // it. Changes nothing a reader sees and notifies nothing.
  void Settle() const;

  int Add(std::string_view line);
  void Delete(int index);
  // Unsorted lists only; a sorted list throws EListError.
  void Replace(int index, std::string_view line);
  void Clear();
  // Binary search of a sorted list: true when an equal line is held; index is
  // its position, or the insertion position when none is held.
  bool Find(std::string_view line, int& index) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const;

  void Assign(const TAddressList& source);
  void AddList(const TAddressList& source);
  // Appends every line of a vector (in order) inside one bracket, as AddList.
  void AddLines(const std::vector<std::string>& lines);

  // Plain-format file reading and writing (see qlListFiles.h for the rules);
  // the file is opened through env (qlReadFile.h), the file system's when
  // not given.
  void LoadFromFile(const std::string& path);
  void LoadFromFile(const std::string& path, const TFileEnv& env);
  void SaveToFile(const std::string& path) const;

  std::string GetCommaText() const;
  void SetCommaText(std::string_view text);

  bool Sorted() const;
  void SetSorted(bool sorted);
  bool CaseSensitive() const;
  void SetCaseSensitive(bool caseSensitive);

  void SetOnChange(ChangeHandler handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  friend struct TAddressListAccess;  // engine-internal fast paths
};

// Brackets a list in BeginUpdate/EndUpdate for a scope; EndUpdate runs on
// every path.
class TUpdateGuard final {
 public:
  explicit TUpdateGuard(TAddressList& list) : list_(list) { list_.BeginUpdate(); }
  ~TUpdateGuard() { list_.EndUpdate(); }
  TUpdateGuard(const TUpdateGuard&) = delete;
  TUpdateGuard& operator=(const TUpdateGuard&) = delete;

 private:
  TAddressList& list_;
};

}  // namespace ql
