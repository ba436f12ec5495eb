// Long commands: the work runs on a worker thread while the window stays
// responsive (it repaints, shows the progress bar and the counts, and takes
// no input but Cancel and Escape).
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

bool TformMain::Busy() const {
  return busy_;
}

bool TformMain::RunWork(bool cancellable, const std::function<void()>& work) {
  ql::ui::TStatusProgress& progress = *cleanProgress_;
  busy_ = true;
  workCount_.store(-1);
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
      const int count = workCount_.load();
      if (count >= 0) emailsPane_->setText(CountText(count, QStringLiteral("Email")));
    });
    sync.start();
    std::thread worker([&] {
      try {
        if (ql::ui::gWorkStartHook) ql::ui::gWorkStartHook();
        work();
      } catch (const ql::ECancelled&) {
        cancelled = true;
      } catch (...) {
        failure = std::current_exception();
      }
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
  }
  cancelled = cancelled || progress.Cancelled();
  progress.SetVisible(false);
  progress.SetCancellable(false);
  unsetCursor();
  busy_ = false;
  workCount_.store(-1);
  if (closeWanted_) QTimer::singleShot(0, this, &QWidget::close);
  if (failure) std::rethrow_exception(failure);
  return !cancelled;
}

void TformMain::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // Closed while a command works: it is cancelled where it can be, and
    // the window closes when it has ended.
    closeWanted_ = true;
    cleanProgress_->RequestCancel();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

}  // namespace ql::ui
