/*
 * Shows the results of a domain check in a filterable, sortable table and acts on the selected
 * domains. TCheckDomainsModel keeps all rows in rows_ and the visible row indexes in shown_. Apply
 * rebuilds shown_ from the verdict filter and sort column, and every change to filter, sort or
 * rows goes through it inside a model reset. The dialog's Show combo picks the filter, and
 * RefreshCounts rebuilds its counts after rows are removed. The action callback moves or deletes
 * the addresses of selected domains, and Save writes the shown rows as CSV through an atomic file
 * writer.
 */
#include "qlCheckDomainsDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "qlAtomicFile.h"
#include "qlBusyCursor.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlErrorHandler.h"
#include "qlModalResult.h"

namespace ql::ui {
namespace {

// Order of the per-verdict entries in the Show box: combo index k shows kVerdicts[k - 1].
constexpr ql::TDomainVerdict kVerdicts[] = {ql::TDomainVerdict::Mail, ql::TDomainVerdict::NoMail,
                                            ql::TDomainVerdict::NoDomain,
                                            ql::TDomainVerdict::Unknown};

// Set only by SetDomainCheckServerForTesting and read back by DomainCheckServer.
std::string gServerForTesting;

QString FromBytes(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Quotes a field only when it holds a comma, quote or line break, doubling inner quotes: a"b
// becomes "a""b".
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

void SetDomainCheckServerForTesting(const std::string& server) {
  gServerForTesting = server;
}
const std::string& DomainCheckServer() {
  return gServerForTesting;
}

// ---- TCheckDomainsModel

TCheckDomainsModel::TCheckDomainsModel(std::vector<TCheckedDomain> rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)) {
  // Builds shown_ at once, so the model has rows before any filter or sort is set.
  Apply();
}

void TCheckDomainsModel::SetFilter(const ql::TDomainVerdict* verdict) {
  beginResetModel();
  // A null verdict clears the filter; filter_ keeps its old value but is ignored.
  filtered_ = verdict != nullptr;
  if (verdict != nullptr) filter_ = *verdict;
  Apply();
  endResetModel();
}

void TCheckDomainsModel::RemoveDomains(const std::vector<std::string>& domains) {
  // A set of the domains, so each row is tested in constant time; domains not in the model are
  // ignored.
  const std::unordered_set<std::string> gone(domains.begin(), domains.end());
  beginResetModel();
  std::erase_if(rows_, [&](const TCheckedDomain& row) { return gone.count(row.domain) > 0; });
  Apply();
  endResetModel();
}

void TCheckDomainsModel::Apply() {
  shown_.clear();
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (!filtered_ || rows_[i].result.verdict == filter_) shown_.push_back(i);
  // A negative sort column keeps rows in the order of rows_.
  if (sortColumn_ < 0) return;
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  const auto less = [&](int a, int b) {
    const TCheckedDomain& x = rows_[a];
    const TCheckedDomain& y = rows_[b];
    switch (sortColumn_) {
      case kResult:
        return x.result.verdict < y.result.verdict;
      case kDetail:
        return x.result.detail < y.result.detail;
      case kAddresses:
        return x.addresses < y.addresses;
      default:
        return x.domain < y.domain;
    }
  };
  // The sort is stable, and descending swaps the arguments rather than reversing, so equal rows
  // stay in the order of rows_ either way.
  std::stable_sort(shown_.begin(), shown_.end(),
                   [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
}

void TCheckDomainsModel::sort(int column, Qt::SortOrder order) {
  beginResetModel();
  sortColumn_ = column;
  sortOrder_ = order;
  Apply();
  endResetModel();
}

int TCheckDomainsModel::Count(ql::TDomainVerdict verdict) const {
  // Counts over all rows, not only the shown ones, so the Show box totals ignore the filter.
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [&](const TCheckedDomain& r) {
    return r.result.verdict == verdict;
  }));
}

int TCheckDomainsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TCheckDomainsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant TCheckDomainsModel::data(const QModelIndex& index, int role) const {
  // index.row() is a position in the filtered, sorted view.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TCheckedDomain& row = Row(index.row());
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kDomain:
        return FromBytes(row.domain);
      case kResult:
        return QString::fromLatin1(ql::VerdictName(row.result.verdict));
      case kDetail:
        return FromBytes(row.result.detail);
      case kAddresses:
        return QString::number(row.addresses);
      default:
        return {};
    }
  }
  // Only the Addresses column is right-aligned; other roles give an empty QVariant.
  if (role == Qt::TextAlignmentRole && index.column() == kAddresses)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TCheckDomainsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // No vertical header text is given: that header is hidden.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kDomain:
      return QStringLiteral("Domain");
    case kResult:
      return QStringLiteral("Result");
    case kDetail:
      return QStringLiteral("Detail");
    case kAddresses:
      return QStringLiteral("Addresses");
    default:
      return {};
  }
}

// ---- TformCheckDomains

