// Long commands: the work runs on a worker thread while the window stays
// responsive (it repaints, shows the progress bar and the counts, and takes
// no input but Cancel and Escape); the long commands that change a list run
// through one recorded sequence (RunRecordedWork).
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "qlCommandScope.h"
#include "qlErrors.h"
#include "qlMainForm.h"
#include "qlStatusProgress.h"

namespace ql::ui {
namespace {

// While installed, user input reaches only the Cancel button (its click and
// its Escape shortcut); painting, timers and the window manager's events go
// on as usual.
class TInputBlocker final : public QObject {
 public:
  explicit TInputBlocker(QWidget* cancel) : cancel_(cancel) { qApp->installEventFilter(this); }
  ~TInputBlocker() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::Wheel:
        if (watched == cancel_) return false;
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
          QMetaObject::invokeMethod(cancel_, "click", Qt::QueuedConnection);
        }
        return true;
      default:
        return false;
    }
  }

 private:
  QWidget* cancel_;
};

std::function<void()> gWorkStartHook;

}  // namespace

void SetWorkStartHookForTesting(std::function<void()> hook) {
  gWorkStartHook = std::move(hook);
}

bool TformMain::RunWork(bool cancellable, const std::function<void()>& work) {
  ql::ui::TStatusProgress& progress = *cleanProgress_;
  document_.BeginWork();
  UpdateActions();
  progress.SetCancellable(cancellable);
  setCursor(Qt::WaitCursor);
  hintPane_->clear();
  // The bar shows from the start, as a busy indicator until the work counts
  // its parts.
  progress.SetTotalParts(0);
  progress.SetPartsComplete(0);
  progress.SetVisible(true);
  std::exception_ptr failure;
  bool cancelled = false;
  {
    ql::ui::TInputBlocker blocker(btnCancelWork_);
    QEventLoop loop;
    QTimer sync;
    sync.setInterval(40);
    connect(&sync, &QTimer::timeout, this, [this, &progress] {
      progress.Sync();
      const int count = document_.ReportedCount();
      if (count >= 0) ShowCount(emailsPane_, count, QStringLiteral("Email"));
    });
    sync.start();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      try {
        if (ql::ui::gWorkStartHook) ql::ui::gWorkStartHook();
        work();
      } catch (const ql::ECancelled&) {
        cancelled = true;
      } catch (...) {
        failure = std::current_exception();
      }
      finished.store(true);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends early when the program is told to end (a
    // termination signal): work that can be cancelled stops then, so the
    // program ends soon.
    if (!finished.load() && cancellable) progress.RequestCancel();
    worker.join();
  }
  cancelled = cancelled || progress.Cancelled();
  progress.SetVisible(false);
  progress.SetCancellable(false);
  unsetCursor();
  document_.EndWork();
  UpdateActions();
  if (document_.CloseWanted()) QTimer::singleShot(0, this, &QWidget::close);
  if (failure) std::rethrow_exception(failure);
  return !cancelled;
}

bool TformMain::RunRecordedWork(ql::TAddressList& list, const QString& command, bool keepsMark,
                                bool countsFollow, const std::function<ql::TListChange()>& work) {
  const TCommandScope scope(*this);
  // The worker reads the other lists as the GUI thread does: none may
  // settle itself meanwhile.
  document_.SettleLists();
  TVirtualListBox* box = ListBoxOf(list);
  const bool marked = document_.Marked(&list);
  ql::TAddressList shown;
  FreezeListBox(box, list, shown);
  WatchList(list, true, countsFollow);
  bool done = false;
  std::exception_ptr failure;
  ql::TListChange change;
  try {
    done = RunWork(true, [&] { change = work(); });
  } catch (...) {
    failure = std::current_exception();
  }
  // A cancel that came when the work had just ended takes the change back.
  if (!done && !failure) change.Undo(list);
  WatchList(list, false);
  ThawListBox(box, list);
  RefreshList(list);
  if (done || failure) {
    TChanges changes;
    changes.emplace_back(&list, std::move(change));
    PushUndo(command, std::move(changes));
  }
  // The step brings the list to a state of its own, which keeps the mark.
  if (keepsMark || !done) document_.Mark(&list, marked);
  if (failure) std::rethrow_exception(failure);
  return done;
}

void TformMain::closeEvent(QCloseEvent* event) {
  if (document_.Busy()) {
    // Closed while a command works: it is cancelled where it can be, and
    // the window closes when it has ended.
    document_.WantClose();
    cleanProgress_->RequestCancel();
    event->ignore();
    return;
  }
  if (!AskToSaveChanges()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace ql::ui
