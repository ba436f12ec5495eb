#include "qlStatusProgress.h"

#include <QLayout>
#include <QProgressBar>
#include <algorithm>

TStatusProgress::TStatusProgress(QProgressBar* bar) : bar_(bar) {
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setVisible(false);
}

void TStatusProgress::SetTotalParts(int parts) {
  total_ = std::max(0, parts);
  // A maximum of 0 would turn the bar into a busy indicator.
  bar_->setRange(0, std::max(1, total_));
  bar_->setValue(std::min(complete_, std::max(1, total_)));
}

void TStatusProgress::SetPartsComplete(int parts) {
  complete_ = std::max(0, parts);
  bar_->setValue(std::min(complete_, bar_->maximum()));
}

void TStatusProgress::SetVisible(bool visible) {
  bar_->setVisible(visible);
  if (QWidget* owner = bar_->parentWidget(); owner != nullptr && owner->layout() != nullptr)
    owner->layout()->activate();
}

void TStatusProgress::RepaintNow() {
  if (bar_->isVisible()) bar_->repaint();
}
