#include "qlAddEditDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlEmailUtils.h"
#include "qlModalResult.h"

using ql::controls::akBottom;
using ql::controls::akLeft;
using ql::controls::akRight;
using ql::controls::akTop;

TformAddEditDlg::TformAddEditDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("formAddEditDlg"));
  ql::ui::UseDialogFont(this);
  ql::ui::UseFixedBorder(this, QSize(317, 66));
  setWindowTitle(QStringLiteral("Add/Edit Dialog"));

  lblEmail_ = new QLabel(QStringLiteral("Email: "), this);
  lblEmail_->setObjectName(QStringLiteral("lblEmail"));
  lblEmail_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblEmail_->setGeometry(8, 12, 46, 14);

  edtEmail_ = new QLineEdit(this);
  edtEmail_->setObjectName(QStringLiteral("edtEmail"));
  edtEmail_->setGeometry(56, 8, 254, 22);
  lblEmail_->setBuddy(edtEmail_);

  btnOK_ = ql::ui::MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&OK"), 161, 36, 75,
                              ql::ui::TGlyph::Ok);
  btnOK_->setEnabled(false);
  btnCancel_ = ql::ui::MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), 237,
                                  36, 75, ql::ui::TGlyph::Cancel);
  btnCancel_->setDefault(true);

  setTabOrder(edtEmail_, btnOK_);
  setTabOrder(btnOK_, btnCancel_);

  anchors_.Add(edtEmail_, akLeft | akTop | akRight);
  anchors_.Add(btnOK_, akRight | akBottom);
  anchors_.Add(btnCancel_, akRight | akBottom);

  connect(edtEmail_, &QLineEdit::textChanged, this, &TformAddEditDlg::edtEmailChange);
  connect(btnOK_, &QPushButton::clicked, this, [this] { done(ql::ui::mrOk); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { done(ql::ui::mrCancel); });
  edtEmail_->setFocus();
}

void TformAddEditDlg::SetEmail(const QString& text) {
  edtEmail_->setText(text);
  edtEmailChange();  // also when the text was already the same
}

QString TformAddEditDlg::Email() const {
  return edtEmail_->text();
}

void TformAddEditDlg::edtEmailChange() {
  const QByteArray bytes = edtEmail_->text().toUtf8();
  const bool valid = ql::IsValidEmail(std::string_view(bytes.constData(), bytes.size()));
  if (valid) {
    btnOK_->setEnabled(true);
    btnOK_->setDefault(true);
    btnCancel_->setDefault(false);
  } else {
    btnOK_->setDefault(false);
    btnOK_->setEnabled(false);
    btnCancel_->setDefault(true);
  }
}

void TformAddEditDlg::reject() {
  done(ql::ui::mrCancel);
}

void TformAddEditDlg::keyPressEvent(QKeyEvent* event) {
  if (!ql::ui::PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

void TformAddEditDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  anchors_.Apply(size());
}
