// qlDomainStatsDlg: the Domain Statistics dialog (Cleaning > Domain
// Statistics...).
//
// Contract: ExecDomainStats counts the domains of the Email List (as
// ql::CountDomains does: ASCII letter case ignored, lines without '@' counted
// apart) and shows them modally: a table of domain, count and share (of all
// lines), largest count first and sortable by any column, narrowed while the
// filter field holds text (a domain shows when it contains that text, letter
// case ignored), and a bar chart of the 20 largest domains. The list is only
// read.
//
// "Add to Domain Names to Remove" appends the selected domains to the domain
// filter list (the list Advanced Cleaning edits and Clean List uses), in the
// table's order. The domain filter respects letter case, so a domain counted
// under several spellings ("b.example", "B.EXAMPLE") is added in every
// spelling the Email List holds, the one shown first; spellings the filter
// list already holds and the empty domain are left out. The line under the
// table says how many were added.
// "Copy" puts the selected rows (every row shown when none is selected) on
// the clipboard as tab-separated lines of domain, count and share; "Save as
// CSV..." writes the rows shown, in the table's order, with the header
// "Domain,Count,Share" (fields quoted as RFC 4180 asks), through the file
// dialog seam; the file is replaced only once it is completely written.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <vector>

#include "qlDomainStats.h"
#include "qlSizedDialog.h"

class QChartView;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ql {
class TAddressList;
}

namespace ql::ui {

// The table's rows: every domain, the filter and the sort order applied.
class TDomainStatsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kDomain = 0, kCount = 1, kShare = 2 };

  explicit TDomainStatsModel(QObject* parent = nullptr);
  void SetStats(const ql::TDomainStats& stats);
  void SetFilter(const QString& text);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Row r as shown.
  QString Domain(int row) const;
  std::string DomainBytes(int row) const;
  uint64_t Count(int row) const;
  QString Share(int row) const;  // "12.34"
  uint64_t Lines() const { return lines_; }
  int TotalDomains() const { return static_cast<int>(rows_.size()); }

 private:
  void ApplySort();

  struct TRow {
    std::string bytes;
    QString domain;
    uint64_t count;
  };
  std::vector<TRow> rows_;  // largest count first
  std::vector<int> shown_;  // indices into rows_
  QString filter_;
  uint64_t lines_ = 0;
  int sortColumn_ = kCount;
  Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
};

class TformDomainStats final : public TSizedDialog {
  Q_OBJECT

 public:
  // domainFilter is the list "Add to Domain Names to Remove" appends to;
  // emails, when given, the list counted (read for the spellings of a domain).
  TformDomainStats(QWidget* owner, const ql::TDomainStats& stats, ql::TAddressList& domainFilter,
                   const ql::TAddressList* emails = nullptr);
  ~TformDomainStats() override;

  TDomainStatsModel& Model() const { return *model_; }
  QFileDialog& SaveDialog() const { return *saveDialog_; }
  // The categories of the chart, top to bottom.
  QStringList ChartDomains() const;

  // Text of the selected rows (every row shown when none is) for the clipboard.
  QString SelectedText() const;
  // Writes the rows shown as CSV; throws EFileCreateError or EStreamWriteError.
  void SaveCsv(const QString& path) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildChart(const ql::TDomainStats& stats);
  std::vector<int> SelectedRows() const;
  std::vector<std::string> SpellingsToAdd(int& alreadyHeld) const;
  void RefreshButtons();

  void edtFilterChange(const QString& text);
  void btnAddToFilterClick();
  void btnCopyClick();
  void btnSaveClick();

  ql::TAddressList& domainFilter_;
  const ql::TAddressList* emails_ = nullptr;
  TDomainStatsModel* model_ = nullptr;
  QLabel* lblSummary_ = nullptr;
  QLineEdit* edtFilter_ = nullptr;
  QTableView* tblDomains_ = nullptr;
  QChartView* chart_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QPushButton* btnAddToFilter_ = nullptr;
  QPushButton* btnCopy_ = nullptr;
  QPushButton* btnSave_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
  QStringList chartDomains_;
};

// Cleaning > Domain Statistics...: counts emails and shows the dialog.
void ExecDomainStats(QWidget* owner, const ql::TAddressList& emails,
                     ql::TAddressList& domainFilter);

}  // namespace ql::ui
