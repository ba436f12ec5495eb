// qlCheckListDlg: the Check List dialog (Cleaning > Check List...).
//
// Contract: shows the result of the checks run on the Email List (the
// engine's TCheckResult, kept as it is: the table is a model over its hits,
// never a widget or an item per row): the number of lines checked and
// flagged, one filter box per category with its count (every category the
// engine has, named as the engine names it), and a table of the flagged lines
// (address, category, detail; a line flagged by several checks has a row for
// each), in list order until a column header sorts it. Rows can be selected
// in any number.
//
// Actions on the selected rows, each through the caller's TCheckListActions:
//  - Move to Remove List and Delete: the lines of the selected rows (each
//    once) leave the Email List as one undo step;
//  - Apply Suggestions: the lines of the selected typo rows are replaced by
//    their suggested address, in place, as one undo step;
//  - Allow Domain: the listed domains of the selected disposable rows join
//    the allowlist (a setting, not an undo step);
//  - Save as CSV...: the selected rows (every row shown when none is) with
//    the header "Address,Category,Detail", fields quoted as RFC 4180 asks,
//    through the file dialog seam and the atomic writer.
// After each action the table follows the list: rows of lines that left go,
// the rows after them point at the lines' new places; replaced lines lose
// their typo and disposable rows (the role of a line does not change with its
// domain); Allow Domain drops the disposable rows the allowlist now covers.
// The list must change only through these actions while the dialog is open.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qlCheckList.h"
#include "qlSizedDialog.h"

class QCheckBox;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTableView;

namespace ql {
class TAddressList;
}

namespace ql::ui {

// The table's rows: the hits of the categories shown, in list order or
// sorted by a column (ties in list order).
class TCheckListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kAddress = 0, kCategory = 1, kDetail = 2 };

  TCheckListModel(const ql::TAddressList& list, ql::TCheckResult result, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Whether the rows of a category are shown (all are at first).
  void SetCategoryShown(int category, bool shown);
  bool CategoryShown(int category) const { return shown_[static_cast<size_t>(category)]; }
  // The hits of a category left in the result.
  uint64_t Count(int category) const { return result_.counts[category]; }
  // Lines with at least one hit.
  uint64_t FlaggedLines() const;
  const ql::TCheckResult& Result() const { return result_; }

  // Row r as shown: its hit, address and detail bytes.
  const ql::TCheckHit& Hit(int row) const { return result_.hits[rows_[static_cast<size_t>(row)]]; }
  std::string_view AddressBytes(int row) const;
  std::string DetailBytes(int row) const;

  // The lines (ascending) left the list: their hits go, the hits of the lines
  // after them follow the lines to their new indices.
  void LinesRemoved(const std::vector<int>& lines);
  // Drops the hits keep() refuses.
  void KeepHits(const std::function<bool(const ql::TCheckHit&)>& keep);

  // Brackets a change of the list: the views read nothing meanwhile.
  void BeginListChange() { beginResetModel(); }
  void EndListChange();

 private:
  void Rebuild();
  void Recount();

  const ql::TAddressList& list_;
  ql::TCheckResult result_;
  std::array<bool, ql::kCheckCategories> shown_;
  std::vector<uint32_t> rows_;  // indices into result_.hits
  int sortColumn_ = -1;         // -1: list order
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

// What the dialog's actions do to the lists (the main window's commands).
struct TCheckListActions {
  // Each leaves the Email List as one undo step; lines ascending.
  std::function<void(const std::vector<int>& lines)> moveToRemoveList;
  std::function<void(const std::vector<int>& lines)> deleteLines;
  // Replaces each line (ascending indices) by its text, in place.
  std::function<void(const std::vector<std::pair<int, std::string>>& lines)> replaceLines;
  // Adds the domains to the allowlist.
  std::function<void(const std::vector<std::string>& domains)> allowDomains;
};

class TformCheckList final : public TSizedDialog {
  Q_OBJECT

 public:
  TformCheckList(QWidget* owner, const ql::TAddressList& emails, ql::TCheckResult result,
                 TCheckListActions actions);
  ~TformCheckList() override;

  TCheckListModel& Model() const { return *model_; }
  QTableView& Table() const { return *tblHits_; }
  QFileDialog& SaveDialog() const { return *saveDialog_; }

  // Writes the selected rows (every row shown when none is) as CSV; throws
  // the atomic writer's errors.
  void SaveCsv(const QString& path) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<int> SelectedRows() const;
  std::vector<int> SelectedLines() const;
  void RefreshCounts();
  void RefreshButtons();
  // Runs change (which changes the list) with the views kept away.
  void ChangeList(const std::function<void()>& change);

  void btnMoveClick();
  void btnDeleteClick();
  void btnApplyClick();
  void btnAllowClick();
  void btnSaveClick();

  const ql::TAddressList& emails_;
  TCheckListActions actions_;
  TCheckListModel* model_ = nullptr;
  QLabel* lblSummary_ = nullptr;
  std::array<QCheckBox*, ql::kCheckCategories> chkCategories_{};
  QTableView* tblHits_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QPushButton* btnMove_ = nullptr;
  QPushButton* btnDelete_ = nullptr;
  QPushButton* btnApply_ = nullptr;
  QPushButton* btnAllow_ = nullptr;
  QPushButton* btnSave_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
};

}  // namespace ql::ui
