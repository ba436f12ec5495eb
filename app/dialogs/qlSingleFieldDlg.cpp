/*
 * Builds a single-line text dialog from a TSingleFieldLayout. The border fixes the client size
 * first. Then the label, edit box and buttons are placed at the layout's rectangles and anchored,
 * and the text changes and buttons are wired to FieldChanged and done. A derived dialog opens or
 * shuts OK from FieldChanged through SetOkAllowed.
 */
#include "qlSingleFieldDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlModalResult.h"

namespace ql::ui {

TSingleFieldDlg::TSingleFieldDlg(QWidget* owner, const TSingleFieldLayout& layout)
    : QDialog(owner) {
  setObjectName(QLatin1String(layout.formName));
  UseDialogFont(this);
  // Sized before the controls are anchored to its edges.
  if (layout.sizeable)
    UseSizeableBorder(this, layout.client, true);
  else
    UseFixedBorder(this, layout.client);

  label_ = new QLabel(QLatin1String(layout.labelText), this);
  label_->setObjectName(QLatin1String(layout.labelName));
  label_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  label_->setGeometry(layout.label);

  field_ = new QLineEdit(this);
  field_->setObjectName(QLatin1String(layout.editName));
  field_->setGeometry(layout.edit);

  btnOK_ = MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&OK"), layout.okLeft,
                      layout.buttonsTop, 75, TGlyph::Ok);
  // Stays disabled until a derived dialog's FieldChanged calls SetOkAllowed(true).
  btnOK_->setEnabled(false);
  btnCancel_ = MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"),
                          layout.cancelLeft, layout.buttonsTop, 75, TGlyph::Cancel);
  btnCancel_->setDefault(true);

  setTabOrder(field_, btnOK_);
  setTabOrder(btnOK_, btnCancel_);

  anchors_.Add(field_, akLeft | akTop | akRight);
  anchors_.Add(btnOK_, akRight | akBottom);
  anchors_.Add(btnCancel_, akRight | akBottom);

  // Also runs for text a derived dialog sets in code, so its OK rule follows that text too.
  connect(field_, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
  connect(btnOK_, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
  field_->setFocus();
}

void TSingleFieldDlg::SetOkAllowed(bool allowed) {
  // Enabled before becoming default, and no longer default before being disabled, so a disabled OK
  // is never the default button.
  if (allowed) {
    btnOK_->setEnabled(true);
    btnOK_->setDefault(true);
  } else {
    btnOK_->setDefault(false);
    btnOK_->setEnabled(false);
  }
}

void TSingleFieldDlg::reject() {
  // Escape and the close box end with the same result as Cancel.
  done(mrCancel);
}

void TSingleFieldDlg::keyPressEvent(QKeyEvent* event) {
  if (!PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

void TSingleFieldDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Runs after the base handler, so the anchors see the new size.
  anchors_.Apply(size());
}

}  // namespace ql::ui
