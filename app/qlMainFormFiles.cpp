// Opening files into a list, Recent Files and the folder the file dialogs
// start in.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>
#include <exception>
#include <stdexcept>
#include <vector>

#include "qlBusyCursor.h"
#include "qlDialogSeams.h"
#include "qlErrorHandler.h"
#include "qlErrors.h"
#include "qlFileContent.h"
#include "qlListFiles.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlRecentFiles.h"
#include "qlStatusProgress.h"
#include "qlTextConv.h"
#include "qlUndo.h"
#include "rsRegData.h"

namespace ql::ui {
namespace {

// The caption of a Recent Files item: its number as mnemonic, the path
// (shortened in the middle when long) and the format.
QString RecentItemText(int number, const TRecentFile& item, const QFontMetrics& metrics) {
  QString path = metrics.elidedText(item.path, Qt::ElideMiddle, metrics.averageCharWidth() * 60);
  path.replace(QLatin1Char('&'), QLatin1String("&&"));
  const QString mnemonic = number < 10 ? QStringLiteral("&%1").arg(number) : QStringLiteral("1&0");
  return QStringLiteral("%1 %2 (%3)")
      .arg(mnemonic, path,
           item.quoted ? QStringLiteral("quoted format") : QStringLiteral("plain format"));
}

}  // namespace

void TformMain::OpenFiles(ql::TAddressList& target, const QStringList& chosen,
                          std::optional<bool> quoted) {
  // The files are read straight into the target, file after file; the lines
  // read are recorded by where they lie, so a cancel (between files or inside
  // one) takes them out again and adds nothing; a file that cannot be read
  // ends the reading, and the files before it are still added (and kept as
  // the step). Opening adds only what files hold: the list's changed mark
  // stays as it was.
  // Reading stops at a file's first NUL byte without a word from the reader:
  // a file that looks binary is asked about before anything is added
  // (default: not opened), and a NUL found in a file read is told afterwards.
  QStringList files;
  std::vector<bool> told;  // the user heard of the file's content already
  for (const QString& file : chosen) {
    const std::string path = PathBytes(file);
    const bool binary = ql::LooksBinaryFile(path);
    if (binary && !OpenBinaryFile(file, ql::FindNulStop(path))) continue;
    files << file;
    told.push_back(binary);
  }
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(files.size()));
  for (const QString& file : files) paths.push_back(PathBytes(file));
  std::vector<bool> formats;                       // the format of every file read
  std::vector<std::optional<ql::TNulStop>> stops;  // of every file read
  std::exception_ptr failure;
  TStatusProgress& progress = *cleanProgress_;
  const bool done = RunRecordedWork(target, QStringLiteral("Open"), true, true, [&] {
    return ql::RecordAdditions(target, [&] {
      const ql::TProgressShown bar(progress, static_cast<int>(paths.size()));
      for (const std::string& path : paths) {
        if (progress.Cancelled()) throw ql::ECancelled();
        try {
          const bool inQuotedFormat = quoted ? *quoted : ql::HasQuotedForm(path);
          ql::OpenListFiles({path}, inQuotedFormat, target, &progress);
          formats.push_back(inQuotedFormat);
          stops.push_back(told[formats.size() - 1] ? std::nullopt : ql::FindNulStop(path));
        } catch (const ql::ECancelled&) {
          throw;
        } catch (...) {
          failure = std::current_exception();
          break;
        }
        progress.SetPartsComplete(progress.PartsComplete() + 1);
      }
    });
  });
  if (!formats.empty()) {
    for (size_t i = 0; i < formats.size(); ++i)
      recent_->Add(files.at(static_cast<qsizetype>(i)), formats[i]);
    StoreRecentFiles();
  }
  if (done || failure) {
    QStringList notices;
    for (size_t i = 0; i < stops.size(); ++i)
      if (stops[i])
        notices << QStringLiteral("%1: %2").arg(files.at(static_cast<qsizetype>(i)),
                                                LineText(ql::NulStopText(*stops[i])));
    if (!notices.isEmpty())
      MessageBox(this, notices.join(QLatin1Char('\n')), QStringLiteral("Open"), TMessageButtons::Ok,
                 TMessageIcon::Warning);
  }
  if (failure) std::rethrow_exception(failure);
}

bool TformMain::OpenBinaryFile(const QString& file, const std::optional<ql::TNulStop>& stop) {
  const QString why =
      stop ? QStringLiteral(
                 "reading it would stop at a NUL byte at offset %1; the rest of the "
                 "file (%2 bytes) would be ignored")
                 .arg(stop->offset)
                 .arg(stop->unread)
           : QStringLiteral("more than one in ten of its first %1 bytes are control characters")
                 .arg(ql::kBinaryHeadBytes);
  const QString text =
      QStringLiteral("%1 looks like a binary file, not a list of addresses: %2.\n\nOpen it anyway?")
          .arg(file, why);
  return MessageBox(this, text, QStringLiteral("Open"), TMessageButtons::YesNo,
                    TMessageIcon::Warning, TMessageResult::No) == TMessageResult::Yes;
}

