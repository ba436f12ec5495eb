// The question on closing the window: nothing a list holds is lost without
// the user's word.
#include <QTabWidget>

#include "qlDialogSeams.h"
#include "qlErrorHandler.h"
#include "qlMainForm.h"

namespace ql::ui {

bool TformMain::AskToSaveChanges() {
  if (!document_.HoldsLists()) return true;
  struct TAsked {
    const ql::TAddressList* list;
    int page;
    const char* question;
  };
  const TAsked lists[] = {
      {document_.EmailList(), 0, "Save changes to the Email List?"},
      {document_.RemoveList(), 1, "Save changes to the Remove List?"},
  };
  for (const TAsked& asked : lists) {
    if (!ListModified(asked.list)) continue;
    const TMessageResult answer =
        MessageBox(this, QString::fromLatin1(asked.question), QStringLiteral("Quillon"),
                   TMessageButtons::SaveDiscardCancel, TMessageIcon::Question);
    if (answer == TMessageResult::Discard) continue;
    if (answer != TMessageResult::Save) return false;
    // File > Save saves the list of the page shown.
    pages_->setCurrentIndex(asked.page);
    RunGuarded(this, [this] { actSaveFileExecute(); });
    // The Save dialog was cancelled, or the save failed (and was reported).
    if (ListModified(asked.list)) return false;
  }
  return true;
}

}  // namespace ql::ui
