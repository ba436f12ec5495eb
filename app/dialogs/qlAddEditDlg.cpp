/*
 * Single-field dialog for one e-mail address. SetEmail loads a line; one longer than the field can
 * hold is shown read-only with OK off. Otherwise FieldChanged enables OK, and makes OK or Cancel
 * the default, from ql::EmailSeparator on the text's UTF-8 bytes, which also accepts international
 * addresses after SetInternational(true).
 */
#include "qlAddEditDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlEmailUtils.h"
#include "qlIntlAddress.h"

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
  tooLong_ = text.size() > Field()->maxLength();
  if (tooLong_) {
    // The editor would cut the line (and take seconds to lay it out): its
    // start is shown read-only, and only Cancel closes the dialog.
    Field()->setReadOnly(true);
    // The first 200 characters plus an ellipsis; the full length goes into the tooltip.
    Field()->setText(text.left(kShownOfTooLong) + QChar(0x2026));
    Field()->setToolTip(TooLongMessage(text.size()));
    SetOkAllowed(false);
    CancelButton()->setDefault(true);
    return;
  }
  Field()->setText(text);
  FieldChanged();  // also when the text was already the same
}

// The length is formatted in the user's locale, e.g. 1234567 as "1,234,567" in English.
QString TformAddEditDlg::TooLongMessage(qsizetype length) {
  return QStringLiteral(
             "This line is %1 characters long, more than the editor can hold. It is shown "
             "read-only; to change it, delete it or edit the list file in a text editor.")
      .arg(QLocale().toString(static_cast<qlonglong>(length)));
}

QString TformAddEditDlg::Email() const {
  return Field()->text();
}

void TformAddEditDlg::SetInternational(bool international) {
  international_ = international;
  FieldChanged();
}

void TformAddEditDlg::FieldChanged() {
  // A too-long line keeps OK disabled whatever the text.
  if (tooLong_) return;
  const QByteArray bytes = Field()->text().toUtf8();
  const bool valid = ql::EmailSeparator(std::string_view(bytes.constData(), bytes.size()),
                                        international_) != std::string_view::npos;
  SetOkAllowed(valid);
  // With an invalid address Cancel becomes the default, so Enter cancels.
  CancelButton()->setDefault(!valid);
}

}  // namespace ql::ui
