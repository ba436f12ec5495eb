// The commands of the main window. Each runs inside RunCommand, the default
// error handler: an exception ends the command and its message is shown.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QTabWidget>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "qlAboutDlg.h"
#include "qlAddEditDlg.h"
#include "qlAddressImport.h"
#include "qlAdvCleaningForm.h"
#include "qlBusyCursor.h"
#include "qlCleanList.h"
#include "qlCommandScope.h"
#include "qlConvertDomains.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlErrorHandler.h"
#include "qlErrors.h"
#include "qlImportDlg.h"
#include "qlListFiles.h"
#include "qlListModels.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlSplitLeftovers.h"
#include "qlSplitList.h"
#include "qlSplitListDlg.h"
#include "qlStatusProgress.h"
#include "qlTextConv.h"
#include "qlUndo.h"

namespace ql::ui {

namespace {

QStringList ToStringList(const ql::TAddressList& list) {
  QStringList items;
  items.reserve(list.Count());
  for (int i = 0; i < list.Count(); ++i) items << LineText(list.Get(i));
  return items;
}

// Replaces the lines of list by items; an item shown unchanged keeps the
// bytes of the line it showed (so a Latin-1 entry stays Latin-1).
void AssignStrings(ql::TAddressList& list, const QStringList& items) {
  QHash<QString, std::string> before;
  for (int i = 0; i < list.Count(); ++i) before.insert(LineText(list.Get(i)), list.GetString(i));
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(items.size()));
  for (const QString& item : items) {
    const auto kept = before.constFind(item);
    lines.push_back(kept != before.constEnd() ? *kept : LineBytes(item));
  }
  ql::TUpdateGuard bracket(list);
  list.Clear();
  list.AddLines(lines);
}

// The filter index that selects the quoted format.
constexpr int kQuotedFilterIndex = 4;

// The selected rows of box (within the list's lines), ascending.
std::vector<int> SelectedIndices(const TVirtualListBox& box, const ql::TAddressList& list) {
  std::vector<int> indices;
  for (const auto& [first, lastSelected] : box.SelectedRanges()) {
    const int last = std::min(lastSelected, list.Count() - 1);
    for (int i = first; i <= last; ++i) indices.push_back(i);
  }
  return indices;
}

}  // namespace

void TformMain::RunCommand(void (TformMain::*command)()) {
  ql::ui::RunGuarded(this, [this, command] {
    // Commands on the lists wait for them (they exist from the first show to
    // the shutdown).
    const bool needsLists = command != &TformMain::actExitExecute &&
                            command != &TformMain::actAboutExecute &&
                            command != &TformMain::actHelpContentsExecute;
    if (needsLists && !document_.HoldsLists()) return;
    if (document_.Busy()) return;  // one command at a time
    const TCommandScope scope(*this);
    (this->*command)();
  });
}

void TformMain::actOpenFileExecute() {
  QStringList files;
  int filterIndex = 1;
  if (!ql::ui::ExecFileDialog(*openDialog_, files, filterIndex)) return;
  if (!files.isEmpty()) RememberFolderOf(files.constFirst());
  actOpenFileAccept(files, filterIndex);
}

void TformMain::actOpenFileAccept(const QStringList& files, int filterIndex) {
  const bool quoted = filterIndex == kQuotedFilterIndex;
  // Read as plain, a file of quoted lines would be all invalid lines: the
  // user is asked once, before anything is added, whether to read such
  // files in the quoted format.
  if (!quoted && AskQuotedFormat(files)) {
    OpenFiles(*ActiveList(), files, std::nullopt);  // each file in the format it has
    return;
  }
  OpenFiles(*ActiveList(), files, quoted);
}

bool TformMain::AskQuotedFormat(const QStringList& files) {
  QStringList quotedFiles;
  for (const QString& file : files)
    if (ql::HasQuotedForm(PathBytes(file))) quotedFiles << file;
  if (quotedFiles.isEmpty()) return false;
  const QString text = quotedFiles.size() == 1
                           ? QStringLiteral(
                                 "Every line of %1 has the quoted form \"E\",\"\". Read it in the "
                                 "quoted format instead?")
                                 .arg(quotedFiles.constFirst())
                           : QStringLiteral(
                                 "Every line of %1 files (%2) has the quoted form \"E\",\"\". Read "
                                 "them in the quoted format instead?")
                                 .arg(quotedFiles.size())
                                 .arg(quotedFiles.join(QStringLiteral(", ")));
  return MessageBox(this, text, QStringLiteral("Open"), TMessageButtons::YesNo,
                    TMessageIcon::Question) == TMessageResult::Yes;
}

