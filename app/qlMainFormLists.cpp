// The two list refresh routines, the list boxes' click rules, the page change
// rule and the clock.
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <QTime>

#include "qlListModels.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"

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
  document_.Mark(emails);
  const int count = emails ? emails->Count() : 0;
  emailsModel_->SetCount(count);
  ShowCount(emailsPane_, count, QStringLiteral("Email"));
  const long long selected = lstEmails_->SelectedCount();
  actEditEmail_->setEnabled(selected == 1);
  actDeleteEmail_->setEnabled(selected > 0);
  actClearEmails_->setEnabled(count > 0);
  const bool hasItems = lstEmails_->RowCount() > 0;
  actCleanList_->setEnabled(hasItems);
  actSplitList_->setEnabled(hasItems);
}

void TformMain::RemoveListRefresh() {
  ql::TAddressList* removes = document_.RemoveList();
  document_.Mark(removes);
  const int count = removes ? removes->Count() : 0;
  removesModel_->SetCount(count);
  ShowCount(removesPane_, count, QStringLiteral("Remove"));
  actClearEmails_->setEnabled(count > 0);
  const long long selected = lstRemoves_->SelectedCount();
  actEditEmail_->setEnabled(selected == 1);
  actDeleteEmail_->setEnabled(selected > 0);
}

void TformMain::lstEmailsClick() {
  const long long selected = lstEmails_->SelectedCount();
  actEditEmail_->setEnabled(selected == 1);
  actDeleteEmail_->setEnabled(selected > 0);
  actMoveToRemoveList_->setEnabled(selected > 0);
}

void TformMain::lstRemovesClick() {
  const long long selected = lstRemoves_->SelectedCount();
  actEditEmail_->setEnabled(selected == 1);
  actDeleteEmail_->setEnabled(selected > 0);
  actMoveToRemoveList_->setEnabled(false);
}

void TformMain::PagesChange(int) {
  TVirtualListBox* box = ActiveListBox();
  const ql::TAddressList* list = ActiveList();
  const long long selected = box->SelectedCount();
  actEditEmail_->setEnabled(selected == 1);
  actDeleteEmail_->setEnabled(selected > 0);
  actClearEmails_->setEnabled(list != nullptr && list->Count() > 0);
  actMoveToRemoveList_->setEnabled(box == lstEmails_ && lstEmails_->SelectedCount() > 0);
}

}  // namespace ql::ui
