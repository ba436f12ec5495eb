// Changes of a list kept for undo and redo.
//
// A TListChange holds what one command took out of a list and what it put
// in, by index, and for a reordering (RecordReorder) where each kept line was
// before; never a copy of the list. The lines a change took out are
// not copied either: their bytes stay in the list's arena, which the change
// keeps alive (when the list lets the arena go, as a Clear or a rebuild does,
// the arena moves to the change instead of being freed).
//
// Contract:
//  - Undo applies to the list exactly as the change left it, Redo to the list
//    exactly as it was before; a history of changes taken back in reverse
//    order (and made again in order) guarantees this. Either restores the
//    lines, their order and letter case; the list notifies once.
//  - Both cost O(n) for a list of n lines plus the lines moved; taking back a
//    Clear adopts the kept arena and entries without copying.
//  - Bytes() is the memory a change holds beside the list (entries, indices,
//    order); ArenaBytes() the arena it alone keeps alive, if any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qlAddressList.h"
#include "qlProgress.h"

namespace ql {

struct TArenaPin;

class TListChange final {
 public:
  TListChange();
  ~TListChange();
  TListChange(TListChange&&) noexcept;
  TListChange& operator=(TListChange&&) noexcept;
  TListChange(const TListChange&) = delete;
  TListChange& operator=(const TListChange&) = delete;

  // True when the command changed nothing.
  bool Empty() const;
  int RemovedCount() const;
  int AddedCount() const;
  // The lines the change removed as ranges (first, last) of their indices
  // in the list before it, ascending: the lines an undo brings back. At
  // most the first `most` ranges.
  std::vector<std::pair<int, int>> RemovedRanges(size_t most = SIZE_MAX) const;

  void Undo(TAddressList& list);
  void Redo(TAddressList& list);

  size_t Bytes() const;
  // The arena this change keeps alive after the list let it go (nullptr when
  // none) and its size; several changes may share one.
  const void* RetiredArena() const;
  size_t RetiredArenaBytes() const;

 private:
  struct TLines;
  friend struct TListChangeAccess;
  std::unique_ptr<TLines> removed_;  // indices in the list before
  std::unique_ptr<TLines> added_;    // indices in the list after
  // When set: the list after holds order_.size() lines, line p being the line
  // at index order_[p] before (the lines before not named are the removed
  // ones); no lines are added.
  std::vector<uint32_t> order_;
  bool reordered_ = false;
  friend class TListChangeRecorder;
  friend TListChange ClearRecorded(TAddressList& list);
};

// Records a change while a command makes it:
//   TListChangeRecorder recorder(list);
//   recorder.Remove(indices);         // optional, first: lines that go
//   list.Add(...), list.AddList(...), recorder.Insert(...)   // lines that come
//   TListChange change = recorder.Finish();
// Lines added between construction and Finish (by any of the list's adding
// operations or file reading) are found by where their bytes lie, so the
// adding operations need not report them. The list must not be sorted anew,
// cleared or reassigned meanwhile.
class TListChangeRecorder final {
 public:
  explicit TListChangeRecorder(TAddressList& list);
  ~TListChangeRecorder();
  TListChangeRecorder(const TListChangeRecorder&) = delete;
  TListChangeRecorder& operator=(const TListChangeRecorder&) = delete;

  // Deletes the lines at indices (ascending, each valid); before any addition.
  void Remove(const std::vector<int>& indices);
  // Puts line at index (0..Count()) of an unsorted list.
  void Insert(int index, std::string_view line);
  // Puts lines[j] at indices[j] of an unsorted list, the indices (ascending)
  // being those the lines have afterwards; O(n + k) for k lines.
  void InsertLines(const std::vector<int>& indices, const std::vector<std::string>& lines);
  // The change made since construction. Also what a cancelled command takes
  // back: recorder.Finish().Undo(list).
  TListChange Finish();

 private:
  TAddressList& list_;
  uint64_t fence_ = 0;
  TListChange change_;
  bool removed_ = false;
};

// Clears list and returns the change (the lines are kept, not copied).
TListChange ClearRecorded(TAddressList& list);

// Runs work, which may add lines to list (by any of its adding operations or
// file reading) but change none it holds, and returns the change: the lines
// added. When work throws (a cancel or a failure part of the way), the lines
// it added are taken out again and the exception propagates.
TListChange RecordAdditions(TAddressList& list, const std::function<void()>& work);

// Runs work, which may reorder the lines of list and delete some of them but
// adds none and leaves every line's bytes where they lie (no Clear, and at
// most one sort: sorting lines that are out of arena order rebuilds the
// arena), and returns the change it made: each kept line's former index and
// the lines removed, whose bytes stay in the arena. When work throws (a
// cancel or a failure part of the way), the list is put back exactly as it
// was, in one pass over the lines it had, and the exception propagates.
// Costs O(n) besides the work; the change holds about a byte per line of the
// list before.
// With a progress, a cancel asked for while the change is worked out after
// work ends stops there too (ECancelled, the list put back).
TListChange RecordReorder(TAddressList& list, const std::function<void()>& work,
                          const TProgress* progress = nullptr);

// The undo history of a window: steps of one or more list changes, each
// with the name of its command. Unlimited in number within a memory budget:
// past it the oldest steps go (the newest step always stays).
class TUndoHistory final {
 public:
  struct TStep {
    std::string name;
    int page = 0;  // where the command ran (for the caller)
    std::vector<std::pair<TAddressList*, TListChange>> changes;
  };

  explicit TUndoHistory(size_t budgetBytes = kDefaultBudget);
  static constexpr size_t kDefaultBudget = size_t{1} << 30;  // 1 GiB

  // Adds a step (dropping its empty changes; nothing when all are empty) and
  // forgets every step that could be made again.
  void Push(std::string name, int page, std::vector<std::pair<TAddressList*, TListChange>> changes);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  const TStep* NextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
  const TStep* NextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
  // Take back the newest step / make the last taken back again; the step done.
  const TStep& Undo();
  const TStep& Redo();
  void Clear();

  size_t UndoCount() const { return undo_.size(); }
  size_t RedoCount() const { return redo_.size(); }
  // Memory the steps hold (arenas they alone keep alive counted once).
  size_t Bytes() const;
  size_t Budget() const { return budget_; }

 private:
  void Trim(bool justUndone = false);
  std::deque<TStep> undo_;
  std::deque<TStep> redo_;
  size_t budget_;
};

}  // namespace ql
