// qlDocument: TDocument, the data the main window shows and its commands
// change, apart from any widget (it needs no Qt at all).
//
// Holds the five lists of a run (Email List, Remove List, domain filter list,
// text filter list, and the allowlist of Check List: domains never flagged as
// disposable), the changed marks of the Email List and the Remove
// List, the undo history of both, and the state of the long command that
// runs (whether one runs, the count it reports for the pane, whether the
// window is to close once it ends).
//
// Lifecycle: the lists are made once (MakeLists, by the window's one-time
// initialisation on its first show) and released once (ReleaseLists, by its
// shutdown routine); after the release, or a release without the lists ever
// made, they are never made again. Commands on the lists run only while the
// document holds them (HoldsLists).
//
// Threads: everything is used from the GUI thread, but for ReportCount,
// which the work of a long command calls on its worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qlAddressList.h"
#include "qlUndo.h"

namespace ql::ui {

class TDocument final {
 public:
  using TChanges = std::vector<std::pair<ql::TAddressList*, ql::TListChange>>;

  TDocument();
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  // --- the lists
  // Makes the five empty lists: the Email List unsorted, the Remove List
  // and the allowlist sorted, all three case-insensitive; clears the changed
  // marks. Does nothing
  // once made or released.
  void MakeLists();
  // Clears the undo history and frees the lists (for good).
  void ReleaseLists() noexcept;
  // True from MakeLists on (also after the release).
  bool ListsMade() const { return made_; }
  bool ListsReleased() const { return released_; }
  bool HoldsLists() const { return made_ && !released_; }
  // The lists while held, else nullptr.
  ql::TAddressList* EmailList() const { return emails_.get(); }
  ql::TAddressList* RemoveList() const { return removes_.get(); }
  ql::TAddressList* DomainFilterList() const { return domainFilter_.get(); }
  ql::TAddressList* TextFilterList() const { return textFilter_.get(); }
  ql::TAddressList* AllowList() const { return allow_.get(); }
  // Settles every list held (ql::TAddressList::Settle), so that a worker
  // thread may read them all while the GUI thread reads them too.
  void SettleLists() const;

  // --- the cleaning option of the Advanced Cleaning dialog (off until the
  // settings are read): Clean List keeps international addresses.
  bool KeepInternational() const { return keepInternational_; }
  void SetKeepInternational(bool keep) { keepInternational_ = keep; }

  // --- changed marks: whether the Email List or the Remove List holds
  // changes that no file holds. The mark follows the undo history, as
  // editors do: each recorded step brings a list to a new state, undo and
  // redo bring it back to the state it had; a state is unchanged when a file
  // holds it (Saved) or when it was reached from an unchanged state by a
  // step that only adds what files hold (Mark(list, false) after Record).
  // Mark(list) marks the state the list is in as changed; Mark(list, false)
  // as unchanged (earlier unchanged states stay so).
  void Mark(const ql::TAddressList* list, bool changed = true);
  // The list as it is now is what a file holds: only this state of the list
  // is unchanged.
  void Saved(const ql::TAddressList* list);
  // The mark as set (false for the filter lists and for nullptr).
  bool Marked(const ql::TAddressList* list) const;
  // Marked, but an empty list never has changes.
  bool Changed(const ql::TAddressList* list) const;

  // --- undo and redo of the Email List and the Remove List
  ql::TUndoHistory& History() { return history_; }
  const ql::TUndoHistory& History() const { return history_; }
  // Keeps the changes a command made as one step named after it, with the
  // page it ran on (nothing when it changed nothing); every list it changed
  // is in a new, changed state.
  void Record(const std::string& command, int page, TChanges changes);
  // Take back the newest step / make the last taken back again (the changed
  // marks follow); the step done. Throw when there is none.
  const ql::TUndoHistory::TStep& Undo();
  const ql::TUndoHistory::TStep& Redo();

  // --- the long command that runs
  bool Busy() const { return busy_; }
  // A long command starts / has ended (its reported count is forgotten).
  void BeginWork();
  void EndWork();
  // The Email List count the running command reports for the pane (any
  // thread); -1 when none was reported.
  void ReportCount(int count) { workCount_.store(count); }
  int ReportedCount() const { return workCount_.load(); }
  // The window was told to close while a command ran: it closes once the
  // command has ended.
  void WantClose() { closeWanted_ = true; }
  bool CloseWanted() const { return closeWanted_; }

 private:
  std::unique_ptr<ql::TAddressList> emails_;
  std::unique_ptr<ql::TAddressList> removes_;
  std::unique_ptr<ql::TAddressList> domainFilter_;
  std::unique_ptr<ql::TAddressList> textFilter_;
  std::unique_ptr<ql::TAddressList> allow_;
  bool made_ = false;
  bool released_ = false;
  bool keepInternational_ = false;

  // The state a list is in: 0 before any step, else the number of the last
  // step done on it; the states that no change separates from a file.
  struct TListState {
    std::uint64_t now = 0;
    std::set<std::uint64_t> unchanged{0};
  };
  TListState* StateOf(const ql::TAddressList* list);
  const TListState* StateOf(const ql::TAddressList* list) const;
  TListState emailsState_;
  TListState removesState_;

  // Alongside each step of the history (trimmed from the oldest end as it
  // is): its number and the state each list it changed was in before it.
  struct TStepStates {
    std::uint64_t number = 0;
    std::vector<std::pair<const ql::TAddressList*, std::uint64_t>> before;
  };
  void TrimStates();
  std::deque<TStepStates> undoStates_;
  std::deque<TStepStates> redoStates_;
  std::uint64_t lastStep_ = 0;

  ql::TUndoHistory history_;

  bool busy_ = false;
  bool closeWanted_ = false;
  std::atomic<int> workCount_{-1};
};

}  // namespace ql::ui