std::optional<std::pair<QString, bool>> TformMain::ChooseListFile() {
  QStringList files;
  int filterIndex = 1;
  if (!ql::ui::ExecFileDialog(*openDialog_, files, filterIndex) || files.isEmpty()) return {};
  const QString file = files.constFirst();
  RememberFolderOf(file);
  const bool quoted = filterIndex == kQuotedFilterIndex || AskQuotedFormat({file});
  return std::make_pair(file, quoted);
}

void TformMain::OpenStartFiles(const QStringList& files) {
  if (files.isEmpty() || !document_.HoldsLists()) return;
  pages_->setCurrentIndex(0);
  ql::ui::RunGuarded(this,
                     [this, &files] { OpenFiles(*document_.EmailList(), files, std::nullopt); });
}

void TformMain::actSaveFileExecute() {
  QStringList files;
  int filterIndex = 1;
  if (!ql::ui::ExecFileDialog(*saveDialog_, files, filterIndex) || files.isEmpty()) return;
  RememberFolderOf(files.constFirst());
  actSaveFileAccept(files.constFirst(), filterIndex);
}

void TformMain::actSaveFileAccept(const QString& file, int filterIndex) {
  const ql::TAddressList& list = *ActiveList();
  // Read on the worker thread while the window may read it too.
  list.Settle();
  ql::ui::TStatusProgress& progress = *cleanProgress_;
  const bool quoted = filterIndex == kQuotedFilterIndex;
  RunWork(false, [&] {
    const ql::TProgressShown bar(progress, 0);  // a busy bar: a write has no parts
    ql::SaveListFile(PathBytes(file), quoted, list);
  });
  document_.Saved(&list);  // the file holds the list now
  RememberFile(file, quoted);
}

void TformMain::actExitExecute() {
  close();
}

void TformMain::actAddEmailExecute() {
  TformAddEditDlg dialog(this);
  dialog.setWindowTitle(QStringLiteral("Add Email"));
  dialog.SetInternational(document_.KeepInternational());
  if (dialog.exec() != ql::ui::mrOk) return;
  ql::TAddressList& list = *ActiveList();
  ql::TListChangeRecorder recorder(list);
  const int added = list.Add(LineBytes(dialog.Email()));
  TChanges changes;
  changes.emplace_back(&list, recorder.Finish());
  PushUndo(QStringLiteral("Add"), std::move(changes));
  // The new line (or the equal one a sorted list holds) is selected and shown.
  SelectLines(*ActiveListBox(), {{added, added}});
}

void TformMain::actEditEmailExecute() {
  ql::TAddressList& list = *ActiveList();
  const QModelIndex focused = ActiveListBox()->currentIndex();
  const int index = focused.isValid() ? focused.row() : -1;
  const QString line = LineText(list.Get(index));  // checks the index first
  TformAddEditDlg dialog(this);
  dialog.setWindowTitle(QStringLiteral("Edit Email"));
  dialog.SetInternational(document_.KeepInternational());
  dialog.SetEmail(line);
  if (dialog.TooLong())
    MessageBox(this, TformAddEditDlg::TooLongMessage(line.size()), QStringLiteral("Edit Email"),
               TMessageButtons::Ok, TMessageIcon::Information);
  if (dialog.exec() != ql::ui::mrOk) return;
  const std::string text = LineBytes(dialog.Email(), list.Get(index));
  ql::TListChangeRecorder recorder(list);
  {
    ql::TUpdateGuard bracket(list);
    recorder.Remove({index});
    if (!list.Sorted()) {
      recorder.Insert(index, text);
    } else {
      // A sorted list cannot replace in place: the new text takes its sorted
      // place (dropped when an equal line is already held).
      list.Add(text);
    }
  }
  TChanges changes;
  changes.emplace_back(&list, recorder.Finish());
  PushUndo(QStringLiteral("Edit"), std::move(changes));
}

