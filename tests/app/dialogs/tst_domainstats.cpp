// The Domain Statistics dialog: counts and shares, sorting, the filter field,
// the chart's domains, adding selected domains to the domain filter list,
// Copy and Save as CSV.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "qlAddressList.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlGuiTestSupport.h"
#include "qlModalResult.h"

using ql::ui::TDomainStatsModel;
using ql::ui::TformDomainStats;

namespace {

// Unlike a bare findChild, a missing child stops the whole run with its name in the message, so a
// renamed widget is not dereferenced later as null.
template <typename T = QWidget>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}

// The table as shown: "domain count share" per row.
QStringList Rows(QTableView* table) {
  // Reads the model behind the view, so rows hidden by the filter are skipped and the order is the
  // current sort order. The share column is text such as "40.00 %".
  QStringList rows;
  QAbstractItemModel* model = table->model();
  for (int r = 0; r < model->rowCount(); ++r)
    rows << QStringLiteral("%1 %2 %3")
                .arg(model->index(r, 0).data().toString(), model->index(r, 1).data().toString(),
                     model->index(r, 2).data().toString());
  return rows;
}

QStringList Lines(const ql::TAddressList& list) {
  QStringList lines;
  // Each stored std::string is read as UTF-8.
  for (int i = 0; i < list.Count(); ++i) lines << QString::fromUtf8(list.GetString(i).c_str());
  return lines;
}

// Clicks the centre of the row's first cell. Passing Qt::ControlModifier adds the row to the
// selection instead of replacing it.
void ClickRow(QTableView* table, int row, Qt::KeyboardModifiers modifiers = {}) {
  const QRect rect = table->visualRect(table->model()->index(row, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, rect.center());
}

}  // namespace

class TstDomainStats final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::SetNonInteractive(true);
  }
  void init() {
    ql::ui::ResetSeams();
    ql::test::ResetAnswers();
    // Fresh lists for every test, so domains that addSelectedToDomainFilter adds to filter_ do not
    // reach later tests.
    emails_ = std::make_unique<ql::TAddressList>();
    // 10 lines: b.example 4 (letter case ignored), a.example 2, c.example 2,
    // "odd,dom" 1, one line without '@'.
    for (const char* line :
         {"1@b.example", "1@a.example", "2@B.EXAMPLE", "1@c.example", "no at sign", "3@b.example",
          "2@c.example", "x@odd,dom", "2@a.example", "4@b.Example"})
      emails_->Add(line);
    filter_ = std::make_unique<ql::TAddressList>();
  }
  void cleanupTestCase() { config_.reset(); }

  void countsAndShares();
  void sortByColumn();
  void filterField();
  void addSelectedToDomainFilter();
  void copyRows();
  void saveAsCsv();
  void saveAsCsvCancelledOrFailing();
  void wholeCommandReadsTheListOnly();
  void emptyListShowsAnEmptyState();

 private:
  // Passes the counts made from emails_ and the filter list, and passes the address list itself as
  // the fourth argument.
  std::unique_ptr<TformDomainStats> Open() {
    auto dialog = std::make_unique<TformDomainStats>(nullptr, ql::CountDomains(*emails_), *filter_,
                                                     emails_.get());
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) qWarning("dialog not exposed");
    return dialog;
  }

  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<ql::TAddressList> emails_;
  std::unique_ptr<ql::TAddressList> filter_;
};

