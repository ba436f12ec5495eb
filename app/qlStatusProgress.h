// qlStatusProgress: the status bar's progress bar as the engine's progress
// seam (CleanProgress), with the Cancel button beside it.
//
// Counts whole parts, and the thousandths of the part under way
// (SetPartProgress): the bar shows PartsComplete and that share of the next
// part out of TotalParts; with no parts (a command that cannot count its
// steps) the bar runs as a busy indicator. While the bar is shown it takes the place of the hint
// pane (the status tips and messages), so the count panes beside it never
// disappear. The engine may report from a worker thread: the numbers are kept
// in atomics and the widgets follow them on the GUI thread, at once when the
// caller is the GUI thread, else at the next Sync(). Never throws.
// Cancel: RequestCancel (the button, Escape) makes Cancelled() true until
// the next SetCancellable.
#pragma once

#include <atomic>
#include <functional>

#include "qlProgress.h"

class QProgressBar;
class QWidget;

namespace ql::ui {

class TStatusProgress final : public ql::TProgress {
 public:
  // bar, hint and cancel are owned by the status bar; cancel may be null.
  TStatusProgress(QProgressBar* bar, QWidget* hint, QWidget* cancel);

  void SetTotalParts(int parts) override;
  int TotalParts() const { return total_.load(); }
  void SetPartsComplete(int parts) override;
  int PartsComplete() const override { return complete_.load(); }
  void SetVisible(bool visible) override;
  bool Visible() const { return visible_.load(); }
  void RepaintNow() override;
  bool Cancelled() const override { return cancelled_.load(); }
  void SetPartProgress(int thousandths) override;
  int PartProgress() const { return part_.load(); }

  // GUI thread: whether the Cancel button is offered while the bar shows
  // (clears an earlier cancel request).
  void SetCancellable(bool cancellable);
  void RequestCancel() { cancelled_.store(true); }
  // GUI thread: brings the widgets up to date with the numbers.
  void Sync();

  // Test seam: called on the reporting thread with every report (parts
  // complete and the thousandths of the part under way), after it is taken.
  static void SetReportHookForTesting(std::function<void(int parts, int thousandths)> hook);

 private:
  bool OnGuiThread() const;

  QProgressBar* bar_;
  QWidget* hint_;
  QWidget* cancel_;
  std::atomic<int> total_{0};
  std::atomic<int> complete_{0};
  std::atomic<int> part_{0};
  std::atomic<bool> visible_{false};
  std::atomic<bool> cancelled_{false};
  bool cancellable_ = false;
};

}  // namespace ql::ui
