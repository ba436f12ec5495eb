#include "qlAddEditDlg.h"

#include "qlModalResult.h"

TformAddEditDlg::TformAddEditDlg(QWidget* owner) : QDialog(owner) {}
void TformAddEditDlg::SetEmail(const QString&) {}
QString TformAddEditDlg::Email() const {
  return {};
}
void TformAddEditDlg::reject() {
  done(ql::ui::mrCancel);
}
void TformAddEditDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
}
void TformAddEditDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
}
void TformAddEditDlg::edtEmailChange() {}
