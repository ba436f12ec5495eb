// qlAddEditDlg: the Add/Edit dialog for one e-mail address.
//
// Contract: created by its caller for one modal showing (owner = the main
// window, centred on it). The caller sets the caption ("Add Email" or
// "Edit Email"), optionally puts a line in with SetEmail, runs exec() and, on
// ql::ui::mrOk, reads Email(). OK is enabled and the default button exactly
// while the text passes the address check of Clean List (checked on its
// UTF-8 bytes): ql::IsValidEmail, or with SetInternational(true)
// ql::EmailSeparator(text, true), which accepts international addresses;
// otherwise Cancel is the default button, so Enter on an invalid address
// cancels. Escape and the close box give ql::ui::mrCancel.
// A line longer than the edit box can hold opens read-only (its start shown,
// OK disabled, Cancel the default): TooLong() tells so.
#pragma once

#include <QString>

#include "qlSingleFieldDlg.h"

namespace ql::ui {

class TformAddEditDlg final : public ql::ui::TSingleFieldDlg {
  Q_OBJECT

 public:
  explicit TformAddEditDlg(QWidget* owner);

  void SetEmail(const QString& text);  // puts text into edtEmail (runs the address check)
  // Accept international addresses too (runs the address check again).
  void SetInternational(bool international);
  QString Email() const;  // the text of edtEmail
  bool TooLong() const { return tooLong_; }
  static QString TooLongMessage(qsizetype length);

 protected:
  void FieldChanged() override;

 private:
  static constexpr int kShownOfTooLong = 200;  // characters shown of a line too long
  bool tooLong_ = false;
  bool international_ = false;
};

}  // namespace ql::ui
