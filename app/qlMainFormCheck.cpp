// Cleaning > Check List... and Cleaning > Compare Lists...: the checks and
// the comparison run on a worker thread with the progress bar; their dialogs
// change the lists through the window's recorded commands.
#include <QTabWidget>
#include <numeric>

#include "qlCheckData.h"
#include "qlCheckList.h"
#include "qlCheckListDlg.h"
#include "qlCompareLists.h"
#include "qlCompareListsDlg.h"
#include "qlErrors.h"
#include "qlListFiles.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlStatusProgress.h"
#include "qlTextConv.h"
#include "qlUndo.h"

namespace ql::ui {

void TformMain::actCheckListExecute() {
  ql::TAddressList& emails = *document_.EmailList();
  if (emails.Count() == 0) return;
  pages_->setCurrentIndex(0);  // the page of the list checked
  ql::TCheckOptions options;
  const ql::TAddressList& allow = *document_.AllowList();
  for (int i = 0; i < allow.Count(); ++i) options.allow.emplace_back(allow.Get(i));
  // Read on the worker thread while the window may read it too.
  document_.SettleLists();
  ql::TCheckResult result;
  const bool done = RunWork(true, [&] {
    if (!checkData_) {
      const std::string folder = ql::DataFolder();
      if (folder.empty()) throw ql::EEngineError("Cannot find the data folder of the checks");
      checkData_ = ql::TCheckData::Load(folder);
    }
    result = ql::CheckList(emails, *checkData_, options, *cleanProgress_);
  });
  if (!done) return;
  TCheckListActions actions;
  actions.moveToRemoveList = [this](const std::vector<int>& lines) {
    MoveLinesToRemoveList(lines);
  };
  actions.deleteLines = [this, &emails](const std::vector<int>& lines) {
    DeleteLines(emails, lines);
  };
  actions.replaceLines = [this](const std::vector<std::pair<int, std::string>>& lines) {
    ReplaceLines(lines, QStringLiteral("Apply Suggestions"));
  };
  actions.allowDomains = [this](const std::vector<std::string>& domains) {
    ql::TAddressList& allowed = *document_.AllowList();
    ql::TUpdateGuard bracket(allowed);
    for (const std::string& domain : domains) allowed.Add(domain);
  };
  TformCheckList dialog(this, emails, std::move(result), std::move(actions));
  dialog.exec();
  UpdateActions();
}

void TformMain::actCompareListsExecute() {
  ql::TAddressList& emails = *document_.EmailList();
  const ql::TAddressList& removes = *document_.RemoveList();
  // The file compared with, read by Compare and kept for the change.
  std::unique_ptr<ql::TAddressList> fileList;
  TCompareSource compared;
  TCompareListsActions actions;
  actions.chooseFile = [this] { return ChooseListFile(); };
  actions.compare = [&](const TCompareSource& source) -> std::optional<ql::TCompareCounts> {
    document_.SettleLists();
    fileList.reset();
    auto read = std::make_unique<ql::TAddressList>();
    read->SetCaseSensitive(false);
    ql::TCompareCounts counts;
    TStatusProgress& progress = *cleanProgress_;
    const bool done = RunWork(true, [&] {
      if (source.fromFile) {
        const ql::TProgressShown bar(progress, 1);
        ql::OpenListFiles({PathBytes(source.file)}, source.quoted, *read, &progress);
      }
      counts =
          ql::CompareLists(emails, source.fromFile ? *read : removes, ql::TCompareSet::Both).counts;
    });
    if (!done) return std::nullopt;
    if (source.fromFile) fileList = std::move(read);
    compared = source;
    return counts;
  };
  TformCompareLists dialog(this, std::move(actions));
  if (dialog.exec() != mrOk || !dialog.Counts()) return;
  const ql::TAddressList& other = compared.fromFile && fileList ? *fileList : removes;
  const ql::TCompareSet chosen = dialog.Chosen();
  pages_->setCurrentIndex(0);  // the page of the list that changes
  // The chosen set is built apart from both lists, then takes the Email
  // List's place as one change.
  RunRecordedWork(emails, QStringLiteral("Compare Lists"), false, false, [&] {
    ql::TAddressList built;
    built.SetCaseSensitive(false);
    ql::AddCompareSet(emails, other, chosen, ql::CompareLists(emails, other, chosen), built);
    ql::TListChangeRecorder recorder(emails);
    try {
      std::vector<int> all(static_cast<size_t>(emails.Count()));
      std::iota(all.begin(), all.end(), 0);
      ql::TUpdateGuard bracket(emails);
      recorder.Remove(all);
      emails.AddList(built);
    } catch (...) {
      recorder.Finish().Undo(emails);
      throw;
    }
    return recorder.Finish();
  });
}

}  // namespace ql::ui