void TstDomainStats::countsAndShares() {
  auto dialog = Open();
  auto* table = Child<QTableView>(dialog.get(), "tblDomains");
  // Shares are taken over all 10 lines, the one without '@' included, so 4 lines give 40.00 % and
  // the four domain shares add up to only 90 %. The tie between a.example and c.example is broken
  // by domain name.
  QCOMPARE(Rows(table), QStringList({"b.example 4 40.00 %", "a.example 2 20.00 %",
                                     "c.example 2 20.00 %", "odd,dom 1 10.00 %"}));
  QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 1);
  QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
  // The line without '@' is counted on its own: 1 of 10 lines is 10.00 %.
  QCOMPARE(Child<QLabel>(dialog.get(), "lblSummary")->text(),
           QStringLiteral("10 lines, 4 domains; 1 line without '@' (10.00 %)."));
  QCOMPARE(dialog->ChartDomains(), QStringList({"b.example", "a.example", "c.example", "odd,dom"}));
  // Nothing selected: Add is off, Copy and Save are on.
  QVERIFY(!Child<QPushButton>(dialog.get(), "btnAddToFilter")->isEnabled());
  QVERIFY(Child<QPushButton>(dialog.get(), "btnCopy")->isEnabled());
  QVERIFY(Child<QPushButton>(dialog.get(), "btnSave")->isEnabled());
}

