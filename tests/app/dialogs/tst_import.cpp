// The Import dialog: the preview with its detected delimiter, encoding and
// e-mail column, a column chosen in the combo box or by a click, free text,
// and the whole command from the file dialog to the addresses in the list.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "qlAddressList.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlImportDlg.h"
#include "qlModalResult.h"

using ql::ui::TformImport;

namespace {

// Looks a descendant up by object name; a missing name aborts the whole run through qFatal rather
// than failing one test, and the message names the widget.
template <typename T = QWidget>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

// Turns the list's UTF-8 entries into a QStringList, so whole lists compare in one QCOMPARE.
QStringList Lines(const ql::TAddressList& list) {
  QStringList lines;
  for (int i = 0; i < list.Count(); ++i) lines << QString::fromUtf8(list.GetString(i).c_str());
  return lines;
}

QStringList HeaderLabels(QTableWidget* table) {
  QStringList labels;
  // Requires a header item in every column.
  for (int c = 0; c < table->columnCount(); ++c) labels << table->horizontalHeaderItem(c)->text();
  return labels;
}

QList<int> SelectedColumns(QTableWidget* table) {
  QList<int> columns;
  // selectedColumns reports only columns whose every row is selected, so a partly selected column
  // counts as none.
  for (const QModelIndex& index : table->selectionModel()->selectedColumns())
    columns << index.column();
  return columns;
}

// A semicolon export in Latin-1 with the address in the third column.
const QByteArray kExport =
    "Name;Company;E-Mail Address;Note\r\n"
    "J\xFCrgen;Acme;juergen@acme.example;\"first; second\"\r\n"
    "Ann;\"Big, Inc\";ann@big.example;\"two\r\nlines\"\r\n"
    "Bob;;bob@x.example;ask carol@y.example\r\n";

}  // namespace

class TstImport final : public QObject {
  Q_OBJECT

 private slots:
  // The files are written once into a temporary store that is kept until cleanupTestCase, and
  // every test reads the same files.
  void initTestCase() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::SetNonInteractive(true);
    exportFile_ = config_->File("export.csv");
    ql::test::WriteFile(exportFile_, kExport);
    textFile_ = config_->File("note.txt");
    ql::test::WriteFile(textFile_,
                        "Email me at dan@d.example.\nOr (eve@e.example), not at home.\n");
  }
  // Clears queued answers and recorded calls before each test, so a file dialog, modal or message
  // box answer queued in one test never reaches the next.
  void init() {
    ql::ui::ResetSeams();
    ql::test::ResetAnswers();
  }
  void cleanupTestCase() { config_.reset(); }

  void previewFindsTheHeaderColumn();
  void columnChosenInTheComboBox();
  void columnChosenByAClick();
  void withoutHeaderRow();
  void freeText();
  void forcedDelimiter();
  void wholeCommand_data();
  void wholeCommand();
  void cancelledFileDialogShowsNothing();
  void nothingFoundIsSaid();
  void unreadableFileIsReported();

 private:
  // Held by pointer so that it is made in initTestCase and released in cleanupTestCase, which
  // keeps the files alive across all tests.
  std::unique_ptr<ql::test::TTempConfig> config_;
  QString exportFile_;
  QString textFile_;
};