void TformMain::actDeleteEmailExecute() {
  ql::TAddressList& list = *ActiveList();
  const std::vector<int> indices = SelectedIndices(*ActiveListBox(), list);
  DeleteLines(list, indices);
  // The line after the deleted ones (else the last line) is selected, so a
  // second Delete goes on deleting.
  if (!indices.empty() && list.Count() > 0) {
    const int next = std::min(indices.front(), list.Count() - 1);
    SelectLines(*ActiveListBox(), {{next, next}});
  }
}

void TformMain::DeleteLines(ql::TAddressList& list, const std::vector<int>& indices) {
  ql::TListChangeRecorder recorder(list);
  recorder.Remove(indices);
  TChanges changes;
  changes.emplace_back(&list, recorder.Finish());
  PushUndo(QStringLiteral("Delete"), std::move(changes));
}

void TformMain::actClearEmailsExecute() {
  const TMessageResult answer = MessageBox(
      this, QStringLiteral("Are you sure that you want to delete all emails in this list?"),
      QStringLiteral("Clear"), TMessageButtons::YesNo, TMessageIcon::Question,
      TMessageResult::No);  // two presses of Enter must not wipe a list
  if (answer != TMessageResult::Yes) return;
  ql::TAddressList& list = *ActiveList();
  TChanges changes;
  changes.emplace_back(&list, ql::ClearRecorded(list));
  PushUndo(QStringLiteral("Clear"), std::move(changes));
}

void TformMain::actMoveToRemoveListExecute() {
  MoveLinesToRemoveList(SelectedIndices(*lstEmails_, *document_.EmailList()));
}

void TformMain::MoveLinesToRemoveList(const std::vector<int>& indices) {
  ql::TAddressList& emails = *document_.EmailList();
  ql::TAddressList& removes = *document_.RemoveList();
  // The lines are offered to the Remove List in one batch, from the last
  // line down (so where two of them are equal the later line's letter case
  // is kept, as when they are added one by one), which keeps a large move
  // from costing one sorted insertion per line.
  ql::TAddressList moved;
  {
    std::vector<std::string> lines;
    lines.reserve(indices.size());
    for (auto index = indices.rbegin(); index != indices.rend(); ++index)
      lines.emplace_back(emails.Get(*index));
    moved.AddLines(lines);
  }
  // A large move takes a moment: the bar shows meanwhile.
  const ql::ui::TBusyCursor wait;
  ql::ui::TStatusProgress& progress = *cleanProgress_;
  const ql::TProgressShown bar(progress, 0);
  progress.RepaintNow();
  TChanges changes;
  {
    ql::TUpdateGuard bracket(emails);
    ql::TListChangeRecorder toRemoves(removes);
    removes.AddList(moved);
    changes.emplace_back(&removes, toRemoves.Finish());
    ql::TListChangeRecorder fromEmails(emails);
    fromEmails.Remove(indices);
    changes.emplace_back(&emails, fromEmails.Finish());
  }
  PushUndo(QStringLiteral("Move to Remove List"), std::move(changes));
}

void TformMain::ReplaceLines(const std::vector<std::pair<int, std::string>>& lines,
                             const QString& command) {
  ql::TAddressList& emails = *document_.EmailList();
  std::vector<int> indices;
  std::vector<std::string> texts;
  indices.reserve(lines.size());
  texts.reserve(lines.size());
  for (const auto& [index, text] : lines) {
    indices.push_back(index);
    texts.push_back(text);
  }
  ql::TListChangeRecorder recorder(emails);
  try {
    ql::TUpdateGuard bracket(emails);
    recorder.Remove(indices);
    recorder.InsertLines(indices, texts);
  } catch (...) {
    recorder.Finish().Undo(emails);  // the lines removed go back
    throw;
  }
  TChanges changes;
  changes.emplace_back(&emails, recorder.Finish());
  PushUndo(command, std::move(changes));
}

