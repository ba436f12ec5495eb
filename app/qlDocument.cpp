// TDocument: the lists, their changed marks, the undo history and the state
// of the running command.
#include "qlDocument.h"

namespace ql::ui {

TDocument::TDocument() = default;

TDocument::~TDocument() {
  ReleaseLists();
}

void TDocument::MakeLists() {
  if (made_ || released_) return;
  emails_ = std::make_unique<ql::TAddressList>();
  emails_->SetCaseSensitive(false);
  removes_ = std::make_unique<ql::TAddressList>();
  removes_->SetCaseSensitive(false);
  removes_->SetSorted(true);
  domainFilter_ = std::make_unique<ql::TAddressList>();
  textFilter_ = std::make_unique<ql::TAddressList>();
  emailsMarked_ = removesMarked_ = false;
  made_ = true;
}

void TDocument::ReleaseLists() noexcept {
  // The steps point to the lists: they go first.
  history_.Clear();
  emails_.reset();
  removes_.reset();
  domainFilter_.reset();
  textFilter_.reset();
  released_ = true;
}

void TDocument::SettleLists() const {
  for (const ql::TAddressList* list :
       {emails_.get(), removes_.get(), domainFilter_.get(), textFilter_.get()})
    if (list != nullptr) list->Settle();
}

void TDocument::Mark(const ql::TAddressList* list, bool changed) {
  if (list == nullptr) return;
  if (list == emails_.get()) emailsMarked_ = changed;
  if (list == removes_.get()) removesMarked_ = changed;
}

bool TDocument::Marked(const ql::TAddressList* list) const {
  if (list == nullptr) return false;
  if (list == emails_.get()) return emailsMarked_;
  if (list == removes_.get()) return removesMarked_;
  return false;
}

bool TDocument::Changed(const ql::TAddressList* list) const {
  return list != nullptr && list->Count() > 0 && Marked(list);
}

void TDocument::Record(const std::string& command, int page, TChanges changes) {
  history_.Push(command, page, std::move(changes));
}

void TDocument::BeginWork() {
  busy_ = true;
  workCount_.store(-1);
}

void TDocument::EndWork() {
  busy_ = false;
  workCount_.store(-1);
}

}  // namespace ql::ui