void TstImport::previewFindsTheHeaderColumn() {
  TformImport dialog(nullptr);
  // OK starts disabled while no file has been read.
  QVERIFY(!Child<QPushButton>(&dialog, "btnOK")->isEnabled());
  dialog.SetFiles({exportFile_});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* table = Child<QTableWidget>(&dialog, "tblPreview");
  QCOMPARE(HeaderLabels(table), QStringList({"Name", "Company", "E-Mail Address", "Note"}));
  // Three data rows: the first line becomes the labels, and the quoted CR LF in Ann's note does
  // not start a new row.
  QCOMPARE(table->rowCount(), 3);
  QCOMPARE(table->item(0, 0)->text(), QStringLiteral("J\u00FCrgen"));
  QCOMPARE(table->item(0, 3)->text(), QStringLiteral("first; second"));
  QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Big, Inc"));
  // The quoted line break is shown as a space in the preview.
  QCOMPARE(table->item(1, 3)->text(), QStringLiteral("two lines"));
  QCOMPARE(Child<QComboBox>(&dialog, "cmbDelimiter")->currentText(),
           QStringLiteral("Detect (semicolon)"));
  QCOMPARE(Child<QComboBox>(&dialog, "cmbEncoding")->currentText(),
           QStringLiteral("Detect (Latin-1)"));
  QCOMPARE(Child<QComboBox>(&dialog, "cmbColumn")->currentText(),
           QStringLiteral("Column 3: E-Mail Address"));
  // The detected column, third in the file and so index 2, is selected in the table.
  QCOMPARE(SelectedColumns(table), QList<int>({2}));
  QVERIFY(Child<QLabel>(&dialog, "lblInfo")->text().contains("E-Mail Address"));
  QVERIFY(Child<QPushButton>(&dialog, "btnOK")->isEnabled());
  QVERIFY(Child<QPushButton>(&dialog, "btnOK")->isDefault());
  // Kept as detected: every file finds its own e-mail column.
  const ql::TImportOptions options = dialog.Options();
  QCOMPARE(options.columnIndex, -1);
  QVERIFY(options.columnName.empty());
  QVERIFY(!options.everyToken);
  QCOMPARE(options.delimiter, '\0');
}

void TstImport::columnChosenInTheComboBox() {
  TformImport dialog(nullptr);
  dialog.SetFiles({exportFile_});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* combo = Child<QComboBox>(&dialog, "cmbColumn");
  // Five items: the every-token entry first, then one for each of the four header columns, so a
  // combo index is the column index plus one.
  QCOMPARE(combo->count(), 5);
  QCOMPARE(combo->itemText(0), QStringLiteral("Every token containing '@'"));
  // The user picks "Note" with the keyboard.
  combo->setFocus();
  // One Down moves from item 3, the detected "Column 3", to item 4, "Note", which is column index
  // 3.
  QTest::keyClick(combo, Qt::Key_Down);
  QCOMPARE(combo->currentIndex(), 4);
  QCOMPARE(SelectedColumns(Child<QTableWidget>(&dialog, "tblPreview")), QList<int>({3}));
  ql::TImportOptions options = dialog.Options();
  QCOMPARE(options.columnIndex, 3);
  QVERIFY(options.firstRowIsHeader);
  QVERIFY(!options.everyToken);
  // Back up to the first item: every token.
  for (int i = 0; i < 4; ++i) QTest::keyClick(combo, Qt::Key_Up);
  QCOMPARE(combo->currentIndex(), 0);
  QVERIFY(dialog.Options().everyToken);
  QVERIFY(!Child<QCheckBox>(&dialog, "chkHeader")->isEnabled());
  QVERIFY(SelectedColumns(Child<QTableWidget>(&dialog, "tblPreview")).isEmpty());
}

void TstImport::columnChosenByAClick() {
  TformImport dialog(nullptr);
  dialog.SetFiles({exportFile_});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* table = Child<QTableWidget>(&dialog, "tblPreview");
  // A click on a cell of the first column...
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualItemRect(table->item(2, 0)).center());
  QCOMPARE(Child<QComboBox>(&dialog, "cmbColumn")->currentText(), QStringLiteral("Column 1: Name"));
  QCOMPARE(dialog.Options().columnIndex, 0);
  QCOMPARE(SelectedColumns(table), QList<int>({0}));
  // ... and one on the header of the fourth.
  QHeaderView* header = table->horizontalHeader();
  // Centre of the fourth section in header viewport coordinates, which take any horizontal scroll
  // into account.
  const QPoint at(header->sectionViewportPosition(3) + header->sectionSize(3) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(Child<QComboBox>(&dialog, "cmbColumn")->currentIndex(), 4);
  QCOMPARE(dialog.Options().columnIndex, 3);
  QCOMPARE(SelectedColumns(table), QList<int>({3}));
}

