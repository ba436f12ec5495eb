/*
 * Shows the domain counts of the Email List as a filterable, sortable table beside a bar chart of
 * the largest domains. The selected domains can be copied, saved, or added to the domain filter.
 * ExecDomainStats counts the domains once and the dialog hands the result to TDomainStatsModel.
 * The model keeps every domain in rows_ and the visible, ordered subset as indices in shown_, so
 * filtering and sorting only rebuild shown_. The chart is built once from the unfiltered counts
 * and does not follow the filter. Copy, Save and Add read rows through the model's shown-row
 * accessors, and only Add changes a list: the domain filter passed by reference.
 */
#include "qlDomainStatsDlg.h"
#include "qlBusyCursor.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "qlAddressList.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlErrorHandler.h"
#include "qlErrors.h"
#include "qlModalResult.h"

namespace ql::ui {
namespace {

// The number of domains drawn as bars at most; the table still lists all of them.
constexpr int kChartDomains = 20;

QString FromBytes(std::string_view text) {
  // Domain bytes are read as UTF-8 only for display; the bytes themselves are kept for comparing,
  // saving and adding.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// ASCII letters folded to lower case, as the lists compare domains.
std::string FoldAscii(std::string_view text) {
  // For example "Mail.Example.COM" becomes "mail.example.com"; bytes outside A to Z, including
  // those of UTF-8 characters, stay as they are.
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// A CSV field, quoted when it holds a delimiter, a quote or a line break.
QByteArray CsvField(const QByteArray& value) {
  // Plain fields go out unchanged; a"b is written as "a""b" and a,b as "a,b".
  if (!value.contains(',') && !value.contains('"') && !value.contains('\n') &&
      !value.contains('\r'))
    return value;
  QByteArray quoted = value;
  quoted.replace("\"", "\"\"");
  return '"' + quoted + '"';
}

}  // namespace

// ---- TDomainStatsModel

TDomainStatsModel::TDomainStatsModel(QObject* parent) : QAbstractTableModel(parent) {}

void TDomainStatsModel::SetStats(const ql::TDomainStats& stats) {
  // The reset tells the views to drop their indices, since rows_ and shown_ are both replaced.
  beginResetModel();
  rows_.clear();
  rows_.reserve(stats.domains.size());
  for (const ql::TDomainCount& d : stats.domains)
    rows_.push_back({d.domain, FromBytes(d.domain), d.count});
  // The total line count is kept as the denominator of every share.
  lines_ = stats.lines;
  shown_.clear();
  shown_.reserve(rows_.size());
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) shown_.push_back(i);
  // Reapplies the current sort, so new stats keep the order chosen in the header.
  ApplySort();
  endResetModel();
}

void TDomainStatsModel::SetFilter(const QString& text) {
  beginResetModel();
  // The text is trimmed and matched case-insensitively anywhere in the display name, so " ex "
  // shows both example.com and Index.org; an empty filter shows every row.
  filter_ = text.trimmed();
  shown_.clear();
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    if (filter_.isEmpty() || rows_[i].domain.contains(filter_, Qt::CaseInsensitive))
      shown_.push_back(i);
  }
  ApplySort();
  endResetModel();
}

void TDomainStatsModel::ApplySort() {
  // rows_ are largest count first, equal counts by domain: the indices are
  // that order, so the count order needs no sorting.
  std::sort(shown_.begin(), shown_.end());
  // shown_ is back in index order, which is rows_ order, so the descending count order needs
  // nothing more. The other two orders use stable sorts, so ties keep that order.
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  if (sortColumn_ == kDomain) {
    // Folded keys are computed once per shown row instead of in every comparison; they are indexed
    // by row so the comparator can look them up, and the order ignores ASCII case.
    std::vector<std::string> keys(rows_.size());
    for (int i : shown_) keys[i] = FoldAscii(rows_[i].bytes);
    std::stable_sort(shown_.begin(), shown_.end(), [&](int a, int b) {
      return descending ? keys[b] < keys[a] : keys[a] < keys[b];
    });
  } else if (!descending) {
    // Smallest count first; equal counts keep their domain order.
    std::stable_sort(shown_.begin(), shown_.end(),
                     [this](int a, int b) { return rows_[a].count < rows_[b].count; });
  }
}

void TDomainStatsModel::sort(int column, Qt::SortOrder order) {
  beginResetModel();
  // Any column other than the domain, Share included, sorts by count, since a share is its count
  // over the same total.
  sortColumn_ = column == kDomain ? kDomain : kCount;  // share orders as count
  sortOrder_ = order;
  ApplySort();
  endResetModel();
}

int TDomainStatsModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows or columns.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TDomainStatsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QString TDomainStatsModel::Domain(int row) const {
  return rows_[shown_[row]].domain;
}
std::string TDomainStatsModel::DomainBytes(int row) const {
  return rows_[shown_[row]].bytes;
}
uint64_t TDomainStatsModel::Count(int row) const {
  return rows_[shown_[row]].count;
}
QString TDomainStatsModel::Share(int row) const {
  // The share text comes from ql::FormatShare over the row's count and the total lines.
  return QString::fromStdString(ql::FormatShare(Count(row), lines_));
}

QVariant TDomainStatsModel::data(const QModelIndex& index, int role) const {
  // An index past the shown rows answers an empty value.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kDomain:
        // An empty domain is displayed as "(empty)" so its row is not blank; its bytes stay empty.
        return Domain(index.row()).isEmpty() ? QStringLiteral("(empty)") : Domain(index.row());
      case kCount:
        return QString::number(Count(index.row()));
      case kShare:
        return Share(index.row()) + QStringLiteral(" %");
      default:
        return {};
    }
  }
  // Count and Share are right-aligned so their digits line up, while the domain stays
  // left-aligned.
  if (role == Qt::TextAlignmentRole && index.column() != kDomain)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TDomainStatsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kDomain:
      return QStringLiteral("Domain");
    case kCount:
      return QStringLiteral("Count");
    case kShare:
      return QStringLiteral("Share");
    default:
      return {};
  }
}

