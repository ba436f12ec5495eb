// Cleaning > Check Domains... against dnsmasq on the loopback address: the
// results dialog, moving and deleting the addresses of domains as one undo
// step each, Save as CSV, and Cancel while a server keeps silent.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include "qlAddressList.h"
#include "qlCheckDomainsDlg.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "qlStatusProgress.h"
#include "qlTestDnsServer.h"

using namespace ql::ui;
using ql::test::AnswerNextModal;

namespace {

QStringList Lines(const ql::TAddressList* list) {
  QStringList lines;
  for (int i = 0; i < list->Count(); ++i) lines << QString::fromUtf8(list->GetString(i).c_str());
  return lines;
}

// Reads the display text of every column of one row as the view's model presents it at that
// moment, so after the Show filter or a sort, row 0 is the first visible row.
QStringList Row(const QTableView& table, int row) {
  QStringList cells;
  for (int c = 0; c < table.model()->columnCount(); ++c)
    cells << table.model()->index(row, c).data().toString();
  return cells;
}

}  // namespace

class TstCheckDomains final : public QObject {
  Q_OBJECT

 private slots:
  // Runs once for the whole run: without setQuitOnLastWindowClosed(false), destroying the window
  // in cleanup() could end the application before the next test.
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    ql::ui::SetNonInteractive(true);
  }
  // The settings folder is created before the window so the window reads an empty settings store,
  // and the seams and queued answers are reset before it exists; waiting for exposure makes sure
  // actions are triggered on a window that is on screen.
  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::test::ResetAnswers();
    form_ = std::make_unique<TformMain>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // The window goes before its settings folder; the domain-check server and the work-start hook
  // are then put back so no test inherits another's loopback server.
  void cleanup() {
    form_.reset();
    config_.reset();
    SetDomainCheckServerForTesting("");
    ql::ui::SetWorkStartHookForTesting({});
  }

  void menuItem();
  void resultsMoveDeleteAndSave();
  void cancelWhileTheServerIsSilent();

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<TformMain> form_;
};

// Check Domains must sit in the third menu of the menu bar (index 2, Cleaning); it is disabled
// while the Email List is empty and becomes enabled once one line is added.
void TstCheckDomains::menuItem() {
  QAction* check = ql::test::Action(*form_, "actCheckDomains");
  QVERIFY(check != nullptr);
  QCOMPARE(check->text(), QStringLiteral("Check Do&mains..."));
  QStringList cleaning;
  QMenu* menu = form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(2)->menu();
  for (QAction* a : menu->actions()) cleaning << a->objectName();
  QVERIFY(cleaning.contains("actCheckDomains"));
  QVERIFY(!check->isEnabled());  // nothing to check yet
  form_->EmailList()->Add("a@b.test");
  QVERIFY(check->isEnabled());
}

