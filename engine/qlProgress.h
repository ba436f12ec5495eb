// Progress reporting seam of the engine.
//
// Long operations (CleanList, SplitList) report through this interface; the
// main window's status-bar progress bar implements it, the batch tool prints
// to a terminal, tests record the calls. Implementations must not throw.
// An operation that can stop early asks Cancelled() between its steps and,
// when it answers true, throws ECancelled (qlErrors.h) after putting its
// list back into a sound state; the caller decides what a cancel undoes.
#pragma once

namespace ql {

class TProgress {
 public:
  virtual ~TProgress() = default;
  virtual void SetTotalParts(int parts) = 0;
  virtual void SetPartsComplete(int parts) = 0;
  virtual int PartsComplete() const = 0;
  // Shows or hides the bar.
  virtual void SetVisible(bool visible) = 0;
  // Paints the bar at once (the GUI thread stays busy until the operation ends).
  virtual void RepaintNow() = 0;
  // True once the user asked the running operation to stop. May be asked
  // from any thread.
  virtual bool Cancelled() const { return false; }
  // How far the part under way has come, in thousandths (0 to 1000), so a
  // bar moves within a long part (the sort of Clean List, a large import);
  // told often and from any thread, by the operation's threads at once. The
  // next SetPartsComplete starts the next part at 0. Ignored by default.
  virtual void SetPartProgress(int /*thousandths*/) {}
};

// Prepares and shows the bar for an operation of `parts` parts (none done
// yet) and hides it again when the scope ends, on every path.
class TProgressShown final {
 public:
  TProgressShown(TProgress& progress, int parts) : progress_(progress) {
    progress_.SetTotalParts(parts);
    progress_.SetPartsComplete(0);
    progress_.SetVisible(true);
  }
  ~TProgressShown() { progress_.SetVisible(false); }
  TProgressShown(const TProgressShown&) = delete;
  TProgressShown& operator=(const TProgressShown&) = delete;

 private:
  TProgress& progress_;
};

// Progress that shows nothing and only remembers the parts done, for callers
// without a bar (benchmarks, batch runs that report otherwise, and tests,
// which override Cancelled as they need).
class TNullProgress : public TProgress {
 public:
  void SetTotalParts(int) override {}
  void SetPartsComplete(int parts) override { parts_ = parts; }
  int PartsComplete() const override { return parts_; }
  void SetVisible(bool) override {}
  void RepaintNow() override {}

 private:
  int parts_ = 0;
};

}  // namespace ql
