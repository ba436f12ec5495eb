// qlSingleFieldDlg: the base of the dialogs that ask for one line of text
// (the Add/Edit dialog and the Entry dialog).
//
// Holds a right-aligned label, the edit box, OK (disabled at first) and
// Cancel (the default button at first), placed by a TSingleFieldLayout; the
// edit box stretches with the width and the buttons keep to the bottom right.
// OK and Cancel close with ql::ui::mrOk and ql::ui::mrCancel, as do Escape
// and the close box (Cancel); Enter on a focused button presses it. Every
// change of the text runs FieldChanged, where a dialog sets its OK rule.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

#include "qlAnchors.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ql::ui {

struct TSingleFieldLayout {
  const char* formName;
  QSize client;   // the client size as designed
  bool sizeable;  // a sizeable border (with minimise and maximise buttons), else fixed
  const char* labelName;
  const char* labelText;
  QRect label;  // left, top, width (and height)
  const char* editName;
  QRect edit;
  int okLeft;
  int cancelLeft;
  int buttonsTop;
};

class TSingleFieldDlg : public QDialog {
  Q_OBJECT

 public:
  void reject() override;

 protected:
  TSingleFieldDlg(QWidget* owner, const TSingleFieldLayout& layout);

  // Runs after every change of the text.
  virtual void FieldChanged() = 0;
  // OK enabled and default, or OK disabled and not default (Cancel's default
  // state is the caller's choice).
  void SetOkAllowed(bool allowed);

  QLabel* Label() const { return label_; }
  QLineEdit* Field() const { return field_; }
  QPushButton* OkButton() const { return btnOK_; }
  QPushButton* CancelButton() const { return btnCancel_; }

  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* label_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  ql::ui::TAnchors anchors_;
};

}  // namespace ql::ui
