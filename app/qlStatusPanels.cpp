/*
 * Wraps each status bar pane in a TStatusPanel whose Width reads and writes the pane's fixed or
 * minimum width. The collection holds the panels in order, and TStatusBarPanels exposes the
 * collection. Panes given at construction are not owned, while panes made by Add are, and FreeLast
 * deletes or only hides a pane according to that flag.
 */
#include "qlStatusPanels.h"

#include <QLabel>
#include <QStatusBar>

namespace ql::ui {

TStatusPanel::TStatusPanel(QWidget* pane, bool owned, QObject* parent)
    : QObject(parent), pane_(pane), owned_(owned) {}

int TStatusPanel::Width() const {
  // A pane deleted elsewhere leaves the QPointer null and reads as width 0; a pane whose minimum
  // equals its maximum is fixed.
  if (!pane_) return 0;
  return pane_->minimumWidth() == pane_->maximumWidth() ? pane_->maximumWidth()
                                                        : pane_->minimumWidth();
}

void TStatusPanel::SetWidth(int width) {
  if (!pane_ || width < 0) return;
  if (pane_->minimumWidth() == pane_->maximumWidth())
    pane_->setFixedWidth(width);
  else
    pane_->setMinimumWidth(width);
}

TStatusPanelCollection::TStatusPanelCollection(QStatusBar* bar, const std::vector<QWidget*>& panes,
                                               QObject* parent)
    : QObject(parent), bar_(bar) {
  for (QWidget* pane : panes) panels_.push_back(new TStatusPanel(pane, false, this));
}

QObject* TStatusPanelCollection::Item(int index) const {
  // Out-of-range indexes, negative ones included, give nullptr.
  return index >= 0 && index < Count() ? panels_[static_cast<size_t>(index)] : nullptr;
}

QObject* TStatusPanelCollection::Add() {
  auto* pane = new QLabel(bar_);
  // New panes start at a fixed width of 50, so Width reports 50 and SetWidth keeps them fixed.
  pane->setFixedWidth(50);
  bar_->addPermanentWidget(pane);
  panels_.push_back(new TStatusPanel(pane, true, this));
  return panels_.back();
}

void TStatusPanelCollection::FreeLast() {
  if (panels_.empty()) return;
  TStatusPanel* panel = panels_.back();
  panels_.pop_back();
  if (QWidget* pane = panel->Pane()) {
    if (panel->Owned())
      delete pane;
    else
      pane->hide();
  }
  delete panel;
}

TStatusBarPanels::TStatusBarPanels(QStatusBar* bar, const std::vector<QWidget*>& panes,
                                   QObject* owner)
    : QObject(owner), panels_(new TStatusPanelCollection(bar, panes, this)) {
  setObjectName(QStringLiteral("StatusBar"));
}

}  // namespace ql::ui
