// Files dropped on a page open into that page's list; dropped elsewhere in
// the window, into the list of the page shown.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "qlErrorHandler.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"

namespace ql::ui {
namespace {

// The local files a drag carries, in its order.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
  return files;
}

// Takes drags of local files on the widgets it watches and hands the files
// over when dropped; every other drag passes by.
class TFileDropFilter final : public QObject {
 public:
  TFileDropFilter(QObject* parent, std::function<bool()> accepting,
                  std::function<void(const QStringList&)> dropped)
      : QObject(parent), accepting_(std::move(accepting)), dropped_(std::move(dropped)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (LocalFiles(drag->mimeData()).isEmpty() || !accepting_())
          return QObject::eventFilter(watched, event);
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        if (files.isEmpty() || !accepting_()) return QObject::eventFilter(watched, event);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        dropped_(files);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  std::function<bool()> accepting_;
  std::function<void(const QStringList&)> dropped_;
};

}  // namespace

void TformMain::installDropTargets() {
  auto accepting = [this] { return TakesListCommands(); };
  // Opened once the drop has ended, so the program the files came from is
  // not kept waiting while a long list is read.
  auto dropOn = [this](std::function<int()> page) {
    return [this, page](const QStringList& files) {
      QTimer::singleShot(0, this, [this, page = page(), files] { DropFiles(page, files); });
    };
  };
  const std::pair<QWidget*, TVirtualListBox*> pages[] = {{tabEmailList_, lstEmails_},
                                                         {tabRemoveList_, lstRemoves_}};
  for (int page = 0; page < 2; ++page) {
    auto* filter = new TFileDropFilter(this, accepting, dropOn([page] { return page; }));
    for (QWidget* target : {pages[page].first, pages[page].second->viewport()}) {
      target->setAcceptDrops(true);
      target->installEventFilter(filter);
    }
  }
  // Anywhere else in the window (tool bars, banner, status bar): the list of
  // the page shown.
  setAcceptDrops(true);
  installEventFilter(
      new TFileDropFilter(this, accepting, dropOn([this] { return pages_->currentIndex(); })));
  // Holding a drag over a tab shows its page.
  pages_->tabBar()->setChangeCurrentOnDrag(true);
  pages_->tabBar()->setAcceptDrops(true);
}

void TformMain::DropFiles(int page, const QStringList& files) {
  RunGuarded(this, [this, page, &files] {
    if (!TakesListCommands()) return;
    OpenFiles(page == 0 ? *document_.EmailList() : *document_.RemoveList(), files, std::nullopt);
  });
}

}  // namespace ql::ui