void TstImport::withoutHeaderRow() {
  TformImport dialog(nullptr);
  dialog.SetFiles({exportFile_});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* check = Child<QCheckBox>(&dialog, "chkHeader");
  QVERIFY(check->isChecked() && check->isEnabled());
  // Clicked 5 pixels from the left edge so that the press lands on the check indicator.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
  QVERIFY(!check->isChecked());
  auto* table = Child<QTableWidget>(&dialog, "tblPreview");
  // Without a header row the old header line becomes a fourth data row, and the columns take
  // generic names.
  QCOMPARE(table->rowCount(), 4);
  QCOMPARE(table->item(0, 2)->text(), QStringLiteral("E-Mail Address"));
  QCOMPARE(HeaderLabels(table).first(), QStringLiteral("Column 1"));
  // The column shown stays the one taken, now with its first row.
  const ql::TImportOptions options = dialog.Options();
  QCOMPARE(options.columnIndex, 2);
  QVERIFY(!options.firstRowIsHeader);
}

void TstImport::freeText() {
  TformImport dialog(nullptr);
  dialog.SetFiles({textFile_});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The text file has no header naming an e-mail column, so the combo shows the every-token item,
  // yet Options leaves both the column and every-token unset.
  QCOMPARE(Child<QComboBox>(&dialog, "cmbColumn")->currentIndex(), 0);
  QVERIFY(Child<QLabel>(&dialog, "lblInfo")->text().contains("Every token containing '@'"));
  QCOMPARE(Child<QComboBox>(&dialog, "cmbEncoding")->currentText(),
           QStringLiteral("Detect (UTF-8)"));
  // No e-mail header: the tokens, found anew in every file.
  const ql::TImportOptions options = dialog.Options();
  QCOMPARE(options.columnIndex, -1);
  QVERIFY(!options.everyToken);
}

void TstImport::forcedDelimiter() {
  TformImport dialog(nullptr);
  dialog.SetFiles({exportFile_});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* delimiter = Child<QComboBox>(&dialog, "cmbDelimiter");
  delimiter->setFocus();
  // The item below Detect is Comma.
  QTest::keyClick(delimiter, Qt::Key_Down);  // Comma
  QCOMPARE(delimiter->currentText(), QStringLiteral("Comma"));
  QCOMPARE(dialog.Options().delimiter, ',');
  // The preview follows the forced delimiter, as the options do.
  QCOMPARE(dialog.Preview().delimiter, ',');
  // Split at commas, the header is one field that names no e-mail column.
  QCOMPARE(Child<QComboBox>(&dialog, "cmbColumn")->currentIndex(), 0);
  // With a delimiter forced, item 0 reads plain "Detect", with no detected delimiter in its text.
  QCOMPARE(delimiter->itemText(0), QStringLiteral("Detect"));
}

void TstImport::wholeCommand_data() {
  // -2 leaves the detected column alone, -1 chooses every token, and 0 or more chooses that
  // column; wholeCommand calls ChooseColumn only for -1 and above.
  QTest::addColumn<int>("column");  // -2: as detected
  QTest::addColumn<QStringList>("expected");
  const QStringList text = {"dan@d.example", "eve@e.example"};
  // The CSV gives up its detected e-mail column, while the text file, which has no such header,
  // falls back to its tokens.
  QTest::newRow("detected column, text file by its tokens")
      << -2 << (QStringList{"juergen@acme.example", "ann@big.example", "bob@x.example"} + text);
  QTest::newRow("every token") << -1
                               << (QStringList{"juergen@acme.example", "ann@big.example",
                                               "bob@x.example", "carol@y.example"} +
                                   text);
  // A column's values are taken as they stand (Clean List drops what is no
  // address); the text file has no fourth column.
  QTest::newRow("fourth column of both files")
      << 3 << QStringList{"first; second", "two", "lines", "ask carol@y.example"};
}

