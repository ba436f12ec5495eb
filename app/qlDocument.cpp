// TDocument: the lists, their changed marks, the undo history and the state
// of the running command.
#include "qlDocument.h"

namespace ql::ui {

TDocument::TDocument() = default;

// Releasing here clears the history before the lists even when the owner never called
// ReleaseLists; a second release only resets already empty pointers.
TDocument::~TDocument() {
  ReleaseLists();
}

void TDocument::MakeLists() {
  // Once made or released the lists are never built again, so a repeated call or a call after
  // shutdown does nothing.
  if (made_ || released_) return;
  emails_ = std::make_unique<ql::TAddressList>();
  emails_->SetCaseSensitive(false);
  removes_ = std::make_unique<ql::TAddressList>();
  removes_->SetCaseSensitive(false);
  removes_->SetSorted(true);
  domainFilter_ = std::make_unique<ql::TAddressList>();
  textFilter_ = std::make_unique<ql::TAddressList>();
  allow_ = std::make_unique<ql::TAddressList>();
  allow_->SetCaseSensitive(false);
  allow_->SetSorted(true);
  // Both lists start again at state 0, which is in the unchanged set, so neither shows a changed
  // mark.
  emailsState_ = TListState();
  removesState_ = TListState();
  made_ = true;
}

void TDocument::ReleaseLists() noexcept {
  // The steps point to the lists: they go first.
  history_.Clear();
  // The step-state records name lists by pointer; they are cleared with the history so none
  // outlives the lists.
  undoStates_.clear();
  redoStates_.clear();
  emails_.reset();
  removes_.reset();
  domainFilter_.reset();
  textFilter_.reset();
  allow_.reset();
  // Set even when MakeLists never ran, which keeps any later MakeLists from making lists.
  released_ = true;
}

void TDocument::SettleLists() const {
  for (const ql::TAddressList* list :
       {emails_.get(), removes_.get(), domainFilter_.get(), textFilter_.get(), allow_.get()})
    if (list != nullptr) list->Settle();
}

// Only the Email List and the Remove List carry states; the filter lists, the allowlist and any
// other pointer map to nullptr, so Mark, Saved and Record pass them by.
TDocument::TListState* TDocument::StateOf(const ql::TAddressList* list) {
  if (list == nullptr) return nullptr;
  if (list == emails_.get()) return &emailsState_;
  if (list == removes_.get()) return &removesState_;
  return nullptr;
}

const TDocument::TListState* TDocument::StateOf(const ql::TAddressList* list) const {
  // The non-const StateOf only compares pointers and returns an address, so the const form reuses
  // it.
  return const_cast<TDocument*>(this)->StateOf(list);
}

void TDocument::Mark(const ql::TAddressList* list, bool changed) {
  TListState* state = StateOf(list);
  if (state == nullptr) return;
  if (changed) {
    // Marking changed removes only the current state from the unchanged set; earlier unchanged
    // states stay, so undoing back to one of them clears the mark again.
    state->unchanged.erase(state->now);
  } else {
    state->unchanged.insert(state->now);
  }
}

void TDocument::Saved(const ql::TAddressList* list) {
  TListState* state = StateOf(list);
  // Replaces the whole set: after a save, an undo or redo to any other state shows the list as
  // changed.
  if (state != nullptr) state->unchanged = {state->now};
}

bool TDocument::Marked(const ql::TAddressList* list) const {
  const TListState* state = StateOf(list);
  return state != nullptr && state->unchanged.count(state->now) == 0;
}

bool TDocument::Changed(const ql::TAddressList* list) const {
  // An empty list reads as unchanged even when its state is marked.
  return list != nullptr && list->Count() > 0 && Marked(list);
}

void TDocument::Record(const std::string& command, int page, TChanges changes) {
  TStepStates states;
  // Step numbers start at 1 and only grow, so 0 stays the state of a list no step has touched.
  states.number = lastStep_ + 1;
  for (const auto& [list, change] : changes)
    if (!change.Empty()) states.before.emplace_back(list, 0);
  // The history keeps no step when nothing changed.
  history_.Push(command, page, std::move(changes));
  // A command that changed nothing takes no step number and leaves the undo and redo records as
  // they were.
  if (states.before.empty()) return;
  ++lastStep_;
  for (auto& [list, before] : states.before) {
    TListState* state = StateOf(list);
    if (state == nullptr) continue;
    // Example: the Email List at state 3 gets step 4; before becomes 3 and now becomes 4, so undo
    // can put it back at 3.
    before = state->now;
    state->now = states.number;
  }
  // A newly recorded step drops every redo record.
  redoStates_.clear();
  undoStates_.push_back(std::move(states));
  TrimStates();
}

const ql::TUndoHistory::TStep& TDocument::Undo() {
  // The history undoes first; if it throws, no list state moves.
  const ql::TUndoHistory::TStep& step = history_.Undo();
  if (!undoStates_.empty()) {
    for (const auto& [list, before] : undoStates_.back().before)
      if (TListState* state = StateOf(list)) state->now = before;
    redoStates_.push_back(std::move(undoStates_.back()));
    undoStates_.pop_back();
  }
  TrimStates();
  return step;
}

const ql::TUndoHistory::TStep& TDocument::Redo() {
  const ql::TUndoHistory::TStep& step = history_.Redo();
  if (!redoStates_.empty()) {
    for (const auto& entry : redoStates_.back().before)
      if (TListState* state = StateOf(entry.first)) state->now = redoStates_.back().number;
    undoStates_.push_back(std::move(redoStates_.back()));
    redoStates_.pop_back();
  }
  TrimStates();
  return step;
}

void TDocument::TrimStates() {
  // The history forgets its oldest steps past its budget.
  while (undoStates_.size() > history_.UndoCount()) undoStates_.pop_front();
  while (redoStates_.size() > history_.RedoCount()) redoStates_.pop_front();
}

void TDocument::BeginWork() {
  busy_ = true;
  // -1 stands for no reported count, so a count left from an earlier command is never shown.
  workCount_.store(-1);
}

void TDocument::EndWork() {
  busy_ = false;
  workCount_.store(-1);
}

}  // namespace ql::ui