void TstDomainStats::sortByColumn() {
  auto dialog = Open();
  auto* table = Child<QTableView>(dialog.get(), "tblDomains");
  QHeaderView* header = table->horizontalHeader();
  auto clickHeader = [header](int section) {
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  clickHeader(0);  // Domain
  QStringList rows = Rows(table);
  const QStringList byDomain = {"a.example 2 20.00 %", "b.example 4 40.00 %", "c.example 2 20.00 %",
                                "odd,dom 1 10.00 %"};
  // The first header click may sort in either direction, so descending rows are reversed before
  // the comparison with the ascending domain order.
  if (header->sortIndicatorOrder() == Qt::DescendingOrder) {
    std::reverse(rows.begin(), rows.end());
  }
  QCOMPARE(rows, byDomain);
  // Count ascending, then descending: equal counts keep the domain order.
  table->sortByColumn(1, Qt::AscendingOrder);
  QCOMPARE(Rows(table), QStringList({"odd,dom 1 10.00 %", "a.example 2 20.00 %",
                                     "c.example 2 20.00 %", "b.example 4 40.00 %"}));
  clickHeader(2);  // Share orders as Count
  // Sorting by share gives the same order as sorting by count. Descending, b.example comes first
  // and a.example comes before c.example in their tie.
  table->sortByColumn(2, Qt::DescendingOrder);
  QCOMPARE(Rows(table).first(), QStringLiteral("b.example 4 40.00 %"));
  QCOMPARE(Rows(table).at(1), QStringLiteral("a.example 2 20.00 %"));
}

void TstDomainStats::filterField() {
  auto dialog = Open();
  auto* table = Child<QTableView>(dialog.get(), "tblDomains");
  auto* filter = Child<QLineEdit>(dialog.get(), "edtFilter");
  // The match ignores letter case: "EXAM" matches the three *.example domains, but not odd,dom.
  QTest::keyClicks(filter, "EXAM");
  QCOMPARE(Rows(table).size(), 3);
  // After PLE, a Backspace and "e", the field holds "EXAMPLe", which still matches three of the
  // four domains.
  QTest::keyClicks(filter, "PLE");
  QTest::keyClick(filter, Qt::Key_Backspace);
  QTest::keyClicks(filter, "e");
  QCOMPARE(Child<QLabel>(dialog.get(), "lblStatus")->text(),
           QStringLiteral("3 of 4 domains shown."));
  filter->setText(QStringLiteral("c.ex"));
  QCOMPARE(Rows(table), QStringList({"c.example 2 20.00 %"}));
  filter->setText(QStringLiteral("nothing like it"));
  QCOMPARE(Rows(table).size(), 0);
  // With no rows shown, Save is disabled.
  QVERIFY(!Child<QPushButton>(dialog.get(), "btnSave")->isEnabled());
  filter->clear();
  QCOMPARE(Rows(table).size(), 4);
  // Clearing the filter shows all four rows again and empties the status line.
  QCOMPARE(Child<QLabel>(dialog.get(), "lblStatus")->text(), QString());
}

void TstDomainStats::addSelectedToDomainFilter() {
  // The filter list compares with letter case, so A.EXAMPLE does not count as a.example being
  // present already.
  filter_->Add("A.EXAMPLE");  // the filter respects letter case: not a.example
  filter_->Add("casino.example");
  auto dialog = Open();
  auto* table = Child<QTableView>(dialog.get(), "tblDomains");
  // Selects rows 0, 1 and 3 in the default count order: b.example, a.example and odd,dom.
  ClickRow(table, 0);
  ClickRow(table, 1, Qt::ControlModifier);
  ClickRow(table, 3, Qt::ControlModifier);
  auto* add = Child<QPushButton>(dialog.get(), "btnAddToFilter");
  QVERIFY(add->isEnabled());
  QTest::mouseClick(add, Qt::LeftButton);
  // Every spelling of b.example the list holds, the one shown first.
  QCOMPARE(Lines(*filter_), QStringList({"A.EXAMPLE", "casino.example", "b.example", "B.EXAMPLE",
                                         "b.Example", "a.example", "odd,dom"}));
  QCOMPARE(Child<QLabel>(dialog.get(), "lblStatus")->text(),
           QStringLiteral("5 domain names added to Domain Names to Remove."));
  // Stored as the Advanced Cleaning dialog stores the list: comma text.
  QCOMPARE(QString::fromStdString(filter_->GetCommaText()),
           QStringLiteral(
               "A.EXAMPLE,casino.example,b.example,B.EXAMPLE,b.Example,a.example,\"odd,dom\""));
  // Adding them again adds nothing.
  QTest::mouseClick(add, Qt::LeftButton);
  QCOMPARE(filter_->Count(), 7);
  QCOMPARE(Child<QLabel>(dialog.get(), "lblStatus")->text(),
           QStringLiteral("0 domain names added to Domain Names to Remove (5 there already)."));
  // Under a filter, the selection is of the rows shown.
  Child<QLineEdit>(dialog.get(), "edtFilter")->setText(QStringLiteral("c.ex"));
  QVERIFY(!add->isEnabled());
  ClickRow(table, 0);
  QTest::mouseClick(add, Qt::LeftButton);
  // Both c.example lines share one spelling, so one name is added.
  QCOMPARE(Lines(*filter_).last(), QStringLiteral("c.example"));
  QCOMPARE(Child<QLabel>(dialog.get(), "lblStatus")->text(),
           QStringLiteral("1 domain name added to Domain Names to Remove."));
}

void TstDomainStats::copyRows() {
  auto dialog = Open();
  auto* table = Child<QTableView>(dialog.get(), "tblDomains");
  QTest::mouseClick(Child<QPushButton>(dialog.get(), "btnCopy"), Qt::LeftButton);
  // Copy with nothing selected copies every shown row: tab-separated, the share without " %", and
  // each row ending in "\n", the last one too.
  QCOMPARE(QApplication::clipboard()->text(),
           QStringLiteral("b.example\t4\t40.00\na.example\t2\t20.00\nc.example\t2\t20.00\n"
                          "odd,dom\t1\t10.00\n"));
  ClickRow(table, 2);
  table->setFocus();
  // Ctrl+C in the table copies only the selected row.
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("c.example\t2\t20.00\n"));
}

