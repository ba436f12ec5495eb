#include "qlAdvCleaningEntry.h"

#include "qlModalResult.h"

TformEntry::TformEntry(QWidget* owner) : QDialog(owner) {}
void TformEntry::SetLabel(const QString&) {}
void TformEntry::SetEntry(const QString&) {}
QString TformEntry::Entry() const {
  return {};
}
void TformEntry::reject() {
  done(ql::ui::mrCancel);
}
void TformEntry::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
}
void TformEntry::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
}
void TformEntry::editEntryChange() {}