TformCheckDomains::TformCheckDomains(QWidget* owner, std::vector<TCheckedDomain> rows,
                                     const QString& resolver, TDomainsAction action)
    : TSizedDialog(owner), action_(std::move(action)) {
  setObjectName(QStringLiteral("formCheckDomains"));
  setWindowTitle(QStringLiteral("Check Domains"));
  UseDialogFont(this);
  UseSizeableBorder(this, QSize(720, 480), true);
  setMinimumSize(480, 320);

  lblResolver_ = new QLabel(QStringLiteral("Asked: %1").arg(resolver), this);
  lblResolver_->setObjectName(QStringLiteral("lblResolver"));
  // The resolver's name can be selected and copied with the mouse.
  lblResolver_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblCounts_ = new QLabel(this);
  lblCounts_->setObjectName(QStringLiteral("lblCounts"));

  auto* lblShow = new QLabel(QStringLiteral("S&how:"), this);
  cmbShow_ = new QComboBox(this);
  cmbShow_->setObjectName(QStringLiteral("cmbShow"));
  lblShow->setBuddy(cmbShow_);

  model_ = new TCheckDomainsModel(std::move(rows), this);
  tblDomains_ = new QTableView(this);
  tblDomains_->setObjectName(QStringLiteral("tblDomains"));
  tblDomains_->setAccessibleName(QStringLiteral("Domains"));
  tblDomains_->setModel(model_);
  tblDomains_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblDomains_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tblDomains_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblDomains_->setWordWrap(false);
  // Tab leaves the table instead of moving between cells.
  tblDomains_->setTabKeyNavigation(false);
  tblDomains_->verticalHeader()->hide();
  tblDomains_->verticalHeader()->setDefaultSectionSize(18);
  tblDomains_->setColumnWidth(TCheckDomainsModel::kDomain, 220);
  tblDomains_->setColumnWidth(TCheckDomainsModel::kResult, 80);
  // The Detail column takes the width left over.
  tblDomains_->horizontalHeader()->setSectionResizeMode(TCheckDomainsModel::kDetail,
                                                        QHeaderView::Stretch);
  tblDomains_->setColumnWidth(TCheckDomainsModel::kAddresses, 80);
  tblDomains_->setSortingEnabled(true);
  // Shown in the order of first appearance until a header is clicked.
  tblDomains_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Enabling sorting above sorted by the header's indicator; with the indicator cleared, sort(-1)
  // puts Apply back to input order.
  model_->sort(-1);

  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName(QStringLiteral("lblStatus"));

  btnMoveToRemoveList_ = MakeButton(this, QStringLiteral("btnMoveToRemoveList"),
                                    QStringLiteral("&Move to Remove List"), 0, 0, 140);
  btnMoveToRemoveList_->setToolTip(
      QStringLiteral("Moves the addresses of the selected domains to the Remove List"));
  btnDelete_ = MakeButton(this, QStringLiteral("btnDelete"), QStringLiteral("&Delete"), 0, 0);
  btnDelete_->setToolTip(QStringLiteral("Deletes the addresses of the selected domains"));
  btnSave_ =
      MakeButton(this, QStringLiteral("btnSave"), QStringLiteral("&Save as CSV..."), 0, 0, 100);
  btnClose_ = MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("&Close"), 0, 0, 75,
                         TGlyph::Close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnMoveToRemoveList_);
  buttons->addWidget(btnDelete_);
  buttons->addWidget(btnSave_);
  // The stretch pushes Close to the right edge.
  buttons->addStretch(1);
  buttons->addWidget(btnClose_);

  auto* showRow = new QHBoxLayout;
  showRow->addWidget(lblCounts_, 1);
  showRow->addWidget(lblShow);
  showRow->addWidget(cmbShow_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(lblResolver_);
  layout->addLayout(showRow);
  layout->addWidget(tblDomains_, 1);
  layout->addWidget(lblStatus_);
  layout->addLayout(buttons);

  saveDialog_ = MakeSaveCsvDialog(this, QStringLiteral("domains-checked.csv"));

  // Filled before currentIndexChanged is connected, so building the list does not reach
  // cmbShowChange.
  RefreshCounts();
  connect(cmbShow_, &QComboBox::currentIndexChanged, this, &TformCheckDomains::cmbShowChange);
  connect(tblDomains_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TformCheckDomains::RefreshButtons);
  // A model reset drops the selection without a selectionChanged signal, so the buttons are
  // refreshed on reset too.
  connect(model_, &QAbstractItemModel::modelReset, this, &TformCheckDomains::RefreshButtons);
  connect(btnMoveToRemoveList_, &QPushButton::clicked, this, [this] { ApplyToSelected(true); });
  connect(btnDelete_, &QPushButton::clicked, this, [this] { ApplyToSelected(false); });
  connect(btnSave_, &QPushButton::clicked, this, &TformCheckDomains::btnSaveClick);
  // Close ends with mrCancel; this dialog has no OK.
  connect(btnClose_, &QPushButton::clicked, this, [this] { done(mrCancel); });

  setTabOrder(cmbShow_, tblDomains_);
  setTabOrder(tblDomains_, btnMoveToRemoveList_);
  setTabOrder(btnMoveToRemoveList_, btnDelete_);
  setTabOrder(btnDelete_, btnSave_);
  setTabOrder(btnSave_, btnClose_);
  tblDomains_->setFocus();
  RefreshButtons();
  RememberSize("formCheckDomains.Properties");
}

