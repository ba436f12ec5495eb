#include "qlAdvCleaningEntry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlFrameController.h"
#include "qlModalResult.h"

using ql::controls::akBottom;
using ql::controls::akLeft;
using ql::controls::akRight;
using ql::controls::akTop;

TformEntry::TformEntry(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("formEntry"));
  ql::ui::UseDialogFont(this);
  ql::ui::UseSizeableBorder(this, QSize(242, 67), true);
  setMinimumSize(160, 67);
  setWindowTitle(QStringLiteral("Entry Dialog"));

  lblEntry_ = new QLabel(QStringLiteral("Entry:"), this);
  lblEntry_->setObjectName(QStringLiteral("lblEntry"));
  lblEntry_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblEntry_->setAttribute(Qt::WA_TranslucentBackground);
  lblEntry_->setGeometry(4, 12, 58, 14);

  editEntry_ = new QLineEdit(this);
  editEntry_->setObjectName(QStringLiteral("editEntry"));
  editEntry_->setGeometry(64, 8, 173, 22);
  TFrameController::ApplyFlatFrame(editEntry_);

  btnOK_ = ql::ui::MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&OK"), 87, 38, 75,
                              ql::ui::TGlyph::Ok);
  btnOK_->setEnabled(false);
  btnCancel_ = ql::ui::MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), 163,
                                  38, 75, ql::ui::TGlyph::Cancel);
  btnCancel_->setDefault(true);

  setTabOrder(editEntry_, btnOK_);
  setTabOrder(btnOK_, btnCancel_);

  anchors_.Add(editEntry_, akLeft | akTop | akRight);
  anchors_.Add(btnOK_, akRight | akBottom);
  anchors_.Add(btnCancel_, akRight | akBottom);

  connect(editEntry_, &QLineEdit::textChanged, this, &TformEntry::editEntryChange);
  connect(btnOK_, &QPushButton::clicked, this, [this] { done(ql::ui::mrOk); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { done(ql::ui::mrCancel); });
  editEntry_->setFocus();
}

void TformEntry::SetLabel(const QString& text) {
  lblEntry_->setText(text);
}
QString TformEntry::Label() const {
  return lblEntry_->text();
}
void TformEntry::SetEntry(const QString& text) {
  editEntry_->setText(text);
}
QString TformEntry::Entry() const {
  return editEntry_->text();
}

void TformEntry::editEntryChange() {
  if (!editEntry_->text().isEmpty()) {
    btnOK_->setEnabled(true);
    btnOK_->setDefault(true);
    btnCancel_->setDefault(false);
  } else {
    // Cancel does not take the default back: the dialog is left without one.
    btnOK_->setDefault(false);
    btnOK_->setEnabled(false);
  }
}

void TformEntry::reject() {
  done(ql::ui::mrCancel);
}

void TformEntry::keyPressEvent(QKeyEvent* event) {
  if (!ql::ui::PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

void TformEntry::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  anchors_.Apply(size());
}
