/*
 * Shows the results of a list check as a table and acts on the selected rows. TCheckListModel
 * turns the result's hits (line, category, detail index) into rows, reading addresses from the
 * live address list, with category filtering and column sorting applied by Rebuild. TformCheckList
 * passes the selected lines to its action callbacks for moving, deleting, applying suggestions or
 * allowing domains. ChangeList wraps each action between the model's BeginListChange and
 * EndListChange, and the model's hits are brought in line with the changed list before
 * EndListChange rebuilds the rows. Save writes the selected rows, or every row shown, as CSV.
 */
#include "qlCheckListDlg.h"

#include <QCheckBox>
#include <QDir>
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

#include "qlAddressList.h"
#include "qlAsciiFold.h"
#include "qlAtomicFile.h"
#include "qlBusyCursor.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlErrorHandler.h"
#include "qlModalResult.h"
#include "qlTextConv.h"

namespace ql::ui {
namespace {

// A text in two pieces (a suggested address is the line's local part and
// the suggested domain), compared without joining them.
struct TJoined {
  // Views only: the line and detail texts they point into must outlive the key, which holds while
  // the list and result are not changed during a sort.
  std::string_view head;
  std::string_view tail;
  size_t Size() const { return head.size() + tail.size(); }
  // Index i must be below Size(); e.g. head "bob@" and tail "gmail.com" give At(4) == 'g', the
  // first byte of the tail.
  unsigned char At(size_t i) const {
    return static_cast<unsigned char>(i < head.size() ? head[i] : tail[i - head.size()]);
  }
};

// ASCII letter case ignored, as the lists compare lines.
int FoldedCompare(const TJoined& a, const TJoined& b) {
  // Folded bytes decide up to the shorter length, then the shorter text comes first; "Ab" against
  // "abc" gives -1.
  const size_t n = std::min(a.Size(), b.Size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = ql::FoldAsciiByte(a.At(i));
    const unsigned char y = ql::FoldAsciiByte(b.At(i));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.Size() < b.Size() ? -1 : (a.Size() > b.Size() ? 1 : 0);
}

// The first eight bytes of text, folded, big end first (so the numbers
// order as the texts), zeros past its end.
uint64_t Prefix(const TJoined& text) {
  // Each of the eight steps shifts the prefix one byte left, so the first byte lands in the top
  // byte. Padding with zeros keeps "ab" below "abc": 0x6162000000000000 is less than
  // 0x6162630000000000. Equal prefixes are left to FoldedCompare.
  uint64_t prefix = 0;
  const size_t n = std::min<size_t>(8, text.Size());
  for (size_t i = 0; i < 8; ++i)
    prefix = (prefix << 8) | (i < n ? ql::FoldAsciiByte(text.At(i)) : 0);
  return prefix;
}

// "Disposable" for "disposable".
QString CategoryTitle(int category) {
  // The int is cast to the category enum; an empty name stays empty instead of indexing past its
  // end.
  QString name = QString::fromLatin1(ql::CategoryName(static_cast<ql::TCheckCategory>(category)));
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

// A CSV field, quoted when it holds a delimiter, a quote or a line break.
std::string CsvField(std::string_view value) {
  // Fields without any of these bytes go out unchanged. Otherwise each quote is doubled and the
  // whole field is wrapped, so a"b becomes "a""b".
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Whether domain is one of domains or lies under one of them.
bool Covered(std::string_view domain, const std::unordered_set<std::string>& domains) {
  // Tries the whole domain, then each suffix after a dot: "x.mail.example" looks up
  // "x.mail.example", "mail.example" and "example", and stops at the first match.
  for (size_t pos = 0;;) {
    if (domains.count(std::string(domain.substr(pos)))) return true;
    pos = domain.find('.', pos);
    if (pos == std::string_view::npos) return false;
    ++pos;
  }
}

// Folds every byte with the same rule that the sort and the list comparison use, so allowlist
// domains and hit details match regardless of case.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ql::FoldAsciiByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// ---- TCheckListModel

TCheckListModel::TCheckListModel(const ql::TAddressList& list, ql::TCheckResult result,
                                 QObject* parent)
    : QAbstractTableModel(parent), list_(list), result_(std::move(result)) {
  // Every category starts shown. Rebuild then fills the rows from the hits.
  shown_.fill(true);
  Rebuild();
}

int TCheckListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TCheckListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

std::string_view TCheckListModel::AddressBytes(int row) const {
  const int line = Hit(row).line;
  // Never a line the list no longer holds (the views may ask while it changes).
  return line < list_.Count() ? list_.Get(line) : std::string_view();
}

// The result builds the detail from the hit and the current address. For a typo row this is the
// text that Apply Suggestions writes in place of the line.
std::string TCheckListModel::DetailBytes(int row) const {
  return result_.Detail(Hit(row), AddressBytes(row));
}

QVariant TCheckListModel::data(const QModelIndex& index, int role) const {
  // Rows past the current count can be asked for while a reset is in progress; they and every role
  // but display yield an empty variant.
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kAddress:
      return LineText(AddressBytes(index.row()));
    case kCategory:
      return QString::fromLatin1(ql::CategoryName(Hit(index.row()).category));
    case kDetail:
      return LineText(DetailBytes(index.row()));
    default:
      return {};
  }
}

QVariant TCheckListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kAddress:
      return QStringLiteral("Address");
    case kCategory:
      return QStringLiteral("Category");
    case kDetail:
      return QStringLiteral("Detail");
    default:
      return {};
  }
}

// Any column outside the three maps to -1, list order, which is also what a cleared sort indicator
// restores. The rows are rebuilt inside a model reset, so views drop their old row indices.
void TCheckListModel::sort(int column, Qt::SortOrder order) {
  const TBusyCursor wait;  // about a second for a million rows
  beginResetModel();
  sortColumn_ = column >= kAddress && column <= kDetail ? column : -1;
  sortOrder_ = order;
  Rebuild();
  endResetModel();
}

// An out-of-range category is ignored without resetting the model.
void TCheckListModel::SetCategoryShown(int category, bool shown) {
  if (category < 0 || category >= ql::kCheckCategories) return;
  beginResetModel();
  shown_[static_cast<size_t>(category)] = shown;
  Rebuild();
  endResetModel();
}

uint64_t TCheckListModel::FlaggedLines() const {
  // The hits are in list order.
  uint64_t lines = 0;
  int last = -1;
  for (const ql::TCheckHit& hit : result_.hits) {
    if (hit.line != last) ++lines;
    last = hit.line;
  }
  return lines;
}

// rows_ holds indices into the hits, not copies, kept only when the hit's category is shown.
void TCheckListModel::Rebuild() {
  rows_.clear();
  const std::vector<ql::TCheckHit>& hits = result_.hits;
  for (uint32_t i = 0; i < hits.size(); ++i)
    if (shown_[static_cast<size_t>(hits[i].category)]) rows_.push_back(i);
  // The hits are already in list order, so the unsorted view needs no work.
  if (sortColumn_ < 0) return;  // list order
  // A key per hit, read when compared (no copy of a million texts); equal
  // keys keep list order, in either direction.
  auto key = [this, &hits](uint32_t i) -> TJoined {
    const ql::TCheckHit& hit = hits[i];
    const std::string_view line = list_.Get(hit.line);
    if (sortColumn_ == kAddress) return {line, {}};
    const std::string& detail = result_.details[hit.detail];
    if (hit.category != ql::TCheckCategory::Typo) return {detail, {}};
    const size_t at = line.find('@');
    return {line.substr(0, at == std::string_view::npos ? 0 : at + 1), detail};
  };
  const bool descending = sortOrder_ == Qt::DescendingOrder;
  // Categories compare in enum order. The stable sort keeps list order among equal categories, and
  // because descending only swaps the arguments, equal ones stay in list order there too.
  if (sortColumn_ == kCategory) {
    std::stable_sort(rows_.begin(), rows_.end(), [&hits, descending](uint32_t a, uint32_t b) {
      return descending ? hits[b].category < hits[a].category : hits[a].category < hits[b].category;
    });
    return;
  }
  // The first eight bytes of each key, folded, as one number decide most
  // comparisons without reading the texts.
  std::vector<std::pair<uint64_t, uint32_t>> keyed(rows_.size());
  // Each row's prefix is computed once here rather than in every comparison.
  for (size_t r = 0; r < rows_.size(); ++r) keyed[r] = {Prefix(key(rows_[r])), rows_[r]};
  std::sort(keyed.begin(), keyed.end(),
            [&](const std::pair<uint64_t, uint32_t>& a, const std::pair<uint64_t, uint32_t>& b) {
              // The prefix decides whenever it differs; only equal prefixes fall through to the
              // full folded comparison.
              int c = a.first < b.first ? -1 : (a.first > b.first ? 1 : 0);
              // Details of other categories than typo are texts of the
              // result shared by many rows: the same one is equal.
              const ql::TCheckHit& x = hits[a.second];
              const ql::TCheckHit& y = hits[b.second];
              // Two non-typo rows with the same detail index share one text, so c stays 0 and the
              // tie break decides without reading the text.
              const bool sameText = sortColumn_ == kDetail && x.detail == y.detail &&
                                    x.category != ql::TCheckCategory::Typo &&
                                    y.category != ql::TCheckCategory::Typo;
              if (c == 0 && !sameText) c = FoldedCompare(key(a.second), key(b.second));
              if (c != 0) return descending ? c > 0 : c < 0;
              // Ties go by hit index ascending in either direction, which is list order; this also
              // makes the result of the unstable std::sort deterministic.
              return a.second < b.second;
            });
  // rows_ takes the sorted hit indices back from the pairs.
  for (size_t r = 0; r < rows_.size(); ++r) rows_[r] = keyed[r].second;
}

void TCheckListModel::Recount() {
  // The counts are rebuilt from the remaining hits after every removal or filter, so the checkbox
  // captions match the hits.
  std::fill(std::begin(result_.counts), std::end(result_.counts), 0);
  for (const ql::TCheckHit& hit : result_.hits) ++result_.counts[static_cast<int>(hit.category)];
}

// lines must be ascending and unique, as SelectedLines gives them. Hits on removed lines are
// dropped, and the others move up by the number of removed lines before them. With lines {2, 5}
// removed, a hit on 3 becomes 2, one on 5 goes, and one on 7 becomes 5.
void TCheckListModel::LinesRemoved(const std::vector<int>& lines) {
  // Both in list order: one pass.
  std::vector<ql::TCheckHit>& hits = result_.hits;
  size_t kept = 0;
  size_t gone = 0;  // removed lines before the hit's line
  for (const ql::TCheckHit& hit : hits) {
    while (gone < lines.size() && lines[gone] < hit.line) ++gone;
    if (gone < lines.size() && lines[gone] == hit.line) continue;
    hits[kept] = hit;
    hits[kept].line -= static_cast<int>(gone);
    ++kept;
  }
  hits.resize(kept);
  Recount();
}

// remove_if keeps the surviving hits in their list order, which FlaggedLines and LinesRemoved rely
// on.
void TCheckListModel::KeepHits(const std::function<bool(const ql::TCheckHit&)>& keep) {
  std::vector<ql::TCheckHit>& hits = result_.hits;
  hits.erase(std::remove_if(hits.begin(), hits.end(),
                            [&keep](const ql::TCheckHit& hit) { return !keep(hit); }),
             hits.end());
  Recount();
}

// The rows are rebuilt from the updated hits before the reset ends, so views never read row
// indices from the old hits.
void TCheckListModel::EndListChange() {
  Rebuild();
  endResetModel();
}

// ---- TformCheckList

TformCheckList::TformCheckList(QWidget* owner, const ql::TAddressList& emails,
                               ql::TCheckResult result, TCheckListActions actions)
    : TSizedDialog(owner), emails_(emails), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("formCheckList"));
  setWindowTitle(QStringLiteral("Check List"));
  UseDialogFont(this);
  UseSizeableBorder(this, QSize(640, 440), true);
  setMinimumSize(480, 300);

