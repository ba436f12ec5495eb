// qlAboutDlg: the About box.
//
// Contract: created by the main window for one modal showing; exec() returns
// ql::ui::mrCancel when closed (Close, Escape, Enter or the close box). A
// click on the web address (lblWebSiteURL) opens it through
// ql::shell::OpenDocument and marks the link visited.
#pragma once

#include <QDialog>
#include <QString>

namespace ql::ui {

class TLinkLabel;

class TformAbout final : public QDialog {
  Q_OBJECT

 public:
  explicit TformAbout(QWidget* owner);

  static QString WebAddress() { return QStringLiteral("https://www.example.com/quillon"); }

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void lblWebSiteURLClick();

  TLinkLabel* lblWebSiteURL_ = nullptr;
};

}  // namespace ql::ui