void TformMain::actCleanListExecute() {
  // The Email List is cleaned in place on a worker thread; meanwhile its list
  // box shows the rows in view, copied before. The change is recorded for
  // undo; the same record puts the list back exactly when the clean is
  // cancelled or fails. The pane keeps the count from before until the list
  // is cleaned (or back as it was), never showing a stage's count; the list
  // box and the actions follow at the end too.
  ql::TAddressList& emails = *document_.EmailList();
  const ql::TAddressList& removes = *document_.RemoveList();
  const ql::TAddressList& domains = *document_.DomainFilterList();
  const ql::TAddressList& texts = *document_.TextFilterList();
  ql::TCleanOptions options;
  options.keepInternational = document_.KeepInternational();
  RunRecordedWork(emails, QStringLiteral("Clean List"), false, false, [&] {
    return ql::CleanListRecorded(emails, domains, texts, removes, *cleanProgress_, options);
  });
}

void TformMain::actAdvCleaningExecute() {
  TformAdvCleaning dialog(this);
  dialog.SetDomains(ToStringList(*document_.DomainFilterList()));
  dialog.SetTexts(ToStringList(*document_.TextFilterList()));
  dialog.SetKeepInternational(document_.KeepInternational());
  if (dialog.exec() != ql::ui::mrOk) return;
  const QStringList domains = dialog.Domains();
  const QStringList texts = dialog.Texts();
  AssignStrings(*document_.DomainFilterList(), domains);
  AssignStrings(*document_.TextFilterList(), texts);
  SetKeepInternational(dialog.KeepInternational());
}

void TformMain::actSplitListExecute() {
  const ql::TAddressList& emails = *document_.EmailList();
  TformSplitList dialog(this);
  dialog.SetEmailCount(emails.Count());
  if (dialog.exec() != ql::ui::mrOk) return;
  const int files = dialog.NumberOfFiles();
  const int perFile = dialog.EmailsPerFile();
  const bool remainder = dialog.HasRemainder();
  const std::string prefix = PathBytes(dialog.FilePrefix());
  const QString folder = dialog.Folder();
  emails.Settle();
  RunWork(false, [&] {
    ql::SplitList(emails, files, perFile, remainder, prefix, PathBytes(folder), *cleanProgress_);
  });
  QString message = files == 1 ? QStringLiteral("1 file written to %1").arg(folder)
                               : QStringLiteral("%1 files written to %2").arg(files).arg(folder);
  // Parts of an earlier split into more files stay beside the new ones
  // (existing files are overwritten without asking, the others kept): say
  // so and offer to remove them.
  const QStringList leftovers = LeftoverParts(folder, dialog.FilePrefix(), files);
  if (!leftovers.isEmpty()) {
    const int count = static_cast<int>(leftovers.size());
    const QString older =
        count == 1 ? QStringLiteral("1 older part") : QStringLiteral("%1 older parts").arg(count);
    const QString question =
        QStringLiteral(
            "The folder also holds %1 of an earlier split, numbered above %2 (%3%4). "
            "They are not part of this split.\n\nRemove %5?")
            .arg(count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count),
                 QString::number(files), QFileInfo(leftovers.constFirst()).fileName(),
                 count > 1 ? QStringLiteral(" to ") + QFileInfo(leftovers.constLast()).fileName()
                           : QString(),
                 count == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    if (MessageBox(this, question, QStringLiteral("Split List"), TMessageButtons::YesNo,
                   TMessageIcon::Question, TMessageResult::No) == TMessageResult::Yes) {
      const QStringList kept = RemoveFiles(leftovers);
      const int removed = count - static_cast<int>(kept.size());
      message += removed == 1 ? QStringLiteral("; 1 older part removed")
                              : QStringLiteral("; %1 older parts removed").arg(removed);
      if (!kept.isEmpty()) message += QStringLiteral(", %1 could not be removed").arg(kept.size());
    } else {
      message += QStringLiteral("; %1 left in the folder").arg(older);
    }
  }
  hintPane_->setText(message);
}

void TformMain::actAboutExecute() {
  TformAbout dialog(this);
  dialog.exec();
}

