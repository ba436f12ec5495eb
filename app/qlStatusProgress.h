// qlStatusProgress: the status bar's progress bar as the engine's progress
// seam (CleanProgress).
//
// Counts whole parts: TotalParts is the bar's maximum, PartsComplete its
// value. SetVisible shows or hides the bar and lays out the status bar at once,
// so that RepaintNow can paint the bar while the GUI thread is busy. Never
// throws.
#pragma once

#include "qlProgress.h"

class QProgressBar;

class TStatusProgress final : public ql::TProgress {
 public:
  explicit TStatusProgress(QProgressBar* bar);

  void SetTotalParts(int parts) override;
  int TotalParts() const { return total_; }
  void SetPartsComplete(int parts) override;
  int PartsComplete() const override { return complete_; }
  void SetVisible(bool visible) override;
  void RepaintNow() override;

 private:
  QProgressBar* bar_;  // owned by the status bar
  int total_ = 0;
  int complete_ = 0;
};