// ---- TformDomainStats

TformDomainStats::TformDomainStats(QWidget* owner, const ql::TDomainStats& stats,
                                   ql::TAddressList& domainFilter, const ql::TAddressList* emails)
    : TSizedDialog(owner), domainFilter_(domainFilter), emails_(emails) {
  setObjectName(QStringLiteral("formDomainStats"));
  setWindowTitle(QStringLiteral("Domain Statistics"));
  UseDialogFont(this);
  UseSizeableBorder(this, QSize(820, 520), true);
  setMinimumSize(480, 320);

  const QLocale locale;
  lblSummary_ = new QLabel(this);
  lblSummary_->setObjectName(QStringLiteral("lblSummary"));
  // The summary uses locale digit grouping, for example "12,345 lines, 678 domains" in an English
  // locale.
  QString summary = QStringLiteral("%1 lines, %2 domains")
                        .arg(locale.toString(static_cast<qulonglong>(stats.lines)),
                             locale.toString(static_cast<qulonglong>(stats.domains.size())));
  // Lines without '@' are mentioned only when there are some, with their share of all lines and
  // singular wording for one.
  if (stats.withoutAt > 0)
    summary += (stats.withoutAt == 1 ? QStringLiteral("; %1 line without '@' (%2 %)")
                                     : QStringLiteral("; %1 lines without '@' (%2 %)"))
                   .arg(locale.toString(static_cast<qulonglong>(stats.withoutAt)),
                        QString::fromStdString(ql::FormatShare(stats.withoutAt, stats.lines)));
  lblSummary_->setText(summary + QLatin1Char('.'));

  auto* lblFilter = new QLabel(QStringLiteral("&Filter:"), this);
  edtFilter_ = new QLineEdit(this);
  edtFilter_->setObjectName(QStringLiteral("edtFilter"));
  edtFilter_->setPlaceholderText(QStringLiteral("Part of a domain name"));
  edtFilter_->setClearButtonEnabled(true);
  lblFilter->setBuddy(edtFilter_);

  model_ = new TDomainStatsModel(this);
  model_->SetStats(stats);
  tblDomains_ = new QTableView(this);
  tblDomains_->setObjectName(QStringLiteral("tblDomains"));
  tblDomains_->setAccessibleName(QStringLiteral("Domains"));
  tblDomains_->setModel(model_);
  tblDomains_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblDomains_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tblDomains_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblDomains_->setWordWrap(false);
  // Tab leaves the table (the arrow keys move within it).
  tblDomains_->setTabKeyNavigation(false);
  tblDomains_->verticalHeader()->hide();
  tblDomains_->verticalHeader()->setDefaultSectionSize(18);
  tblDomains_->horizontalHeader()->setSectionResizeMode(TDomainStatsModel::kDomain,
                                                        QHeaderView::Stretch);
  tblDomains_->setColumnWidth(TDomainStatsModel::kCount, 80);
  tblDomains_->setColumnWidth(TDomainStatsModel::kShare, 70);
  // The indicator is set to the model's initial order, largest count first, before sorting is
  // switched on, because enabling sorting sorts by the current indicator.
  tblDomains_->horizontalHeader()->setSortIndicator(TDomainStatsModel::kCount, Qt::DescendingOrder);
  tblDomains_->setSortingEnabled(true);
  // The dialog watches the table's key presses to catch Ctrl+C in eventFilter.
  tblDomains_->installEventFilter(this);

  BuildChart(stats);

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(lblFilter);
  filterRow->addWidget(edtFilter_, 1);
  leftLayout->addLayout(filterRow);
  leftLayout->addWidget(tblDomains_, 1);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(left);
  splitter->addWidget(chart_);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  // Starting widths of the table and the chart; any extra width is shared 2 to 3 by the stretch
  // factors.
  splitter->setSizes({330, 470});

  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName(QStringLiteral("lblStatus"));

  btnAddToFilter_ = MakeButton(this, QStringLiteral("btnAddToFilter"),
                               QStringLiteral("&Add to Domain Names to Remove"), 0, 0, 210);
  btnAddToFilter_->setToolTip(
      QStringLiteral("Adds the selected domains to the domain names Clean List removes"));
  btnCopy_ = MakeButton(this, QStringLiteral("btnCopy"), QStringLiteral("C&opy"), 0, 0);
  btnSave_ =
      MakeButton(this, QStringLiteral("btnSave"), QStringLiteral("&Save as CSV..."), 0, 0, 100);
  btnClose_ = MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("&Close"), 0, 0, 75,
                         TGlyph::Close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAddToFilter_);
  buttons->addWidget(btnCopy_);
  buttons->addWidget(btnSave_);
  buttons->addStretch(1);
  buttons->addWidget(btnClose_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(lblSummary_);
  layout->addWidget(splitter, 1);
  layout->addWidget(lblStatus_);
  layout->addLayout(buttons);

  // The file dialog is created once here and reused by every save.
  saveDialog_ = MakeSaveCsvDialog(this, QStringLiteral("domains.csv"));

  connect(edtFilter_, &QLineEdit::textChanged, this, &TformDomainStats::edtFilterChange);
  connect(tblDomains_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TformDomainStats::RefreshButtons);
  // A model reset drops the selection, so the buttons are refreshed after each filter change and
  // sort too.
  connect(model_, &QAbstractItemModel::modelReset, this, &TformDomainStats::RefreshButtons);
  connect(btnAddToFilter_, &QPushButton::clicked, this, &TformDomainStats::btnAddToFilterClick);
  connect(btnCopy_, &QPushButton::clicked, this, &TformDomainStats::btnCopyClick);
  connect(btnSave_, &QPushButton::clicked, this, &TformDomainStats::btnSaveClick);
  connect(btnClose_, &QPushButton::clicked, this, [this] { done(mrCancel); });

  // Tab runs through the filter, the table, then the buttons left to right; the focus starts in
  // the filter box.
  setTabOrder(edtFilter_, tblDomains_);
  setTabOrder(tblDomains_, btnAddToFilter_);
  setTabOrder(btnAddToFilter_, btnCopy_);
  setTabOrder(btnCopy_, btnSave_);
  setTabOrder(btnSave_, btnClose_);
  edtFilter_->setFocus();
  RefreshButtons();
  RememberSize("formDomainStats.Properties");
}

