// qlAboutDlg: the About box.
//
// Contract: created by the main window for one modal showing; exec() returns
// ql::ui::mrCancel when closed. A click on the web address opens it through
// ql::shell::OpenDocument.
#pragma once

#include <QDialog>

class TformAbout final : public QDialog {
  Q_OBJECT

 public:
  explicit TformAbout(QWidget* owner);

  void reject() override;
};
