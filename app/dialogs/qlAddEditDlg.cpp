#include "qlAddEditDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlEmailUtils.h"

namespace ql::ui {

namespace {

const ql::ui::TSingleFieldLayout kLayout{
    "formAddEditDlg", QSize(317, 66),        false, "lblEmail", "Email: ", QRect(8, 12, 46, 14),
    "edtEmail",       QRect(56, 8, 254, 22), 161,   237,        36};

}  // namespace

TformAddEditDlg::TformAddEditDlg(QWidget* owner) : TSingleFieldDlg(owner, kLayout) {
  setWindowTitle(QStringLiteral("Add/Edit Dialog"));
  Label()->setBuddy(Field());
}

void TformAddEditDlg::SetEmail(const QString& text) {
  Field()->setText(text);
  FieldChanged();  // also when the text was already the same
}

QString TformAddEditDlg::Email() const {
  return Field()->text();
}

void TformAddEditDlg::FieldChanged() {
  const QByteArray bytes = Field()->text().toUtf8();
  const bool valid = ql::IsValidEmail(std::string_view(bytes.constData(), bytes.size()));
  SetOkAllowed(valid);
  CancelButton()->setDefault(!valid);
}

}  // namespace ql::ui