TformDomainStats::~TformDomainStats() = default;

void TformDomainStats::BuildChart(const ql::TDomainStats& stats) {
  // Horizontal bars, the largest at the top (a bar series draws its first
  // category at the bottom).
  const int shown = std::min<int>(kChartDomains, static_cast<int>(stats.domains.size()));
  // The set gets one value per bar, at most kChartDomains of them, and fewer when the list has
  // fewer domains.
  auto* set = new QBarSet(QStringLiteral("Lines"));
  QStringList categories;
  // Filled from the smallest shown domain upward, so the largest, stats.domains[0], is appended
  // last and drawn at the top.
  for (int i = shown - 1; i >= 0; --i) {
    const ql::TDomainCount& d = stats.domains[static_cast<size_t>(i)];
    *set << static_cast<qreal>(d.count);
    QString name = FromBytes(d.domain);
    if (name.isEmpty()) name = QStringLiteral("(empty)");
    // Long names are shortened in the middle, so the bars keep their room;
    // categories must differ, so a shortened name that repeats another one
    // takes a trailing blank.
    if (name.size() > 32) name = name.left(15) + QChar(0x2026) + name.right(16);
    while (categories.contains(name)) name += QLatin1Char(' ');
    categories << name;
  }
  // chartDomains_ is the category list reversed, largest first, with the same shortened and padded
  // names.
  chartDomains_ = categories;
  std::reverse(chartDomains_.begin(), chartDomains_.end());
  set->setColor(QColor(49, 106, 197));
  auto* series = new QHorizontalBarSeries;
  // The bar width set next scales with the number of bars: 2 bars give 0.75 x max(2, 4) / 10 =
  // 0.3, and ten or more give 0.75.
  series->append(set);
  // Bars of a few domains stay as thin as those of twenty.
  series->setBarWidth(0.75 * std::min(1.0, std::max(shown, 4) / 10.0));

  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart_ = new QChartView(chart, this);
  chart_->setObjectName(QStringLiteral("chartDomains"));
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumWidth(200);
  // With no domains the series is deleted, since the chart never took it, and only the title
  // explains the empty chart.
  if (shown == 0) {
    // An empty state rather than an empty axis.
    delete series;
    chart->setTitle(QStringLiteral("No domains to show: the Email List is empty."));
    chart_->setAccessibleName(QStringLiteral("Chart of the largest domains"));
    chart_->setAccessibleDescription(chart->title());
    return;
  }
  chart->addSeries(series);
  chart->setTitle(shown < kChartDomains
                      ? QStringLiteral("Domains by number of lines")
                      : QStringLiteral("The %1 largest domains").arg(kChartDomains));
  auto* axisY = new QBarCategoryAxis;
  axisY->append(categories);
  axisY->setTruncateLabels(false);
  chart->addAxis(axisY, Qt::AlignLeft);
  series->attachAxis(axisY);
  auto* axisX = new QValueAxis;
  axisX->setLabelFormat(QStringLiteral("%.0f"));
  axisX->setMin(0);
  // The axis runs 5 % past the first and largest count before nice rounding; a top count of 1000
  // asks for 1050.
  axisX->setMax(shown > 0 ? static_cast<qreal>(stats.domains.front().count) * 1.05 : 1.0);
  axisX->applyNiceNumbers();
  chart->addAxis(axisX, Qt::AlignBottom);
  series->attachAxis(axisX);
  QFont font = chart->font();
  font.setPointSize(8);
  axisY->setLabelsFont(font);
  axisX->setLabelsFont(font);

  // The chart's text alternative for screen readers: its table.
  const QLocale locale;
  QStringList rows;
  for (int i = 0; i < shown; ++i) {
    const ql::TDomainCount& d = stats.domains[static_cast<size_t>(i)];
    // Each entry uses the axis name with its padding blanks trimmed, largest first, so the
    // description reads like the chart from the top down.
    rows << (d.count == 1 ? QStringLiteral("%1: %2 line") : QStringLiteral("%1: %2 lines"))
                .arg(chartDomains_.at(i).trimmed(),
                     locale.toString(static_cast<qulonglong>(d.count)));
  }
  chart_->setAccessibleName(QStringLiteral("Chart of the largest domains"));
  chart_->setAccessibleDescription(chart->title() + QStringLiteral(": ") +
                                   rows.join(QStringLiteral("; ")) + QLatin1Char('.'));
}

