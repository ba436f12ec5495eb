/*
 * Lets the user pick address files, previews the first one and chooses where the addresses come
 * from, then imports them. ExecImport shows the file chooser before the dialog; SetFiles and the
 * delimiter and encoding combos call LoadPreview, which rereads up to kPreviewRows rows of the
 * first file and refills the column combo, the table and the info line. Column picks from the
 * combo, a header or a cell all go through ChooseColumn. This sets columnChosen_, which decides
 * whether Options() names a column or leaves each file to its detected e-mail header. ExecImport
 * then hands the paths and Options() to the runner, or imports straight into the target list.
 */
#include "qlImportDlg.h"
#include "qlBusyCursor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "qlAddressList.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlErrorHandler.h"
#include "qlModalResult.h"

namespace ql::ui {
namespace {

// Rows of the first file read for the preview; the files themselves are imported whole.
constexpr size_t kPreviewRows = 20;
// Column combo item i > 0 stands for column i - 1, so ChosenColumn maps item 0 to -1 and item 3 to
// column 2.
constexpr int kTokensItem = 0;  // the first item of cmbColumn

// The length is passed, so the whole byte string is decoded as UTF-8.
QString FromBytes(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// Turns a Qt path into the local 8-bit file name form that the ql reading functions take.
std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// Any delimiter other than ';' or tab is named "comma", including the 0 that stands for detection.
QString DelimiterName(char delimiter) {
  switch (delimiter) {
    case ';':
      return QStringLiteral("semicolon");
    case '\t':
      return QStringLiteral("tab");
    default:
      return QStringLiteral("comma");
  }
}

// A cell's text on one line (a quoted field may hold line breaks).
QString CellText(const std::string& value) {
  // "\r\n" is replaced before the lone '\r' and '\n', so a CRLF break becomes one space, not two.
  QString text = FromBytes(value);
  text.replace(QLatin1String("\r\n"), QStringLiteral(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

TformImport::TformImport(QWidget* owner) : TSizedDialog(owner) {
  setObjectName(QStringLiteral("formImport"));
  setWindowTitle(QStringLiteral("Import Addresses"));
  UseDialogFont(this);
  UseSizeableBorder(this, QSize(620, 420));
  setMinimumSize(420, 300);

  auto* grid = new QGridLayout;
  auto* lblFiles = new QLabel(QStringLiteral("Files:"), this);
  edtFiles_ = new QLineEdit(this);
  edtFiles_->setObjectName(QStringLiteral("edtFiles"));
  edtFiles_->setReadOnly(true);
  lblFiles->setBuddy(edtFiles_);
  btnFiles_ = new QPushButton(QStringLiteral("&Files..."), this);
  btnFiles_->setObjectName(QStringLiteral("btnFiles"));
  btnFiles_->setAutoDefault(false);
  grid->addWidget(lblFiles, 0, 0);
  grid->addWidget(edtFiles_, 0, 1, 1, 3);
  grid->addWidget(btnFiles_, 0, 4);

  auto* lblDelimiter = new QLabel(QStringLiteral("&Delimiter:"), this);
  cmbDelimiter_ = new QComboBox(this);
  cmbDelimiter_->setObjectName(QStringLiteral("cmbDelimiter"));
  // Item data is the delimiter character; ReadingOptions passes 0 on, which asks for detection.
  cmbDelimiter_->addItem(QStringLiteral("Detect"), 0);
  cmbDelimiter_->addItem(QStringLiteral("Comma"), int{','});
  cmbDelimiter_->addItem(QStringLiteral("Semicolon"), int{';'});
  cmbDelimiter_->addItem(QStringLiteral("Tab"), int{'\t'});
  lblDelimiter->setBuddy(cmbDelimiter_);
  auto* lblEncoding = new QLabel(QStringLiteral("E&ncoding:"), this);
  cmbEncoding_ = new QComboBox(this);
  cmbEncoding_->setObjectName(QStringLiteral("cmbEncoding"));
  cmbEncoding_->addItem(QStringLiteral("Detect"), static_cast<int>(ql::TTextEncoding::kAuto));
  cmbEncoding_->addItem(QStringLiteral("UTF-8"), static_cast<int>(ql::TTextEncoding::kUtf8));
  cmbEncoding_->addItem(QStringLiteral("Latin-1"), static_cast<int>(ql::TTextEncoding::kLatin1));
  lblEncoding->setBuddy(cmbEncoding_);
  grid->addWidget(lblDelimiter, 1, 0);
  grid->addWidget(cmbDelimiter_, 1, 1);
  grid->addWidget(lblEncoding, 1, 2, Qt::AlignRight);
  grid->addWidget(cmbEncoding_, 1, 3);

  auto* lblColumn = new QLabel(QStringLiteral("&Addresses from:"), this);
  cmbColumn_ = new QComboBox(this);
  cmbColumn_->setObjectName(QStringLiteral("cmbColumn"));
  cmbColumn_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  lblColumn->setBuddy(cmbColumn_);
  chkHeader_ = new QCheckBox(QStringLiteral("First row is a &header"), this);
  chkHeader_->setObjectName(QStringLiteral("chkHeader"));
  // Checked by default; SetFiles checks it again for each new set of files.
  chkHeader_->setChecked(true);
  grid->addWidget(lblColumn, 2, 0);
  grid->addWidget(cmbColumn_, 2, 1, 1, 2);
  grid->addWidget(chkHeader_, 2, 3, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  tblPreview_ = new QTableWidget(this);
  tblPreview_->setAccessibleName(QStringLiteral("Preview"));
  tblPreview_->setObjectName(QStringLiteral("tblPreview"));
  tblPreview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One column is highlighted at a time; ShowColumn selects the column taken.
  tblPreview_->setSelectionBehavior(QAbstractItemView::SelectColumns);
  tblPreview_->setSelectionMode(QAbstractItemView::SingleSelection);
  tblPreview_->setWordWrap(false);
  tblPreview_->verticalHeader()->setDefaultSectionSize(18);
  tblPreview_->horizontalHeader()->setSectionsClickable(true);
  tblPreview_->horizontalHeader()->setHighlightSections(true);
  tblPreview_->setToolTip(QStringLiteral("Click a column to take the addresses from it"));

  lblInfo_ = new QLabel(this);
  lblInfo_->setObjectName(QStringLiteral("lblInfo"));
  lblInfo_->setWordWrap(true);

  btnOK_ =
      MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&Import"), 0, 0, 75, TGlyph::Ok);
  btnOK_->setDefault(true);
  // Enabled by LoadPreview only once a preview has been read.
  btnOK_->setEnabled(false);
  btnCancel_ = MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), 0, 0, 75,
                          TGlyph::Cancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK_);
  buttons->addWidget(btnCancel_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addLayout(grid);
  layout->addWidget(tblPreview_, 1);
  layout->addWidget(lblInfo_);
  layout->addLayout(buttons);

  fileDialog_ = new QFileDialog(this);
  fileDialog_->setObjectName(QStringLiteral("ImportFileDialog"));
  fileDialog_->setWindowTitle(QStringLiteral("Import Addresses"));
  fileDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
  fileDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFiles lets several existing files be chosen at once; all of them are imported, but
  // only the first is previewed.
  fileDialog_->setFileMode(QFileDialog::ExistingFiles);
  fileDialog_->setNameFilters({QStringLiteral("CSV and Text Files (*.csv *.tsv *.txt)"),
                               QStringLiteral("CSV Files (*.csv)"),
                               QStringLiteral("Text Files (*.txt)"),
                               QStringLiteral("All Files (*)")});
  fileDialog_->setSizeGripEnabled(true);

  connect(btnFiles_, &QPushButton::clicked, this, &TformImport::btnFilesClick);
  // QComboBox::activated fires only on a user choice, so the setCurrentIndex calls in LoadPreview
  // and FillColumnChoices do not reload the preview again.
  connect(cmbDelimiter_, &QComboBox::activated, this, [this] { LoadPreview(); });
  connect(cmbEncoding_, &QComboBox::activated, this, [this] { LoadPreview(); });
  connect(cmbColumn_, &QComboBox::activated, this, &TformImport::cmbColumnActivated);
  connect(chkHeader_, &QCheckBox::clicked, this, &TformImport::chkHeaderClick);
  // Clicking a column header or any cell takes that column, just as choosing it in the combo does.
  connect(tblPreview_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { ChooseColumn(section); });
  connect(tblPreview_, &QTableWidget::cellClicked, this,
          [this](int, int column) { ChooseColumn(column); });
  connect(btnOK_, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });

  // With no preview yet, the combo holds only the token item and the info line prompts for files.
  FillColumnChoices();
  UpdateInfo();
  RememberSize("formImport.Properties");
}

TformImport::~TformImport() = default;

// Returns false when the file dialog is cancelled or returns no files; the dialog's state is then
// unchanged.
bool TformImport::ChooseFiles() {
  QStringList files;
  int filterIndex = 1;
  if (!ExecFileDialog(*fileDialog_, files, filterIndex) || files.isEmpty()) return false;
  SetFiles(files);
  return true;
}

// A new set of files drops any earlier column choice, so the column detected in the new first file
// is used until the user picks one.
void TformImport::SetFiles(const QStringList& files) {
  files_ = files;
  QStringList names;
  for (const QString& file : files) names << QFileInfo(file).fileName();
  edtFiles_->setText(names.join(QStringLiteral("; ")));
  edtFiles_->setToolTip(files.join(QLatin1Char('\n')));
  edtFiles_->setCursorPosition(0);
  columnChosen_ = false;
  chkHeader_->setChecked(true);
  LoadPreview();
}

// Only delimiter and encoding are set; every other field keeps its TImportOptions default.
ql::TImportOptions TformImport::ReadingOptions() const {
  ql::TImportOptions options;
  options.delimiter = static_cast<char>(cmbDelimiter_->currentData().toInt());
  options.encoding = static_cast<ql::TTextEncoding>(cmbEncoding_->currentData().toInt());
  return options;
}

// Combo item 3, for example, gives columnIndex 2, and the header box then decides whether each
// file's first row is skipped.
ql::TImportOptions TformImport::Options() const {
  ql::TImportOptions options = ReadingOptions();
  if (!columnChosen_) return options;  // every file's e-mail header, else the tokens
  const int column = ChosenColumn();
  if (column < 0) {
    options.everyToken = true;
  } else {
    options.columnIndex = column;
    options.firstRowIsHeader = chkHeader_->isChecked();
  }
  return options;
}

// An empty combo (index -1) counts as the token item, as index 0 does.
int TformImport::ChosenColumn() const {
  return cmbColumn_->currentIndex() <= kTokensItem ? -1 : cmbColumn_->currentIndex() - 1;
}

// The preview is cleared first, so a failed read leaves no header or rows. previewLoaded_ then
// holds RunGuarded's result, and stays false when no file is set.
void TformImport::LoadPreview() {
  preview_ = ql::TImportPreview{};
  previewLoaded_ = false;
  if (!files_.isEmpty()) {
    previewLoaded_ = RunGuarded(this, [this] {
      preview_ = ql::PreviewImportFile(ToPath(files_.constFirst()), kPreviewRows, ReadingOptions());
    });
  }
  const ql::TImportOptions reading = ReadingOptions();
  // The detected value appears in the first item's text only while detection is chosen and the
  // file was read.
  cmbDelimiter_->setItemText(
      0, previewLoaded_ && reading.delimiter == 0
             ? QStringLiteral("Detect (%1)").arg(DelimiterName(preview_.delimiter))
             : QStringLiteral("Detect"));
  cmbEncoding_->setItemText(0,
                            previewLoaded_ && reading.encoding == ql::TTextEncoding::kAuto
                                ? QStringLiteral("Detect (%1)")
                                      .arg(QString::fromLatin1(ql::EncodingName(preview_.encoding)))
                                : QStringLiteral("Detect"));
  // -2 marks a column that was never chosen, so the detected column set by FillColumnChoices
  // stays. Otherwise the user's column is restored, clamped to the last item: with column 5 chosen
  // and 3 columns now found, the index is min(6, 3) = 3, which is column 2.
  const int chosen = columnChosen_ ? ChosenColumn() : -2;
  FillColumnChoices();
  if (chosen >= -1) cmbColumn_->setCurrentIndex(std::min(chosen + 1, cmbColumn_->count() - 1));
  FillTable();
  ShowColumn();
  btnOK_->setEnabled(previewLoaded_);
}

// Rows can differ in length, so columns_ is the widest of the header and the preview rows;
// ChooseColumn rejects columns at or beyond it.
void TformImport::FillColumnChoices() {
  columns_ = static_cast<int>(preview_.header.size());
  for (const auto& row : preview_.rows) columns_ = std::max(columns_, static_cast<int>(row.size()));
  cmbColumn_->clear();
  cmbColumn_->addItem(QStringLiteral("Every token containing '@'"));
  for (int i = 0; i < columns_; ++i) {
    QString text = QStringLiteral("Column %1").arg(i + 1);
    if (static_cast<size_t>(i) < preview_.header.size() && !preview_.header[i].empty())
      text += QStringLiteral(": ") + CellText(preview_.header[i]);
    cmbColumn_->addItem(text);
  }
  cmbColumn_->setCurrentIndex(preview_.emailColumn >= 0 ? preview_.emailColumn + 1 : kTokensItem);
}

void TformImport::FillTable() {
  const bool header = chkHeader_->isChecked();
  std::vector<const std::vector<std::string>*> rows;
  // With the header box cleared, the header line is shown as the first data row. The
  // previewLoaded_ check keeps an empty preview from adding a blank row.
  if (!header && previewLoaded_) rows.push_back(&preview_.header);
  for (const auto& row : preview_.rows) rows.push_back(&row);
  tblPreview_->clear();
  tblPreview_->setColumnCount(columns_);
  tblPreview_->setRowCount(static_cast<int>(rows.size()));
  QStringList labels;
  for (int i = 0; i < columns_; ++i) {
    if (header && static_cast<size_t>(i) < preview_.header.size())
      labels << CellText(preview_.header[i]);
    else
      labels << QStringLiteral("Column %1").arg(i + 1);
  }
  tblPreview_->setHorizontalHeaderLabels(labels);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const auto& row = *rows[r];
    // Cells past a short row's end stay empty.
    for (int c = 0; c < static_cast<int>(row.size()); ++c)
      tblPreview_->setItem(r, c, new QTableWidgetItem(CellText(row[c])));
  }
  tblPreview_->resizeColumnsToContents();
  // Widths are fitted to the contents, then held between 40 and 240 pixels.
  for (int c = 0; c < columns_; ++c)
    tblPreview_->setColumnWidth(c, std::clamp(tblPreview_->columnWidth(c), 40, 240));
}

void TformImport::ShowColumn() {
  const int column = ChosenColumn();
  tblPreview_->clearSelection();
  // The bounds check skips selection when the table has fewer columns than the combo index
  // implies.
  if (column >= 0 && column < tblPreview_->columnCount()) {
    tblPreview_->selectColumn(column);
    tblPreview_->scrollTo(tblPreview_->model()->index(0, column));
  }
  // The header matters only when one column is taken.
  chkHeader_->setEnabled(column >= 0);
  UpdateInfo();
}

void TformImport::UpdateInfo() {
  if (files_.isEmpty()) {
    lblInfo_->setText(QStringLiteral("Choose the files to import with Files..."));
    return;
  }
  if (!previewLoaded_) {
    lblInfo_->setText(QStringLiteral("The file cannot be read."));
    return;
  }
  // The count includes the header line when it is shown as data: 20 rows with the box cleared
  // reads 21.
  QString text = QStringLiteral("%1: %2 rows shown, %3-separated, %4. ")
                     .arg(QFileInfo(files_.constFirst()).fileName())
                     .arg(preview_.rows.size() + (chkHeader_->isChecked() ? 0 : 1))
                     .arg(DelimiterName(preview_.delimiter),
                          QString::fromLatin1(ql::EncodingName(preview_.encoding)));
  const int column = ChosenColumn();
  if (column < 0) {
    text += QStringLiteral("Every token containing '@' in every field is taken.");
  } else if (!columnChosen_) {
    text += QStringLiteral(
                "The addresses are taken from the column headed \"%1\" (in every file, "
                "the column with such a header).")
                .arg(CellText(preview_.header[column]));
  } else {
    text += QStringLiteral("The addresses are taken from column %1 of every file").arg(column + 1);
    text +=
        chkHeader_->isChecked() ? QStringLiteral(", the first row skipped.") : QStringLiteral(".");
  }
  lblInfo_->setText(text);
}

// -1 stands for every token; anything outside -1 to columns_ - 1 is ignored. A valid pick marks
// the choice as the user's, so Options passes this column on.
void TformImport::ChooseColumn(int column) {
  if (column < -1 || column >= columns_) return;
  columnChosen_ = true;
  cmbColumn_->setCurrentIndex(column + 1);
  ShowColumn();
}

void TformImport::btnFilesClick() {
  ChooseFiles();
}

// Item 0 becomes -1, the token choice.
void TformImport::cmbColumnActivated(int index) {
  ChooseColumn(index - 1);
}

void TformImport::chkHeaderClick() {
  // The column shown stays the one taken, now with or without its first row.
  columnChosen_ = true;
  // The table is refilled because the header line moves between the column labels and the first
  // data row.
  FillTable();
  ShowColumn();
}

void TformImport::keyPressEvent(QKeyEvent* event) {
  // Keys PressFocusedButton does not handle go on to QDialog's default handling.
  if (!PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

// Cancelling the file chooser or the dialog returns no reports. A runner that returns no result
// also returns none, with no message. Without a runner the addresses go straight into target under
// a busy cursor.
std::vector<ql::TImportReport> ExecImport(QWidget* owner, ql::TAddressList& target,
                                          const TImportRunner& run) {
  TformImport dialog(owner);
  if (!dialog.ChooseFiles() || dialog.exec() != mrOk) return {};
  std::vector<std::string> paths;
  for (const QString& file : dialog.Files()) paths.push_back(ToPath(file));
  std::vector<ql::TImportReport> reports;
  if (run) {
    std::optional<std::vector<ql::TImportReport>> done = run(paths, dialog.Options());
    if (!done) return {};
    reports = std::move(*done);
  } else {
    ql::ui::TBusyCursor busy;
    reports = ql::ImportAddressFiles(paths, dialog.Options(), target);
  }
  // Addresses are summed over all files. When the total is zero the user is told, but the reports
  // are still returned.
  size_t found = 0;
  for (const auto& report : reports) found += report.addresses;
  if (found == 0)
    MessageBox(owner, QStringLiteral("No addresses were found in the chosen files."),
               QStringLiteral("Import"), TMessageButtons::Ok, TMessageIcon::Information);
  return reports;
}

}  // namespace ql::ui