TformCheckDomains::~TformCheckDomains() = default;

void TformCheckDomains::RefreshCounts() {
  // The Show box: every result, then each with its count.
  const QSignalBlocker block(cmbShow_);
  // currentIndex is -1 while the combo is empty; the old index is put back after refilling, so the
  // filter stays on the same entry.
  const int current = std::max(0, cmbShow_->currentIndex());
  cmbShow_->clear();
  // The total is the sum of the four verdict counts.
  cmbShow_->addItem(QStringLiteral("All results (%1)")
                        .arg(model_->Count(kVerdicts[0]) + model_->Count(kVerdicts[1]) +
                             model_->Count(kVerdicts[2]) + model_->Count(kVerdicts[3])));
  QStringList parts;
  for (ql::TDomainVerdict verdict : kVerdicts) {
    const QString text = QStringLiteral("%1: %2")
                             .arg(QString::fromLatin1(ql::VerdictName(verdict)))
                             .arg(QLocale().toString(model_->Count(verdict)));
    cmbShow_->addItem(text);
    parts << text;
  }
  cmbShow_->setCurrentIndex(current);
  lblCounts_->setText(parts.join(QStringLiteral(", ")));
}

void TformCheckDomains::cmbShowChange(int index) {
  // Index 0 is All results; index 2, for example, filters on kVerdicts[1], NoMail.
  if (index <= 0) {
    model_->SetFilter(nullptr);
  } else {
    model_->SetFilter(&kVerdicts[index - 1]);
  }
}

void TformCheckDomains::RefreshButtons() {
  const bool selected = tblDomains_->selectionModel()->hasSelection();
  // Without an action callback Move and Delete stay disabled.
  btnMoveToRemoveList_->setEnabled(selected && action_ != nullptr);
  btnDelete_->setEnabled(selected && action_ != nullptr);
  // Save needs at least one shown row, since only shown rows are written.
  btnSave_->setEnabled(model_->rowCount() > 0);
}

std::vector<std::string> TformCheckDomains::SelectedDomains() const {
  std::vector<int> rows;
  for (const QModelIndex& index : tblDomains_->selectionModel()->selectedRows())
    rows.push_back(index.row());
  // selectedRows comes in selection order; sorting the row numbers gives the domains in the order
  // shown.
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> domains;
  for (int r : rows) domains.push_back(model_->Row(r).domain);
  return domains;
}

void TformCheckDomains::ApplyToSelected(bool toRemoveList) {
  const std::vector<std::string> domains = SelectedDomains();
  if (domains.empty() || !action_) return;
  // The model and counts change only after action_ returns, so an exception from it leaves the
  // table as it was.
  RunGuarded(this, [&] {
    // action_ returns the number of addresses it moved or deleted, shown in the status line.
    const uint64_t addresses = action_(domains, toRemoveList);
    model_->RemoveDomains(domains);
    RefreshCounts();
    const QString count = QLocale().toString(static_cast<qulonglong>(addresses));
    lblStatus_->setText(
        (toRemoveList ? QStringLiteral("%1 addresses of %2 domains moved to the Remove List.")
                      : QStringLiteral("%1 addresses of %2 domains deleted."))
            .arg(count)
            .arg(domains.size()));
  });
}

// Writes only the rows now shown, in their shown order, then commits.
void TformCheckDomains::SaveCsv(const std::string& path) const {
  ql::TAtomicFileWriter file(path);
  // CRLF line ends throughout, header row first.
  std::string chunk = "Domain,Result,Detail,Addresses\r\n";
  for (int r = 0; r < model_->rowCount(); ++r) {
    const TCheckedDomain& row = model_->Row(r);
    chunk += CsvField(row.domain) + ',' + ql::VerdictName(row.result.verdict) + ',' +
             CsvField(row.result.detail) + ',' + std::to_string(row.addresses) + "\r\n";
    // Flushed in chunks of at least 1 MiB, so a long list is never built as one string.
    if (chunk.size() >= (size_t{1} << 20)) {
      file.Write(chunk);
      chunk.clear();
    }
  }
  file.Write(chunk);
  file.Commit();
}

void TformCheckDomains::btnSaveClick() {
  RunGuarded(this, [this] {
    QStringList files;
    int filterIndex = 1;
    // A cancelled dialog or no chosen file returns without saving.
    if (!ExecFileDialog(*saveDialog_, files, filterIndex) || files.isEmpty()) return;
    const ql::ui::TBusyCursor busy;
    // encodeName converts the path to the local 8-bit file name encoding for the std::string API.
    SaveCsv(QFile::encodeName(files.constFirst()).toStdString());
    lblStatus_->setText(QStringLiteral("%1 domains saved to %2.")
                            .arg(model_->rowCount())
                            .arg(QDir::toNativeSeparators(files.constFirst())));
  });
}

void TformCheckDomains::keyPressEvent(QKeyEvent* event) {
  // Keys the helper reports as handled skip QDialog's own handling.
  if (!PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

}  // namespace ql::ui