  // The model is parented to the dialog and reads the same address list the actions change.
  model_ = new TCheckListModel(emails, std::move(result), this);

  lblSummary_ = new QLabel(this);
  lblSummary_->setObjectName(QStringLiteral("lblSummary"));
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(QStringLiteral("Show:"), this));
  // One box per category, with its index captured; toggling it rebuilds the rows under a busy
  // cursor.
  for (int c = 0; c < ql::kCheckCategories; ++c) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("chkCategory%1").arg(c));
    box->setChecked(true);
    box->setToolTip(QStringLiteral("Shows the rows of this category"));
    connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
      const TBusyCursor wait;
      model_->SetCategoryShown(c, on);
    });
    chkCategories_[static_cast<size_t>(c)] = box;
    filterRow->addWidget(box);
  }
  filterRow->addStretch(1);

  tblHits_ = new QTableView(this);
  tblHits_->setObjectName(QStringLiteral("tblHits"));
  tblHits_->setAccessibleName(QStringLiteral("Flagged lines"));
  tblHits_->setModel(model_);
  tblHits_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblHits_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tblHits_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblHits_->setWordWrap(false);
  tblHits_->setTabKeyNavigation(false);
  tblHits_->verticalHeader()->hide();
  tblHits_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are sized from the font with a floor of 18 pixels; fixed sizes avoid measuring a million
  // rows.
  tblHits_->verticalHeader()->setDefaultSectionSize(
      std::max(18, tblHits_->fontMetrics().height() + 4));
  QHeaderView* header = tblHits_->horizontalHeader();
  header->setSectionResizeMode(TCheckListModel::kAddress, QHeaderView::Stretch);
  header->setSectionResizeMode(TCheckListModel::kDetail, QHeaderView::Stretch);
  tblHits_->setColumnWidth(TCheckListModel::kCategory, 90);
  // List order until a header is clicked; a third click goes back to it.
  header->setSortIndicatorClearable(true);
  // Section -1 marks no sorted column, so the first view is in list order.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  tblHits_->setSortingEnabled(true);

  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName(QStringLiteral("lblStatus"));

  btnMove_ = MakeButton(this, QStringLiteral("btnMoveToRemoveList"),
                        QStringLiteral("&Move to Remove List"), 0, 0, 130);
  btnMove_->setToolTip(QStringLiteral("Moves the lines of the selected rows to the Remove List"));
  btnDelete_ = MakeButton(this, QStringLiteral("btnDelete"), QStringLiteral("&Delete"), 0, 0);
  btnDelete_->setToolTip(QStringLiteral("Deletes the lines of the selected rows"));
  btnApply_ = MakeButton(this, QStringLiteral("btnApplySuggestions"),
                         QStringLiteral("Apply &Suggestions"), 0, 0, 115);
  btnApply_->setToolTip(
      QStringLiteral("Replaces the address of each selected typo row by its suggestion"));
  btnAllow_ =
      MakeButton(this, QStringLiteral("btnAllowDomain"), QStringLiteral("A&llow Domain"), 0, 0, 95);
  btnAllow_->setToolTip(QStringLiteral(
      "Adds the listed domains of the selected disposable rows to the allowlist: they are "
      "never flagged again"));
  btnSave_ =
      MakeButton(this, QStringLiteral("btnSave"), QStringLiteral("Sa&ve as CSV..."), 0, 0, 100);
  btnSave_->setToolTip(
      QStringLiteral("Saves the selected rows (every row shown when none is) as CSV"));
  btnClose_ = MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("&Close"), 0, 0, 75,
                         TGlyph::Close);
  // The actions on the selection in a row of their own, so every caption
  // fits also at large scale factors.
  auto* actionRow = new QHBoxLayout;
  for (QPushButton* button : {btnMove_, btnDelete_, btnApply_, btnAllow_})
    actionRow->addWidget(button);
  actionRow->addStretch(1);
  auto* bottomRow = new QHBoxLayout;
  bottomRow->addWidget(lblStatus_, 1);
  bottomRow->addWidget(btnSave_);
  bottomRow->addWidget(btnClose_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(lblSummary_);
  layout->addLayout(filterRow);
  layout->addWidget(tblHits_, 1);
  layout->addLayout(actionRow);
  layout->addLayout(bottomRow);

  // The save dialog is created once and reused, offering checklist.csv as the file name.
  saveDialog_ = MakeSaveCsvDialog(this, QStringLiteral("checklist.csv"));

  // A model reset clears the selection, so the buttons are refreshed on both signals.
  connect(tblHits_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TformCheckList::RefreshButtons);
  connect(model_, &QAbstractItemModel::modelReset, this, &TformCheckList::RefreshButtons);
  connect(btnMove_, &QPushButton::clicked, this, &TformCheckList::btnMoveClick);
  connect(btnDelete_, &QPushButton::clicked, this, &TformCheckList::btnDeleteClick);
  connect(btnApply_, &QPushButton::clicked, this, &TformCheckList::btnApplyClick);
  connect(btnAllow_, &QPushButton::clicked, this, &TformCheckList::btnAllowClick);
  connect(btnSave_, &QPushButton::clicked, this, &TformCheckList::btnSaveClick);
  connect(btnClose_, &QPushButton::clicked, this, [this] { done(mrCancel); });

  RefreshCounts();
  RefreshButtons();
  tblHits_->setFocus();
  RememberSize("formCheckList.Properties");
}

