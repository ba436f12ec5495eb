// The commands of the main window. Each runs inside RunCommand, the default
// error handler: an exception ends the command and its message is shown.
#include <QFile>
#include <QTabWidget>
#include <vector>

#include "qlAboutDlg.h"
#include "qlAddEditDlg.h"
#include "qlAdvCleaningForm.h"
#include "qlCleanList.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlErrorHandler.h"
#include "qlImportDlg.h"
#include "qlListFiles.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlSplitList.h"
#include "qlSplitListDlg.h"
#include "qlStatusProgress.h"

namespace {

std::string ToBytes(const QString& text) {
  return text.toUtf8().toStdString();
}
std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList ToStringList(const ql::TAddressList& list) {
  QStringList items;
  items.reserve(list.Count());
  for (int i = 0; i < list.Count(); ++i) items << FromBytes(list.Get(i));
  return items;
}

void AssignStrings(ql::TAddressList& list, const QStringList& items) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(items.size()));
  for (const QString& item : items) lines.push_back(ToBytes(item));
  ql::TUpdateGuard bracket(list);
  list.Clear();
  list.AddLines(lines);
}

// The filter index that selects the quoted format.
constexpr int kQuotedFilterIndex = 4;

}  // namespace

void TformMain::RunCommand(void (TformMain::*command)()) {
  ql::ui::RunGuarded(this, [this, command] {
    // Commands on the lists wait for them (they exist from the first show to
    // the shutdown).
    const bool needsLists = command != &TformMain::actExitExecute &&
                            command != &TformMain::actAboutExecute &&
                            command != &TformMain::actHelpContentsExecute;
    if (needsLists && (!initialised_ || shutDown_)) return;
    (this->*command)();
  });
}

void TformMain::actOpenFileExecute() {
  QStringList files;
  int filterIndex = 1;
  if (ql::ui::ExecFileDialog(*openDialog_, files, filterIndex))
    actOpenFileAccept(files, filterIndex);
}

void TformMain::actOpenFileAccept(const QStringList& files, int filterIndex) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(files.size()));
  for (const QString& file : files) paths.push_back(ToPath(file));
  ql::OpenListFiles(paths, filterIndex == kQuotedFilterIndex, *ActiveList());
}

void TformMain::OpenStartFiles(const QStringList& files) {
  if (files.isEmpty() || !initialised_ || shutDown_) return;
  Pages_->setCurrentIndex(0);
  ql::ui::RunGuarded(this, [this, &files] {
    for (const QString& file : files) {
      const std::string path = ToPath(file);
      ql::OpenListFiles({path}, ql::HasQuotedForm(path), *emails_);
    }
  });
}

void TformMain::actSaveFileExecute() {
  QStringList files;
  int filterIndex = 1;
  if (ql::ui::ExecFileDialog(*saveDialog_, files, filterIndex) && !files.isEmpty())
    actSaveFileAccept(files.constFirst(), filterIndex);
}

void TformMain::actSaveFileAccept(const QString& file, int filterIndex) {
  ql::SaveListFile(ToPath(file), filterIndex == kQuotedFilterIndex, *ActiveList());
}

void TformMain::actExitExecute() {
  close();
}

void TformMain::actAddEmailExecute() {
  TformAddEditDlg dialog(this);
  dialog.setWindowTitle(QStringLiteral("Add Email"));
  if (dialog.exec() == ql::ui::mrOk) ActiveList()->Add(ToBytes(dialog.Email()));
}

void TformMain::actEditEmailExecute() {
  ql::TAddressList& list = *ActiveList();
  const QModelIndex focused = ActiveListBox()->currentIndex();
  const int index = focused.isValid() ? focused.row() : -1;
  const QString line = FromBytes(list.Get(index));  // checks the index first
  TformAddEditDlg dialog(this);
  dialog.setWindowTitle(QStringLiteral("Edit Email"));
  dialog.SetEmail(line);
  if (dialog.exec() != ql::ui::mrOk) return;
  const std::string text = ToBytes(dialog.Email());
  if (!list.Sorted()) {
    list.Replace(index, text);
    return;
  }
  // A sorted list cannot replace in place: the old line goes and the new text
  // takes its sorted place (dropped when an equal line is already held).
  ql::TUpdateGuard bracket(list);
  list.Delete(index);
  list.Add(text);
}

void TformMain::actDeleteEmailExecute() {
  ql::TAddressList& list = *ActiveList();
  const auto ranges = ActiveListBox()->SelectedRanges();
  ql::TUpdateGuard bracket(list);
  // From the last selected line down, so the indices still to visit stay valid.
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    const int last = std::min(range->second, list.Count() - 1);
    for (int i = last; i >= range->first; --i) list.Delete(i);
  }
}

void TformMain::actClearEmailsExecute() {
  const int answer = ql::ui::MessageBox(
      this, QStringLiteral("Are you sure that you want to delete all emails in this list?"),
      QStringLiteral("Clear"), ql::ui::mbYesNo | ql::ui::mbIconQuestion);
  if (answer == ql::ui::idYes) ActiveList()->Clear();
}

void TformMain::actMoveToRemoveListExecute() {
  ql::TAddressList& emails = *emails_;
  const auto ranges = lstEmails_->SelectedRanges();
  // The selected lines are offered to the Remove List in one batch, from the
  // last selected line down (so where two of them are equal the later line's
  // letter case is kept, as when they are added one by one), which keeps a
  // large move from costing one sorted insertion per line.
  ql::TAddressList moved;
  {
    std::vector<std::string> lines;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
      const int last = std::min(range->second, emails.Count() - 1);
      for (int i = last; i >= range->first; --i) lines.emplace_back(emails.Get(i));
    }
    moved.AddLines(lines);
  }
  ql::TUpdateGuard bracket(emails);
  removes_->AddList(moved);
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    const int last = std::min(range->second, emails.Count() - 1);
    for (int i = last; i >= range->first; --i) emails.Delete(i);
  }
}

void TformMain::actCleanListExecute() {
  ql::CleanList(*emails_, *domainFilter_, *textFilter_, *removes_, *CleanProgress_);
}

void TformMain::actAdvCleaningExecute() {
  TformAdvCleaning dialog(this);
  dialog.SetDomains(ToStringList(*domainFilter_));
  dialog.SetTexts(ToStringList(*textFilter_));
  if (dialog.exec() != ql::ui::mrOk) return;
  const QStringList domains = dialog.Domains();
  const QStringList texts = dialog.Texts();
  AssignStrings(*domainFilter_, domains);
  AssignStrings(*textFilter_, texts);
}

void TformMain::actSplitListExecute() {
  TformSplitList dialog(this);
  dialog.SetEmailCount(emails_->Count());
  if (dialog.exec() != ql::ui::mrOk) return;
  ql::SplitList(*emails_, dialog.NumberOfFiles(), dialog.EmailsPerFile(), dialog.HasRemainder(),
                ToPath(dialog.FilePrefix()), ToPath(dialog.Folder()), *CleanProgress_);
}

void TformMain::actAboutExecute() {
  TformAbout dialog(this);
  dialog.exec();
}

void TformMain::actHelpContentsExecute() {
  ql::shell::OpenDocument(ql::shell::ProgramFile(QStringLiteral("Quillon.html")));
}

void TformMain::actImportExecute() {
  // Into the Email List, whichever page is shown; its page shows the result.
  if (!ql::ui::ExecImport(this, *emails_).empty()) Pages_->setCurrentIndex(0);
}

void TformMain::actDomainStatsExecute() {
  ql::ui::ExecDomainStats(this, *emails_, *domainFilter_);
}