QStringList TformDomainStats::ChartDomains() const {
  return chartDomains_;
}

std::vector<int> TformDomainStats::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : tblDomains_->selectionModel()->selectedRows())
    rows.push_back(index.row());
  // Sorting puts the selected rows in table order for copying and adding.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TformDomainStats::RefreshButtons() {
  // Copy works with or without a selection and Save writes every shown row, so both need only a
  // non-empty table.
  const bool selected = tblDomains_->selectionModel()->hasSelection();
  btnAddToFilter_->setEnabled(selected);
  btnCopy_->setEnabled(model_->rowCount() > 0);
  btnSave_->setEnabled(model_->rowCount() > 0);
}

QString TformDomainStats::SelectedText() const {
  std::vector<int> rows = SelectedRows();
  // With nothing selected, every shown row is copied.
  if (rows.empty())
    for (int r = 0; r < model_->rowCount(); ++r) rows.push_back(r);
  QString text;
  // One tab-separated line per row, holding the domain, the count and the share without the
  // percent sign; there is no header line.
  for (int r : rows)
    text += model_->Domain(r) + QLatin1Char('\t') + QString::number(model_->Count(r)) +
            QLatin1Char('\t') + model_->Share(r) + QLatin1Char('\n');
  return text;
}

void TformDomainStats::SaveCsv(const QString& path) const {
  // The encoded name is used only in the error thrown when the file cannot be created.
  const std::string name = QFile::encodeName(path).toStdString();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw ql::EFileCreateError(name);
  QByteArray chunk = "Domain,Count,Share\r\n";
  // Every shown row is written in table order, whatever is selected, so the filter and the sort
  // decide the content.
  for (int r = 0; r < model_->rowCount(); ++r) {
    const std::string domain = model_->DomainBytes(r);
    chunk += CsvField(QByteArray(domain.data(), static_cast<qsizetype>(domain.size())));
    chunk += ',' + QByteArray::number(static_cast<qulonglong>(model_->Count(r))) + ',' +
             model_->Share(r).toLatin1() + "\r\n";
    // Output is written in chunks of about 1 MiB, so a large table never needs its whole CSV in
    // memory.
    if (chunk.size() >= (1 << 20)) {
      if (file.write(chunk) != chunk.size()) throw ql::EStreamWriteError();
      chunk.clear();
    }
  }
  // Writes the last partial chunk, then commits; a short write or a failed commit throws.
  if (file.write(chunk) != chunk.size() || !file.commit()) throw ql::EStreamWriteError();
}