void TstImport::wholeCommand() {
  QFETCH(int, column);
  QFETCH(QStringList, expected);
  ql::TAddressList list;
  // An entry already in the list shows that the import appends rather than replaces.
  list.Add("kept@first.example");
  int notifications = 0;
  list.SetOnChange([&notifications] { ++notifications; });
  // The next file dialog is answered as accepted with both files; the third field is passed as 1
  // everywhere in this file.
  ql::ui::QueueFileDialogAnswer({true, {exportFile_, textFile_}, 1});
  // Runs when ExecImport shows the Import dialog modally: it checks that both files arrived, sets
  // the column and clicks OK.
  ql::test::AnswerNextModal([column](QDialog* dialog) {
    auto* import = qobject_cast<TformImport*>(dialog);
    QVERIFY(import != nullptr);
    QCOMPARE(import->Files().size(), 2);
    QVERIFY(Child<QLineEdit>(dialog, "edtFiles")->text().contains("note.txt"));
    // -2 skips ChooseColumn and keeps the detected column.
    if (column >= -1) import->ChooseColumn(column);
    QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
  });
  const auto reports = ql::ui::ExecImport(nullptr, list);
  QCOMPARE(ql::test::AnsweredCount(), 1);
  // One report for each chosen file.
  QCOMPARE(reports.size(), size_t{2});
  QCOMPARE(Lines(list), QStringList{"kept@first.example"} + expected);
  QCOMPARE(notifications, 2);  // one per file
  // No seam call was left without a queued answer.
  QVERIFY(ql::ui::UnansweredCalls().isEmpty());
}

void TstImport::cancelledFileDialogShowsNothing() {
  ql::TAddressList list;
  // With the file dialog cancelled, the Import dialog never opens and no modal answer is used.
  ql::ui::QueueFileDialogAnswer({false, {}, 1});
  QVERIFY(ql::ui::ExecImport(nullptr, list).empty());
  QCOMPARE(list.Count(), 0);
  QCOMPARE(ql::test::AnsweredCount(), 0);
  // And Cancel in the dialog imports nothing.
  ql::ui::QueueFileDialogAnswer({true, {exportFile_}, 1});
  // Files are chosen this time, but the dialog itself is cancelled.
  ql::test::AnswerNextModal([](QDialog* dialog) {
    QTest::mouseClick(Child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
  });
  QVERIFY(ql::ui::ExecImport(nullptr, list).empty());
  QCOMPARE(list.Count(), 0);
}

void TstImport::nothingFoundIsSaid() {
  // A CSV with no '@' anywhere, so no column or token yields an address.
  const QString empty = config_->File("names.csv");
  ql::test::WriteFile(empty, "Name,Phone\nAnn,123\n");
  ql::TAddressList list;
  ql::ui::QueueFileDialogAnswer({true, {empty}, 1});
  // Closes with OK without touching any control, so detection alone decides.
  ql::test::AnswerNextModal([](QDialog* dialog) { dialog->done(ql::ui::mrOk); });
  // Queued before ExecImport so that the "nothing found" message box has an answer waiting.
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  // The one file still gets a report even though nothing was added.
  QCOMPARE(ql::ui::ExecImport(nullptr, list).size(), size_t{1});
  QCOMPARE(list.Count(), 0);
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
  QCOMPARE(ql::ui::MessageBoxCalls().front().text,
           QStringLiteral("No addresses were found in the chosen files."));
}

void TstImport::unreadableFileIsReported() {
  TformImport dialog(nullptr);
  // The message box appears during SetFiles, so its answer has to be queued before that call.
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  const QString missing = config_->File("missing.csv");
  // The file is named in the temporary store but never written.
  dialog.SetFiles({missing});
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
  QCOMPARE(ql::ui::MessageBoxCalls().front().text,
           "Cannot open file " + missing + ": No such file or directory");
  QVERIFY(!Child<QPushButton>(&dialog, "btnOK")->isEnabled());
  QCOMPARE(Child<QLabel>(&dialog, "lblInfo")->text(), QStringLiteral("The file cannot be read."));
}

// QTEST_MAIN builds the application itself, and no scale factor is set for this test.
QTEST_MAIN(TstImport)
#include "tst_import.moc"
