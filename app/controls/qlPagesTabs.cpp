#include "qlPagesTabs.h"

namespace ql::ui {

TPagesTabBar::TPagesTabBar(QWidget* parent) : QTabBar(parent) {}

void TPagesTabBar::tabInserted(int index) {
  QTabBar::tabInserted(index);
  const QKeySequence mnemonic = QKeySequence::mnemonic(tabText(index));
  if (mnemonic.isEmpty() || !reserved_.contains(mnemonic)) return;
  // The tab bar registered the mnemonic just before this call, and shortcut
  // ids are handed out in sequence: two probes taken now show the step, and
  // the tab's id lies one step before the first. (Releasing an id that is
  // not this widget's does nothing.)
  const QKeySequence unused(Qt::ALT | Qt::SHIFT | Qt::Key_F35);
  const int first = grabShortcut(unused);
  const int second = grabShortcut(unused);
  releaseShortcut(first);
  releaseShortcut(second);
  releaseShortcut(first - (second - first));
}

TPagesTabs::TPagesTabs(QWidget* parent) : QTabWidget(parent), bar_(new TPagesTabBar(this)) {
  setTabBar(bar_);
}

}  // namespace ql::ui