void TformMain::RememberFile(const QString& file, bool quoted) {
  recent_->Add(file, quoted);
  StoreRecentFiles();
}

void TformMain::RememberFolderOf(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  for (QFileDialog* dialog : {openDialog_, saveDialog_}) dialog->setDirectory(folder);
  recent_->SetFolder(folder);
  SaveRecentFiles();
}

void TformMain::LoadRecentFiles() {
  recent_->Load(*regData_);
  const QString folder = recent_->Folder();
  if (!folder.isEmpty() && QFileInfo(folder).isDir())
    for (QFileDialog* dialog : {openDialog_, saveDialog_}) dialog->setDirectory(folder);
  RecentFilesChanged();
}

void TformMain::SaveRecentFiles() {
  recent_->Save(*regData_);
}

void TformMain::StoreRecentFiles() {
  SaveRecentFiles();
  RecentFilesChanged();
}

bool TformMain::TakesListCommands() const {
  return document_.HoldsLists() && !document_.Busy();
}

QMenu* TformMain::createRecentFilesMenu() {
  recent_ = std::make_unique<TRecentFiles>();
  mnuRecentFiles_ = new QMenu(QStringLiteral("Recent &Files"), this);
  mnuRecentFiles_->setObjectName(QStringLiteral("mnuRecentFiles"));
  mnuRecentFiles_->menuAction()->setObjectName(QStringLiteral("mnuRecentFiles"));
  mnuRecentFiles_->menuAction()->setStatusTip(
      QStringLiteral("Opens one of the lists opened or saved lately"));
  mnuRecentFiles_->addSeparator()->setObjectName(QStringLiteral("mnuRecentFilesSep1"));
  actClearRecentFiles_ = new QAction(QStringLiteral("&Clear Recent Files"), this);
  actClearRecentFiles_->setObjectName(QStringLiteral("actClearRecentFiles"));
  actClearRecentFiles_->setProperty("category", QStringLiteral("File"));
  actClearRecentFiles_->setStatusTip(QStringLiteral("Empties the list of recent files"));
  connect(actClearRecentFiles_, &QAction::triggered, this,
          [this] { RunCommand(&TformMain::actClearRecentFilesExecute); });
  mnuRecentFiles_->addAction(actClearRecentFiles_);
  RecentFilesChanged();
  return mnuRecentFiles_;
}

// Rebuilds the menu's items from the list; the menu is disabled while the
// list is empty.
void TformMain::RecentFilesChanged() {
  QAction* separator = nullptr;
  for (QAction* action : mnuRecentFiles_->actions())
    if (action->isSeparator()) separator = action;
  for (QAction* action : mnuRecentFiles_->actions())
    if (action != separator && action != actClearRecentFiles_) {
      // Later: the item may be the one being triggered. Nameless meanwhile,
      // so only the new items answer to their names.
      mnuRecentFiles_->removeAction(action);
      action->setObjectName(QString());
      action->deleteLater();
    }
  const std::vector<TRecentFile>& items = recent_->Items();
  const QFontMetrics metrics(mnuRecentFiles_->font());
  for (size_t i = 0; i < items.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    auto* action = new QAction(RecentItemText(number, items[i], metrics), mnuRecentFiles_);
    action->setObjectName(QStringLiteral("actRecentFile%1").arg(number));
    action->setStatusTip(items[i].path);
    action->setData(items[i].path);
    connect(action, &QAction::triggered, this, [this, i] {
      RunGuarded(this, [this, i] {
        if (!TakesListCommands()) return;
        OpenRecentFile(static_cast<int>(i));
      });
    });
    mnuRecentFiles_->insertAction(separator, action);
  }
  mnuRecentFiles_->menuAction()->setEnabled(!items.empty() && !document_.Busy());
}

void TformMain::OpenRecentFile(int index) {
  const std::vector<TRecentFile>& items = recent_->Items();
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  const TRecentFile item = items[static_cast<size_t>(index)];
  if (!QFileInfo::exists(item.path)) {
    recent_->Remove(item.path);
    StoreRecentFiles();
    throw std::runtime_error(
        QStringLiteral("Cannot open file %1: No such file or directory. It has been removed from "
                       "Recent Files.")
            .arg(item.path)
            .toStdString());
  }
  OpenFiles(*ActiveList(), {item.path}, item.quoted);
}

void TformMain::actClearRecentFilesExecute() {
  recent_->Clear();
  StoreRecentFiles();
}

}  // namespace ql::ui
