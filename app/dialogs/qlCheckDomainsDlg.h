// qlCheckDomainsDlg: the results of Cleaning > Check Domains....
//
// Contract: TformCheckDomains shows, modally, what the DNS check said of each
// distinct domain of the Email List: the resolver asked, the four results
// with their counts, and a table of domain, result, detail and number of
// addresses, in the order of first appearance, sortable by any column and
// narrowed to one result by the Show box.
//
// "Move to Remove List" and "Delete" hand the selected domains to the
// window's handler (one undo step each, made by the window), which says how
// many addresses it moved or deleted; those domains then leave the table.
// "Save as CSV..." writes the rows shown, in the table's order, with the
// header "Domain,Result,Detail,Addresses" (fields quoted as RFC 4180 asks),
// through the file dialog seam; the file is replaced only once it is
// completely written.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qlDomainCheck.h"
#include "qlSizedDialog.h"

class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QTableView;

namespace ql::ui {

struct TCheckedDomain {
  std::string domain;  // as the list writes it, folded to lower case
  ql::TDomainResult result;
  uint64_t addresses = 0;
};

// The table's rows: every domain checked, the result filter and the sort
// order applied.
class TCheckDomainsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kDomain = 0, kResult = 1, kDetail = 2, kAddresses = 3 };

  explicit TCheckDomainsModel(std::vector<TCheckedDomain> rows, QObject* parent = nullptr);
  // Shows only the rows with that verdict; nullptr shows every row.
  void SetFilter(const ql::TDomainVerdict* verdict);
  // Takes the domains out of the table.
  void RemoveDomains(const std::vector<std::string>& domains);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  const TCheckedDomain& Row(int row) const { return rows_[shown_[row]]; }
  // How many domains have the verdict (the filter not applied).
  int Count(ql::TDomainVerdict verdict) const;

 private:
  void Apply();

  std::vector<TCheckedDomain> rows_;  // in order of first appearance
  std::vector<int> shown_;
  bool filtered_ = false;
  ql::TDomainVerdict filter_ = ql::TDomainVerdict::Mail;
  int sortColumn_ = -1;  // -1: order of first appearance
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

class TformCheckDomains final : public TSizedDialog {
  Q_OBJECT

 public:
  // Gets the selected domains and whether they go to the Remove List (else
  // they are deleted); returns the number of addresses moved or deleted.
  using TDomainsAction =
      std::function<uint64_t(const std::vector<std::string>& domains, bool toRemoveList)>;

  // resolver names the servers asked ("127.0.0.1:53 (system configuration)").
  TformCheckDomains(QWidget* owner, std::vector<TCheckedDomain> rows, const QString& resolver,
                    TDomainsAction action);
  ~TformCheckDomains() override;

  TCheckDomainsModel& Model() const { return *model_; }
  QFileDialog& SaveDialog() const { return *saveDialog_; }
  // Writes the rows shown as CSV; throws EFileCreateError or EStreamWriteError.
  void SaveCsv(const std::string& path) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<std::string> SelectedDomains() const;
  void RefreshCounts();
  void RefreshButtons();
  void cmbShowChange(int index);
  void ApplyToSelected(bool toRemoveList);
  void btnSaveClick();

  TDomainsAction action_;
  TCheckDomainsModel* model_ = nullptr;
  QLabel* lblResolver_ = nullptr;
  QLabel* lblCounts_ = nullptr;
  QComboBox* cmbShow_ = nullptr;
  QTableView* tblDomains_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QPushButton* btnMoveToRemoveList_ = nullptr;
  QPushButton* btnDelete_ = nullptr;
  QPushButton* btnSave_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
};

// The DNS server Check Domains asks instead of the system's configuration
// ("HOST[:PORT]"; empty: the system's), for tests.
void SetDomainCheckServerForTesting(const std::string& server);
const std::string& DomainCheckServer();

}  // namespace ql::ui