void TformDomainStats::edtFilterChange(const QString& text) {
  model_->SetFilter(text);
  // The status shows counts only while a filter is active, for example "12 of 340 domains shown."
  lblStatus_->setText(text.trimmed().isEmpty()
                          ? QString()
                          : QStringLiteral("%1 of %2 domains shown.")
                                .arg(QLocale().toString(model_->rowCount()),
                                     QLocale().toString(model_->TotalDomains())));
}

std::vector<std::string> TformDomainStats::SpellingsToAdd(int& alreadyHeld) const {
  // The selected domains, ASCII letters folded, with every spelling of each:
  // the one shown first, then those the Email List holds, in the order met
  // (the domain filter respects letter case, so each spelling is an entry).
  const std::vector<int> rows = SelectedRows();
  // Maps each folded domain to the spellings to add for it; the first spelling is the selected
  // row's own bytes.
  std::unordered_map<std::string, std::vector<std::string>> spellings;
  std::vector<std::string> keys;
  for (int r : rows) {
    std::string domain = model_->DomainBytes(r);
    if (domain.empty()) continue;  // an empty entry removes nothing
    keys.push_back(FoldAscii(domain));
    spellings[keys.back()].push_back(std::move(domain));
  }
  if (emails_ != nullptr && !spellings.empty()) {
    std::string key;
    // The Email List is scanned only when it was given and something was selected; a line's domain
    // is the text after its first '@', and lines without '@' are skipped.
    for (int i = 0; i < emails_->Count(); ++i) {
      const std::string_view line = emails_->Get(i);
      const size_t at = line.find('@');
      if (at == std::string_view::npos) continue;
      const std::string_view domain = line.substr(at + 1);
      key = FoldAscii(domain);
      const auto found = spellings.find(key);
      if (found == spellings.end()) continue;
      std::vector<std::string>& known = found->second;
      // Each spelling is kept once per key; "Mail.com" and "MAIL.com" are both kept because they
      // differ byte for byte.
      if (std::find(known.begin(), known.end(), domain) == known.end()) known.emplace_back(domain);
    }
  }
  // Holds the entries already in the domain filter; each spelling added is inserted here too, so
  // none goes in twice.
  std::unordered_set<std::string> held;
  for (int i = 0; i < domainFilter_.Count(); ++i) held.emplace(domainFilter_.Get(i));
  std::vector<std::string> added;
  alreadyHeld = 0;
  for (const std::string& key : keys) {
    for (const std::string& spelling : spellings[key]) {
      // A spelling the filter already holds is counted in alreadyHeld instead of being added.
      if (held.insert(spelling).second)
        added.push_back(spelling);
      else
        ++alreadyHeld;
    }
  }
  return added;
}