TformCheckList::~TformCheckList() = default;

// The summary counts distinct flagged lines, not hits, with "1 line" singular. Each checkbox
// caption shows its category's count from the model regardless of the filter.
void TformCheckList::RefreshCounts() {
  const QLocale locale;
  const ql::TCheckResult& result = model_->Result();
  const uint64_t flagged = model_->FlaggedLines();
  lblSummary_->setText(QStringLiteral("%1 addresses checked; %2 flagged.")
                           .arg(locale.toString(static_cast<qulonglong>(result.checked)),
                                flagged == 1
                                    ? QStringLiteral("1 line")
                                    : QStringLiteral("%1 lines")
                                          .arg(locale.toString(static_cast<qulonglong>(flagged)))));
  for (int c = 0; c < ql::kCheckCategories; ++c)
    chkCategories_[static_cast<size_t>(c)]->setText(QStringLiteral("%1 (%2)").arg(
        CategoryTitle(c), locale.toString(static_cast<qulonglong>(model_->Count(c)))));
}

// Selection ranges can overlap or reach past the current row count after a change; rows are
// clipped, sorted and made unique.
std::vector<int> TformCheckList::SelectedRows() const {
  std::vector<int> rows;
  const int count = model_->rowCount();
  for (const QItemSelectionRange& range : tblHits_->selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom() && r < count; ++r) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Several rows can share one line; the lines come out ascending and unique, as LinesRemoved
// requires.
std::vector<int> TformCheckList::SelectedLines() const {
  std::vector<int> lines;
  for (const int row : SelectedRows()) lines.push_back(model_->Hit(row).line);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

// The inner scan stops once both a typo and a disposable row are found. Save stays enabled with
// any row shown because it falls back to every shown row.
void TformCheckList::RefreshButtons() {
  bool any = false;
  bool typo = false;
  bool disposable = false;
  const int count = model_->rowCount();
  for (const QItemSelectionRange& range : tblHits_->selectionModel()->selection()) {
    for (int r = range.top(); r <= range.bottom() && r < count; ++r) {
      any = true;
      const ql::TCheckCategory category = model_->Hit(r).category;
      typo = typo || category == ql::TCheckCategory::Typo;
      disposable = disposable || category == ql::TCheckCategory::Disposable;
      if (typo && disposable) break;
    }
  }
  btnMove_->setEnabled(any);
  btnDelete_->setEnabled(any);
  btnApply_->setEnabled(typo);
  btnAllow_->setEnabled(disposable);
  btnSave_->setEnabled(count > 0);
}

// If the change throws, the model still ends its change and the counts are refreshed before the
// exception goes on to RunGuarded, so the table never stays inside a half-finished reset.
void TformCheckList::ChangeList(const std::function<void()>& change) {
  RunGuarded(this, [&] {
    const TBusyCursor wait;
    model_->BeginListChange();
    try {
      change();
    } catch (...) {
      model_->EndListChange();
      RefreshCounts();
      throw;
    }
    model_->EndListChange();
    RefreshCounts();
  });
}

// The callback runs before LinesRemoved; if it throws, the hits keep their old line numbers.
void TformCheckList::btnMoveClick() {
  const std::vector<int> lines = SelectedLines();
  if (lines.empty()) return;
  ChangeList([&] {
    actions_.moveToRemoveList(lines);
    model_->LinesRemoved(lines);
    lblStatus_->setText(lines.size() == 1 ? QStringLiteral("1 line moved to the Remove List.")
                                          : QStringLiteral("%1 lines moved to the Remove List.")
                                                .arg(QLocale().toString(lines.size())));
  });
}

void TformCheckList::btnDeleteClick() {
  const std::vector<int> lines = SelectedLines();
  if (lines.empty()) return;
  ChangeList([&] {
    actions_.deleteLines(lines);
    model_->LinesRemoved(lines);
    lblStatus_->setText(
        lines.size() == 1
            ? QStringLiteral("1 line deleted.")
            : QStringLiteral("%1 lines deleted.").arg(QLocale().toString(lines.size())));
  });
}

// Only typo rows contribute; the pairs are sorted by line before they are handed to the callback.
void TformCheckList::btnApplyClick() {
  // A line has one typo row at most.
  std::vector<std::pair<int, std::string>> replacements;
  for (const int row : SelectedRows()) {
    const ql::TCheckHit& hit = model_->Hit(row);
    if (hit.category == ql::TCheckCategory::Typo)
      replacements.emplace_back(hit.line, model_->DetailBytes(row));
  }
  if (replacements.empty()) return;
  std::sort(replacements.begin(), replacements.end());
  ChangeList([&] {
    actions_.replaceLines(replacements);
    // The domain of a replaced line changed: its rows that depend on the
    // domain go (those of the local part stay).
    std::vector<bool> replaced(static_cast<size_t>(emails_.Count()), false);
    for (const auto& [line, text] : replacements)
      if (line < emails_.Count()) replaced[static_cast<size_t>(line)] = true;
    // Typo and disposable hits on replaced lines go, since their domain changed; any other
    // category stays, as does every hit on a line not replaced.
    model_->KeepHits([&replaced](const ql::TCheckHit& hit) {
      return (hit.category != ql::TCheckCategory::Typo &&
              hit.category != ql::TCheckCategory::Disposable) ||
             static_cast<size_t>(hit.line) >= replaced.size() ||
             !replaced[static_cast<size_t>(hit.line)];
    });
    lblStatus_->setText(replacements.size() == 1
                            ? QStringLiteral("1 suggestion applied.")
                            : QStringLiteral("%1 suggestions applied.")
                                  .arg(QLocale().toString(replacements.size())));
  });
}

// Each disposable row's detail is folded to lower case, and the set removes duplicates while
// domains keeps the order in which rows were selected.
void TformCheckList::btnAllowClick() {
  std::vector<std::string> domains;
  std::unordered_set<std::string> allowed;
  const ql::TCheckResult& result = model_->Result();
  for (const int row : SelectedRows()) {
    const ql::TCheckHit& hit = model_->Hit(row);
    if (hit.category != ql::TCheckCategory::Disposable) continue;
    std::string domain = Lower(result.details[hit.detail]);
    if (allowed.insert(domain).second) domains.push_back(std::move(domain));
  }
  if (domains.empty()) return;
  ChangeList([&] {
    actions_.allowDomains(domains);
    // The allowlist covers these domains and those under them.
    const ql::TCheckResult& kept = model_->Result();
    // Rows under an allowed domain go too: allowing "mail.example" drops a row for
    // "x.mail.example".
    model_->KeepHits([&kept, &allowed](const ql::TCheckHit& hit) {
      return hit.category != ql::TCheckCategory::Disposable ||
             !Covered(Lower(kept.details[hit.detail]), allowed);
    });
    lblStatus_->setText(
        domains.size() == 1
            ? QStringLiteral("%1 added to the allowlist.").arg(LineText(domains.front()))
            : QStringLiteral("%1 domains added to the allowlist.")
                  .arg(QLocale().toString(domains.size())));
  });
}

// Uses the selected rows, or every shown row when none is selected, in the table's order.
void TformCheckList::SaveCsv(const QString& path) const {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) {
    rows.resize(static_cast<size_t>(model_->rowCount()));
    for (size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<int>(r);
  }
  // The text is buffered and written in chunks; Commit is reached only if every write succeeded.
  ql::TAtomicFileWriter file(PathBytes(path));
  std::string chunk = "Address,Category,Detail\r\n";
  for (const int row : rows) {
    chunk += CsvField(model_->AddressBytes(row));
    chunk += ',';
    chunk += ql::CategoryName(model_->Hit(row).category);
    chunk += ',';
    chunk += CsvField(model_->DetailBytes(row));
    chunk += "\r\n";
    // Flushes once the buffer reaches 1 << 20 = 1,048,576 bytes, bounding memory for large tables.
    if (chunk.size() >= (size_t{1} << 20)) {
      file.Write(chunk);
      chunk.clear();
    }
  }
  file.Write(chunk);
  file.Commit();
}

// Nothing happens if the dialog is cancelled or returns no file; any error from SaveCsv goes to
// RunGuarded.
void TformCheckList::btnSaveClick() {
  RunGuarded(this, [this] {
    QStringList files;
    int filterIndex = 1;
    if (!ExecFileDialog(*saveDialog_, files, filterIndex) || files.isEmpty()) return;
    const TBusyCursor wait;
    SaveCsv(files.constFirst());
    lblStatus_->setText(
        QStringLiteral("Saved to %1.").arg(QDir::toNativeSeparators(files.constFirst())));
  });
}

// A key press is first offered to the focused button; only a key it does not take reaches the
// default dialog handling.
void TformCheckList::keyPressEvent(QKeyEvent* event) {
  if (!PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

}  // namespace ql::ui
