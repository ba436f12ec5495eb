// Undo and redo of every change of the Email List and the Remove List, and
// the list boxes' frozen view while a long command changes their list.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <algorithm>

#include "qlBusyCursor.h"
#include "qlListModels.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"

namespace ql::ui {

void TformMain::createUndoActions() {
  const QString edit = QStringLiteral("Edit");
  actUndo_ =
      createAction("actUndo", edit, QStringLiteral("&Undo"), QStringLiteral("Undo"),
                   QStringLiteral("Takes back the last change of a list"),
                   QKeySequence(Qt::CTRL | Qt::Key_Z), -1, false, &TformMain::actUndoExecute);
  actRedo_ = createAction("actRedo", edit, QStringLiteral("&Redo"), QStringLiteral("Redo"),
                          QStringLiteral("Makes the last change taken back again"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), -1, false,
                          &TformMain::actRedoExecute);
  actRedo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
}

void TformMain::createUndoMenu() {
  // First in the Edit menu, apart from the other items.
  auto* edit = menuBar_->findChild<QMenu*>(QStringLiteral("mnuEdit"));
  if (edit == nullptr) return;
  QAction* first = edit->actions().value(0);
  edit->insertAction(first, actUndo_);
  edit->insertAction(first, actRedo_);
  QAction* separator = edit->insertSeparator(first);
  separator->setObjectName(QStringLiteral("mnuEditSepUndo"));
}

void TformMain::UpdateUndoActions() {
  const ql::TUndoHistory& history = document_.History();
  const ql::TUndoHistory::TStep* undo = history.NextUndo();
  const ql::TUndoHistory::TStep* redo = history.NextRedo();
  const QString undoText =
      undo ? QStringLiteral("Undo ") + QString::fromStdString(undo->name) : QStringLiteral("Undo");
  const QString redoText =
      redo ? QStringLiteral("Redo ") + QString::fromStdString(redo->name) : QStringLiteral("Redo");
  actUndo_->setText(QLatin1Char('&') + undoText);
  actUndo_->setToolTip(undoText);
  actUndo_->setEnabled(undo != nullptr);
  actRedo_->setText(QLatin1Char('&') + redoText);
  actRedo_->setToolTip(redoText);
  actRedo_->setEnabled(redo != nullptr);
}

void TformMain::PushUndo(const QString& command, TChanges changes) {
  document_.Record(command.toStdString(), pages_->currentIndex(), std::move(changes));
  UpdateActions();
}

void TformMain::actUndoExecute() {
  const ql::TUndoHistory& history = document_.History();
  if (!history.CanUndo()) return;
  // The page the command ran on shows the lines coming back.
  pages_->setCurrentIndex(history.NextUndo()->page);
  const TBusyCursor wait;
  const ql::TUndoHistory::TStep& step = document_.Undo();
  // The lines brought back to the list shown are selected (the first of them
  // only, when they lie in very many places).
  for (const auto& [list, change] : step.changes) {
    if (list != ActiveList()) continue;
    constexpr size_t kMostRanges = 10000;
    std::vector<std::pair<int, int>> ranges = change.RemovedRanges(kMostRanges + 1);
    if (ranges.size() > kMostRanges) ranges.resize(1);
    SelectLines(*ActiveListBox(), ranges);
  }
  UpdateActions();
}

void TformMain::actRedoExecute() {
  const ql::TUndoHistory& history = document_.History();
  if (!history.CanRedo()) return;
  pages_->setCurrentIndex(history.NextRedo()->page);
  const TBusyCursor wait;
  document_.Redo();
  UpdateActions();
}

void TformMain::FreezeListBox(TVirtualListBox* box, const ql::TAddressList& list,
                              ql::TAddressList& shown) {
  // No input reaches the box while the command works, so the rows in view
  // are all it can show.
  const int count = list.Count();
  const int first = std::clamp(box->TopRow(), 0, count);
  const int rows = box->viewport()->height() / std::max(1, box->ItemHeight()) + 2;
  const int last = std::min(count, first + rows);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(last - first));
  for (int i = first; i < last; ++i) lines.emplace_back(list.Get(i));
  shown.AddLines(lines);
  auto* model = static_cast<TAddressListModel*>(box->model());
  model->ReadFrom(&shown, first);
}

void TformMain::ThawListBox(TVirtualListBox* box, const ql::TAddressList& list) {
  static_cast<TAddressListModel*>(box->model())->ReadFrom(&list, 0);
}

TVirtualListBox* TformMain::ListBoxOf(const ql::TAddressList& list) const {
  return &list == document_.EmailList() ? lstEmails_ : lstRemoves_;
}

void TformMain::RefreshList(const ql::TAddressList& list) {
  if (&list == document_.EmailList()) {
    EmailListRefresh();
  } else {
    RemoveListRefresh();
  }
}

void TformMain::WatchList(ql::TAddressList& list, bool working, bool countsFollow) {
  const bool emails = &list == document_.EmailList();
  if (working) {
    if (!countsFollow) {
      list.SetOnChange([] {});
      return;
    }
    // Called on the worker thread: the pane follows the count from the GUI
    // thread (see RunWork).
    list.SetOnChange(emails ? ql::TAddressList::ChangeHandler(
                                  [this, &list] { document_.ReportCount(list.Count()); })
                            : ql::TAddressList::ChangeHandler([] {}));
  } else if (emails) {
    list.SetOnChange([this] { EmailListRefresh(); });
  } else {
    list.SetOnChange([this] { RemoveListRefresh(); });
  }
}

}  // namespace ql::ui
