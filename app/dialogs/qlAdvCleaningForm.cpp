#include "qlAdvCleaningForm.h"

#include "qlModalResult.h"

TformAdvCleaning::TformAdvCleaning(QWidget* owner) : QDialog(owner) {}
TformAdvCleaning::~TformAdvCleaning() = default;
void TformAdvCleaning::SetDomains(const QStringList&) {}
void TformAdvCleaning::SetTexts(const QStringList&) {}
QStringList TformAdvCleaning::Domains() const {
  return {};
}
QStringList TformAdvCleaning::Texts() const {
  return {};
}
void TformAdvCleaning::reject() {
  done(ql::ui::mrCancel);
}
void TformAdvCleaning::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
}
void TformAdvCleaning::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
}
