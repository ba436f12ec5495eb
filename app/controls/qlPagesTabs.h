// qlPagesTabs: the tab control of the main window's pages, whose tabs give
// way to the menu bar's mnemonics.
//
// A tab caption's mnemonic ("&Email List": Alt+E) is registered by the tab bar
// as a shortcut of the window. Where the menu bar holds the same mnemonic
// ("&Edit"), the two would take turns on every press; here the tab does not
// claim a mnemonic listed by SetReservedMnemonics (given before the tabs are
// added), so the menu bar always wins. The pages stay reachable by click and
// by Ctrl+Tab; a tab with a mnemonic of its own keeps it.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QTabBar>
#include <QTabWidget>

namespace ql::ui {

class TPagesTabBar final : public QTabBar {
  Q_OBJECT

 public:
  explicit TPagesTabBar(QWidget* parent = nullptr);
  void SetReservedMnemonics(const QList<QKeySequence>& keys) { reserved_ = keys; }

 protected:
  void tabInserted(int index) override;

 private:
  QList<QKeySequence> reserved_;
};

class TPagesTabs final : public QTabWidget {
  Q_OBJECT

 public:
  explicit TPagesTabs(QWidget* parent = nullptr);
  void SetReservedMnemonics(const QList<QKeySequence>& keys) { bar_->SetReservedMnemonics(keys); }

 private:
  TPagesTabBar* bar_;
};

}  // namespace ql::ui