void TformMain::actHelpContentsExecute() {
  // Without a program to open it a plain message names the file (the
  // launcher's own output means nothing to the user; a missing file is still
  // shown by the browser that opens it).
  const QString file = ql::shell::ProgramFile(QStringLiteral("Quillon.html"));
  if (!ql::shell::OpenDocument(file).isEmpty())
    MessageBox(this,
               QStringLiteral("The help cannot be shown: no web browser was found to open it.\n\n"
                              "The help file is %1")
                   .arg(QDir::toNativeSeparators(file)),
               QStringLiteral("Quillon Help"), TMessageButtons::Ok, TMessageIcon::Warning);
}

void TformMain::actImportExecute() {
  // Into the Email List, whichever page is shown; its page shows the result.
  // The files are read on a worker thread, file after file, with the bar and
  // Cancel: a cancel adds nothing, a file that fails ends the import with
  // the files before it added. The status bar says how many were added.
  ql::TAddressList& emails = *document_.EmailList();
  auto run =
      [this, &emails](
          const std::vector<std::string>& paths,
          const ql::TImportOptions& options) -> std::optional<std::vector<ql::TImportReport>> {
    std::vector<ql::TImportReport> reports;
    std::exception_ptr failure;
    TStatusProgress& progress = *cleanProgress_;
    const bool done = RunRecordedWork(emails, QStringLiteral("Import"), false, true, [&] {
      return ql::RecordAdditions(emails, [&] {
        const ql::TProgressShown bar(progress, static_cast<int>(paths.size()));
        for (const std::string& path : paths) {
          try {
            const auto read =
                ql::ImportAddressFiles({path}, options, emails, ql::TFileEnv::Default(), &progress);
            reports.insert(reports.end(), read.begin(), read.end());
          } catch (const ql::ECancelled&) {
            throw;
          } catch (...) {
            failure = std::current_exception();
            break;
          }
        }
      });
    });
    if (!done && !failure) return std::nullopt;
    size_t found = 0;
    for (const ql::TImportReport& report : reports) found += report.addresses;
    hintPane_->setText(found == 1 ? QStringLiteral("1 address imported")
                                  : QStringLiteral("%1 addresses imported")
                                        .arg(QLocale().toString(static_cast<qulonglong>(found))));
    if (failure) std::rethrow_exception(failure);
    return reports;
  };
  if (!ql::ui::ExecImport(this, emails, run).empty()) pages_->setCurrentIndex(0);
}

void TformMain::SetKeepInternational(bool keep) {
  document_.SetKeepInternational(keep);
  if (auto* delegate = qobject_cast<TEmailItemDelegate*>(lstEmails_->itemDelegate()))
    delegate->SetInternational(keep);
  lstEmails_->viewport()->update();
}

void TformMain::actConvertDomainsToAsciiExecute() {
  ConvertDomains(true);
}

void TformMain::actConvertDomainsToUnicodeExecute() {
  ConvertDomains(false);
}

void TformMain::ConvertDomains(bool toAscii) {
  // On a worker thread, as one undo step; the status bar tells what changed
  // and how many domains did not convert (they stay as they were).
  ql::TAddressList& list = *ActiveList();
  int converted = 0;
  int failed = 0;
  const bool done = RunRecordedWork(list, QStringLiteral("Convert Domains"), false, true, [&] {
    ql::TConvertDomainsResult result = ql::ConvertDomainsRecorded(
        list, toAscii ? ql::TDomainForm::Ascii : ql::TDomainForm::Unicode, *cleanProgress_);
    converted = result.converted;
    failed = result.failed;
    return std::move(result.change);
  });
  if (!done) return;
  const QLocale locale;
  QString message =
      QStringLiteral("%1 %2 converted to %3")
          .arg(locale.toString(converted),
               converted == 1 ? QStringLiteral("address") : QStringLiteral("addresses"),
               toAscii ? QStringLiteral("ASCII") : QStringLiteral("Unicode"));
  // Those that did not convert stay as they were.
  if (failed > 0) message += QStringLiteral("; %1 did not convert").arg(locale.toString(failed));
  hintPane_->setText(message);
}

void TformMain::actDomainStatsExecute() {
  ql::ui::ExecDomainStats(this, *document_.EmailList(), *document_.DomainFilterList());
}

}  // namespace ql::ui
