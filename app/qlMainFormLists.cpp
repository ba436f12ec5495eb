// The two list refresh routines, the list boxes' click rules, the page change
// rule and the clock.
#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTabWidget>
#include <QTime>
#include <algorithm>

#include "qlListModels.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlRecentFiles.h"

namespace ql::ui {

QString TformMain::CountText(int count, const QString& singular) {
  // The locale's digit grouping, as Domain Statistics shows counts.
  if (count == 1) return QStringLiteral("1 ") + singular;
  return QLocale().toString(count) + QLatin1Char(' ') + singular + QLatin1Char('s');
}

void TformMain::ShowCount(QLabel* pane, int count, const QString& singular) {
  pane->setText(CountText(count, singular));
  // A pane grows to its text (never shrinks, so the panes do not jump).
  pane->ensurePolished();
  const int needed = pane->sizeHint().width() + 2;
  if (pane->minimumWidth() < needed) pane->setFixedWidth(needed);
}

QString TformMain::ClockTextFor(const QTime& time) {
  return QLocale::c().toString(time, QStringLiteral("h:mm AP"));
}

QString TformMain::EmailsPaneText() const {
  return emailsPane_->text();
}
QString TformMain::RemovesPaneText() const {
  return removesPane_->text();
}
QString TformMain::ClockText() const {
  return clockStatus_->text();
}

void TformMain::UpdateClock() {
  const QString text = ClockTextFor(QTime::currentTime());
  if (clockStatus_->text() != text) clockStatus_->setText(text);
}

ql::TAddressList* TformMain::ActiveList() const {
  return pages_->currentIndex() == 0 ? document_.EmailList() : document_.RemoveList();
}

TVirtualListBox* TformMain::ActiveListBox() const {
  return pages_->currentIndex() == 0 ? lstEmails_ : lstRemoves_;
}

// Runs after every change of the Email List (or once at the end of an update
// bracket). A count update only: the list box never walks its rows.
void TformMain::EmailListRefresh() {
  ql::TAddressList* emails = document_.EmailList();
  if (commandDepth_ == 0) document_.Mark(emails);
  const int count = emails ? emails->Count() : 0;
  emailsModel_->SetCount(count);
  ShowCount(emailsPane_, count, QStringLiteral("Email"));
  UpdateActions();
}

void TformMain::RemoveListRefresh() {
  ql::TAddressList* removes = document_.RemoveList();
  if (commandDepth_ == 0) document_.Mark(removes);
  const int count = removes ? removes->Count() : 0;
  removesModel_->SetCount(count);
  ShowCount(removesPane_, count, QStringLiteral("Remove"));
  UpdateActions();
}

void TformMain::UpdateActions() {
  // Edit, Delete and Clear work on the active list and its selection; Clean
  // List, Check List and Split List on a non-empty Email List; Move to Remove List on the
  // selection of the Email List while its page is shown. While a command
  // works, the commands it refuses look disabled.
  const bool free = !document_.Busy();
  const ql::TAddressList* active = ActiveList();
  const ql::TAddressList* emails = document_.EmailList();
  const long long selected = ActiveListBox()->SelectedCount();
  const bool emailsShown = pages_->currentIndex() == 0;
  const bool hasEmails = emails != nullptr && emails->Count() > 0;
  actEditEmail_->setEnabled(free && selected == 1);
  actDeleteEmail_->setEnabled(free && selected > 0);
  actClearEmails_->setEnabled(free && active != nullptr && active->Count() > 0);
  actCleanList_->setEnabled(free && hasEmails);
  actCheckList_->setEnabled(free && hasEmails);
  actSplitList_->setEnabled(free && hasEmails);
  actCheckDomains_->setEnabled(free && hasEmails);
  actMoveToRemoveList_->setEnabled(free && emailsShown && selected > 0);
  // Convert Domains works on the whole active list.
  const bool activeHasLines = active != nullptr && active->Count() > 0;
  actConvertDomainsToAscii_->setEnabled(free && activeHasLines);
  actConvertDomainsToUnicode_->setEnabled(free && activeHasLines);
  for (QAction* action :
       {actExit_, actOpenFile_, actSaveFile_, actAddEmail_, actAdvCleaning_, actImport_,
        actDomainStats_, actCompareLists_, actAbout_, actHelpContents_})
    action->setEnabled(free);
  mnuRecentFiles_->menuAction()->setEnabled(free && !recent_->Items().empty());
  UpdateUndoActions();
  if (!free) {
    actUndo_->setEnabled(false);
    actRedo_->setEnabled(false);
  }
}

void TformMain::SelectLines(TVirtualListBox& box, const std::vector<std::pair<int, int>>& ranges) {
  QAbstractItemModel* model = box.model();
  const int rows = model->rowCount();
  QItemSelection selection;
  int current = -1;
  for (const auto& [first, last] : ranges) {
    const int from = std::max(first, 0);
    const int to = std::min(last, rows - 1);
    if (from > to) continue;
    selection.select(model->index(from, 0), model->index(to, 0));
    if (current < 0) current = from;
  }
  if (current < 0) return;
  QItemSelectionModel* selected = box.selectionModel();
  selected->setCurrentIndex(model->index(current, 0), QItemSelectionModel::NoUpdate);
  selected->select(selection, QItemSelectionModel::ClearAndSelect);
  box.scrollTo(model->index(current, 0));
}

void TformMain::lstEmailsClick() {
  UpdateActions();
}

void TformMain::lstRemovesClick() {
  UpdateActions();
}

void TformMain::PagesChange(int) {
  UpdateActions();
}

}  // namespace ql::ui
