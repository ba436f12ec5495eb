/*
 * Keeps the progress numbers in atomics so any thread may report, and copies them onto the bar,
 * hint pane and Cancel button in Sync. Each setter runs Sync at once only when called on the bar's
 * thread. The bar counts steps: each part is StepsPerPart steps, and the thousandths of the part
 * under way fill the next part.
 */
#include "qlStatusProgress.h"

#include <QLayout>
#include <QProgressBar>
#include <QThread>
#include <algorithm>

namespace ql::ui {
namespace {

std::function<void(int, int)> gReportHook;

// Steps of the bar per part (fewer for commands of very many parts, so the
// maximum stays an int).
int StepsPerPart(int parts) {
  // At 100000 parts the maximum is 100000 * 1000 = 100000000; past that each part is one step and
  // the thousandths no longer show.
  return parts <= 100000 ? 1000 : 1;
}

}  // namespace

void TStatusProgress::SetReportHookForTesting(std::function<void(int, int)> hook) {
  gReportHook = std::move(hook);
}

TStatusProgress::TStatusProgress(QProgressBar* bar, QWidget* hint, QWidget* cancel)
    : bar_(bar), hint_(hint), cancel_(cancel) {
  // A range of 0..1 keeps the hidden bar from starting as a busy indicator before a total is set.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setVisible(false);
  if (cancel_ != nullptr) cancel_->setVisible(false);
}

bool TStatusProgress::OnGuiThread() const {
  return QThread::currentThread() == bar_->thread();
}

void TStatusProgress::SetTotalParts(int parts) {
  total_.store(std::max(0, parts));
  if (OnGuiThread()) Sync();
}

void TStatusProgress::SetPartsComplete(int parts) {
  // A new count of whole parts starts the next part at zero thousandths.
  part_.store(0);
  complete_.store(std::max(0, parts));
  if (OnGuiThread()) Sync();
  if (gReportHook) gReportHook(complete_.load(), 0);
}

void TStatusProgress::SetPartProgress(int thousandths) {
  part_.store(std::clamp(thousandths, 0, 1000));
  if (OnGuiThread()) Sync();
  if (gReportHook) gReportHook(complete_.load(), part_.load());
}

void TStatusProgress::SetVisible(bool visible) {
  visible_.store(visible);
  if (OnGuiThread()) Sync();
}

void TStatusProgress::RepaintNow() {
  if (!OnGuiThread()) return;  // the GUI thread paints on its own meanwhile
  Sync();
  if (bar_->isVisible()) bar_->repaint();
}

void TStatusProgress::SetCancellable(bool cancellable) {
  cancellable_ = cancellable;
  cancelled_.store(false);
  Sync();
}

void TStatusProgress::Sync() {
  const int total = total_.load();
  const int steps = StepsPerPart(total);
  // No parts: a busy indicator (minimum and maximum 0).
  if (bar_->maximum() != total * steps) bar_->setRange(0, total * steps);
  const int complete = std::min(complete_.load(), total);
  // Example: 4 parts, 2 complete, 500 thousandths gives 2 * 1000 + 500 = 2500 of 4000; once every
  // part is complete nothing is added.
  const int within = complete < total && steps > 1 ? part_.load() * steps / 1000 : 0;
  bar_->setValue(total == 0 ? 0 : complete * steps + within);
  const bool visible = visible_.load();
  // Read before the visibility changes, so the layout is activated only when bar and hint actually
  // swap places.
  const bool layoutChanged = bar_->isVisibleTo(bar_->parentWidget()) != visible;
  if (hint_ != nullptr) hint_->setVisible(!visible);
  bar_->setVisible(visible);
  if (cancel_ != nullptr) cancel_->setVisible(visible && cancellable_);
  if (layoutChanged)
    if (QWidget* owner = bar_->parentWidget(); owner != nullptr && owner->layout() != nullptr)
      owner->layout()->activate();
}

}  // namespace ql::ui