void TstCheckDomains::resultsMoveDeleteAndSave() {
  // The server lives until the end of this test, so it is still answering while the dialog is open
  // inside trigger() below.
  const ql::test::TTestDnsServer server(ql::test::StandardZone());
  SetDomainCheckServerForTesting(server.Address());
  for (const char* line : {"x@multi.test", "y@nullmx.test", "z@missing.test", "w@NULLMX.test",
                           "v@aonly.test", "s@Bücher.test", "no address"})
    form_->EmailList()->Add(line);
  const QString csv = config_->File("checked.csv");
  // The results dialog is modal, so this function runs from the event loop while trigger() further
  // down has not yet returned; every check inside it sees the dialog live.
  AnswerNextModal([&](QDialog* dialog) {
    QVERIFY(qobject_cast<TformCheckDomains*>(dialog) != nullptr);
    QVERIFY(dialog->findChild<QLabel*>("lblResolver")
                ->text()
                .contains(QString::fromStdString(server.Address())));
    // The counts are per domain, not per address: multi, aonly and bücher have mail (3), nullmx
    // has none (1), and missing does not exist (1), which adds up to the 5 rows.
    QCOMPARE(dialog->findChild<QLabel*>("lblCounts")->text(),
             QStringLiteral("mail: 3, no-mail: 1, no-domain: 1, unknown: 0"));
    auto* table = dialog->findChild<QTableView*>("tblDomains");
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(Row(*table, 0),
             QStringList({"multi.test", "mail",
                          "10 mx1.multi.test, 20 mx2.multi.test, 30 mx3.multi.test", "1"}));
    QCOMPARE(Row(*table, 1), QStringList({"nullmx.test", "no-mail", "null MX", "2"}));
    QCOMPARE(Row(*table, 2), QStringList({"missing.test", "no-domain", "NXDOMAIN", "1"}));
    // Row 4 shows the domain lower-cased and in Unicode, while the detail shows the MX host
    // exactly as the zone spells it, in its ASCII form.
    QCOMPARE(Row(*table, 4),
             QStringList({QStringLiteral("bücher.test"), "mail", "10 mx.xn--bcher-kva.test", "1"}));
    // Only no-mail, then move its addresses to the Remove List.
    auto* show = dialog->findChild<QComboBox*>("cmbShow");
    // Index 2 of cmbShow leaves only the no-mail row; once its addresses are moved, the row leaves
    // the results and the table is empty.
    show->setCurrentIndex(2);
    QCOMPARE(table->model()->rowCount(), 1);
    table->selectRow(0);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnMoveToRemoveList"), Qt::LeftButton);
    QCOMPARE(table->model()->rowCount(), 0);
    // Only no-domain, then delete its addresses.
    show->setCurrentIndex(3);
    // Index 3 shows only no-domain, which here is missing.test alone, so row 0 is that domain.
    table->selectRow(0);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnDelete"), Qt::LeftButton);
    QCOMPARE(dialog->findChild<QLabel*>("lblCounts")->text(),
             QStringLiteral("mail: 3, no-mail: 0, no-domain: 0, unknown: 0"));
    // Every result, sorted by the number of addresses, saved.
    show->setCurrentIndex(0);
    // The CSV follows the table's current sort, so sorting by kDomain writes aonly, bücher, multi
    // in that order.
    table->sortByColumn(TCheckDomainsModel::kDomain, Qt::AscendingOrder);
    // The Save dialog's answer must be queued before Save is clicked: accepted, the CSV path,
    // filter index 1.
    ql::ui::QueueFileDialogAnswer({true, {csv}, 1});
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  });
  // trigger() returns only after the check has run and the results dialog has been answered and
  // closed; an AnsweredCount of 1 shows exactly one modal dialog came up.
  ql::test::Action(*form_, "actCheckDomains")->trigger();
  QCOMPARE(ql::test::AnsweredCount(), 1);
  // What is left: x, v and s, whose domains have mail, and the line without a domain; y and w went
  // to the Remove List and z was deleted.
  QCOMPARE(Lines(form_->EmailList()), QStringList({"x@multi.test", "v@aonly.test",
                                                   QStringLiteral("s@Bücher.test"), "no address"}));
  QCOMPARE(Lines(form_->RemoveList()).size(), 2);
  QVERIFY(Lines(form_->RemoveList()).contains("y@nullmx.test"));
  // The file uses CRLF line endings and a header row, and a detail that contains commas is
  // enclosed in double quotes; only the three mail rows remain to be saved.
  QCOMPARE(
      ql::test::ReadFile(csv),
      QByteArray(
          "Domain,Result,Detail,Addresses\r\n"
          "aonly.test,mail,A,1\r\n"
          "bücher.test,mail,10 mx.xn--bcher-kva.test,1\r\n"
          "multi.test,mail,\"10 mx1.multi.test, 20 mx2.multi.test, 30 mx3.multi.test\",1\r\n"));
  // One undo step each: the delete, then the move.
  QCOMPARE(ql::test::Action(*form_, "actUndo")->text(), QStringLiteral("&Undo Delete Domains"));
  // Undo takes back the last step first: undoing the delete brings z back (4 to 5 lines), and
  // undoing the move brings y and w back (7 lines) and empties the Remove List.
  ql::test::Action(*form_, "actUndo")->trigger();
  QCOMPARE(form_->EmailList()->Count(), 5);
  QCOMPARE(ql::test::Action(*form_, "actUndo")->text(),
           QStringLiteral("&Undo Move Domains to Remove List"));
  ql::test::Action(*form_, "actUndo")->trigger();
  QCOMPARE(form_->EmailList()->Count(), 7);
  QCOMPARE(form_->RemoveList()->Count(), 0);
}

void TstCheckDomains::cancelWhileTheServerIsSilent() {
  // This server never answers, so the query can only end by a time-out or by Cancel; the timer
  // fires 300 ms into trigger(), which works only because the event loop keeps running during the
  // check.
  const ql::test::TSilentDnsServer server;
  SetDomainCheckServerForTesting(server.Address());
  form_->EmailList()->Add("a@slow.test");
  // The Cancel button, pressed while the query waits for an answer (the
  // time-out is seconds away): the window stays responsive meanwhile.
  QTimer::singleShot(300, form_.get(), [this] {
    auto* cancel = form_->findChild<QPushButton*>("btnCancelWork");
    QVERIFY(cancel != nullptr && cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  ql::test::Action(*form_, "actCheckDomains")->trigger();
  // A cancelled check shows no results dialog, leaves no answer queued, clears the busy state,
  // reports the cancel in the hint and leaves the list untouched.
  QCOMPARE(ql::test::AnsweredCount(), 0);  // no results dialog
  QCOMPARE(ql::test::PendingAnswers(), 0);
  QVERIFY(!form_->Busy());
  QCOMPARE(form_->HintText(), QStringLiteral("Check Domains cancelled."));
  QCOMPARE(form_->EmailList()->Count(), 1);
}

QTEST_MAIN(TstCheckDomains)
#include "tst_checkdomains.moc"