void TstDomainStats::saveAsCsv() {
  auto dialog = Open();
  const QString path = config_->File("domains.csv");
  ql::test::WriteFile(path, "old content that is replaced\n");
  // The queued answer accepts the dialog with the path. The existing file is replaced, not
  // appended to.
  ql::ui::QueueFileDialogAnswer({true, {path}, 1});
  QTest::mouseClick(Child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton);
  // The CSV has a header row and CRLF line ends, shares without " %", and "odd,dom" quoted.
  QCOMPARE(ql::test::ReadFile(path),
           QByteArray("Domain,Count,Share\r\nb.example,4,40.00\r\na.example,2,20.00\r\n"
                      "c.example,2,20.00\r\n\"odd,dom\",1,10.00\r\n"));
  QVERIFY(Child<QLabel>(dialog.get(), "lblStatus")->text().startsWith("4 domains saved to "));
  QVERIFY(ql::ui::UnansweredCalls().isEmpty());
  // The rows shown, in the order shown.
  Child<QTableView>(dialog.get(), "tblDomains")->sortByColumn(0, Qt::DescendingOrder);
  // Descending by domain under the ".example" filter saves c, b and a, leaving odd,dom out.
  Child<QLineEdit>(dialog.get(), "edtFilter")->setText(QStringLiteral(".example"));
  ql::ui::QueueFileDialogAnswer({true, {path}, 1});
  QTest::mouseClick(Child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton);
  QCOMPARE(ql::test::ReadFile(path),
           QByteArray("Domain,Count,Share\r\nc.example,2,20.00\r\nb.example,4,40.00\r\n"
                      "a.example,2,20.00\r\n"));
}

void TstDomainStats::saveAsCsvCancelledOrFailing() {
  auto dialog = Open();
  const QString path = config_->File("kept.csv");
  ql::test::WriteFile(path, "kept\n");
  // A cancelled file dialog leaves the existing file as it was and shows no message.
  ql::ui::QueueFileDialogAnswer({false, {}, 1});
  QTest::mouseClick(Child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton);
  QCOMPARE(ql::test::ReadFile(path), QByteArray("kept\n"));
  QVERIFY(ql::ui::MessageBoxCalls().empty());
  // A folder that does not exist: the error is shown, nothing is written.
  const QString bad = config_->File("no/such/folder/d.csv");
  ql::ui::QueueFileDialogAnswer({true, {bad}, 1});
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  QTest::mouseClick(Child<QPushButton>(dialog.get(), "btnSave"), Qt::LeftButton);
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
  QCOMPARE(ql::ui::MessageBoxCalls().front().text,
           "Cannot create file " + QString::fromLocal8Bit(QFile::encodeName(bad)));
  QVERIFY(!QFile::exists(bad));
}

void TstDomainStats::wholeCommandReadsTheListOnly() {
  const QStringList before = Lines(*emails_);
  // The dialog opens modal inside ExecDomainStats. The answer checks its title and its four rows,
  // then closes it with Escape.
  ql::test::AnswerNextModal([](QDialog* dialog) {
    QVERIFY(qobject_cast<TformDomainStats*>(dialog) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Domain Statistics"));
    QCOMPARE(qobject_cast<TformDomainStats*>(dialog)->Model().rowCount(), 4);
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  ql::ui::ExecDomainStats(nullptr, *emails_, *filter_);
  QCOMPARE(ql::test::AnsweredCount(), 1);
  // Closing with Escape leaves the address lines unchanged and adds nothing to the filter.
  QCOMPARE(Lines(*emails_), before);
  QCOMPARE(filter_->Count(), 0);
}

void TstDomainStats::emptyListShowsAnEmptyState() {
  ql::TAddressList emails;
  ql::TAddressList filter;
  // The dialog is never shown; the chart is checked as the constructor leaves it for an empty
  // list.
  TformDomainStats dialog(nullptr, ql::CountDomains(emails), filter, &emails);
  auto* view = Child<QChartView>(&dialog, "chartDomains");
  // A sentence instead of an axis counting from 0 to 1.
  QVERIFY(view->chart()->axes().isEmpty());
  QVERIFY(view->chart()->series().isEmpty());
  QVERIFY2(view->chart()->title().contains(QStringLiteral("empty")),
           qPrintable(view->chart()->title()));
  QCOMPARE(dialog.Model().rowCount(), 0);
}

QTEST_MAIN(TstDomainStats)
#include "tst_domainstats.moc"