void TformDomainStats::btnAddToFilterClick() {
  int already = 0;
  std::vector<std::string> added;
  {
    // The busy cursor covers only the search; AddLines runs after the cursor is restored.
    ql::ui::TBusyCursor busy;
    added = SpellingsToAdd(already);
  }
  domainFilter_.AddLines(added);
  QString text =
      added.size() == 1
          ? QStringLiteral("1 domain name added to Domain Names to Remove")
          : QStringLiteral("%1 domain names added to Domain Names to Remove").arg(added.size());
  // The status adds how many spellings were skipped, for example "3 domain names added to Domain
  // Names to Remove (1 there already)."
  if (already > 0) text += QStringLiteral(" (%1 there already)").arg(already);
  lblStatus_->setText(text + QLatin1Char('.'));
}

void TformDomainStats::btnCopyClick() {
  QApplication::clipboard()->setText(SelectedText());
}

void TformDomainStats::btnSaveClick() {
  RunGuarded(this, [this] {
    QStringList files;
    int filterIndex = 1;
    // Returns without saving when the file dialog is cancelled or gives no file.
    if (!ExecFileDialog(*saveDialog_, files, filterIndex) || files.isEmpty()) return;
    ql::ui::TBusyCursor busy;
    // When SaveCsv throws, the status line is left as it was.
    SaveCsv(files.constFirst());
    lblStatus_->setText(QStringLiteral("%1 domains saved to %2.")
                            .arg(model_->rowCount())
                            .arg(QDir::toNativeSeparators(files.constFirst())));
  });
}

bool TformDomainStats::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+C in the table copies the rows as the Copy button does.
  if (watched == tblDomains_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    btnCopyClick();
    return true;
  }
  // Every other event goes on to the base class unchanged.
  return QDialog::eventFilter(watched, event);
}

void TformDomainStats::keyPressEvent(QKeyEvent* event) {
  // Enter on a focused button presses that button; every other key goes to QDialog.
  if (!PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

void ExecDomainStats(QWidget* owner, const ql::TAddressList& emails,
                     ql::TAddressList& domainFilter) {
  ql::TDomainStats stats;
  {
    ql::ui::TBusyCursor busy;
    // The domains are counted under a busy cursor before the dialog is built, so the dialog starts
    // from finished stats; emails is passed on for the spelling search.
    stats = ql::CountDomains(emails);
  }
  TformDomainStats dialog(owner, stats, domainFilter, &emails);
  dialog.exec();
}

}  // namespace ql::ui
