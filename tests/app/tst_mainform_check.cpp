// Cleaning > Check List... and Cleaning > Compare Lists... through the real
// widgets: the counts, the category filter, every action on selected rows as
// one undo step that Undo and Redo take back and make again exactly, the
// table following the list, the allowlist kept in the settings, the CSV
// written, and each set of Compare Lists made the Email List.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QtTest>
#include <functional>

#include "qlAddressList.h"
#include "qlCheckListDlg.h"
#include "qlCompareListsDlg.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "qlModalResult.h"

using namespace ql::ui;
using ql::test::AnswerNextModal;

namespace {

// Drives the main form's Check List and Compare Lists dialogs through real widgets, with one modal
// answer queued before each menu action is triggered. Each test fills the lists. A callback passed
// to AnswerNextModal finds the dialog's widgets by object name, reads and clicks them, and closes
// the dialog. The test then compares the lists, the Undo and Redo actions, the stored settings or
// the written file. The helpers turn a list or a table into a QStringList so whole results compare
// in one QCOMPARE. Each test gets a fresh TMainFormFixture, and cleanup fails any test that leaves
// a queued answer unused or a modal call unanswered.
QStringList Lines(const ql::TAddressList* list) {
  QStringList lines;
  // Each stored std::string is read as UTF-8, so the result compares directly with kEmails and
  // with the data tables below.
  for (int i = 0; i < list->Count(); ++i) lines << QString::fromUtf8(list->GetString(i).c_str());
  return lines;
}

// Line 0 disposable, 1 role, 2 typo, 3 nothing, 4 disposable and role,
// 5 a mistyped top-level domain.
const QStringList kEmails = {"ann@mailinator.com", "info@example.org",        "bob@gamil.com",
                             "carl@example.org",   "sales@guerrillamail.com", "dan@hotmail.con"};

// The rows of the table as "address category detail".
QStringList Rows(const QTableView* table) {
  QStringList rows;
  // Reads the model the view shows, so the rows come in the order the dialog's sorting and
  // category filter leave them.
  const QAbstractItemModel* model = table->model();
  for (int r = 0; r < model->rowCount(); ++r)
    rows << model->index(r, 0).data().toString() + ' ' + model->index(r, 1).data().toString() +
                ' ' + model->index(r, 2).data().toString();
  return rows;
}

// Selects the rows whose "address category" starts one of the texts.
void SelectRows(QTableView* table, const QStringList& wanted) {
  // Clearing first makes each call replace the earlier selection rather than add to it.
  table->clearSelection();
  const QAbstractItemModel* model = table->model();
  for (int r = 0; r < model->rowCount(); ++r) {
    const QString row =
        model->index(r, 0).data().toString() + ' ' + model->index(r, 1).data().toString();
    if (wanted.contains(row))
      table->selectionModel()->select(model->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

QPushButton* Button(QDialog* dialog, const char* name) {
  auto* button = dialog->findChild<QPushButton*>(name);
  // qFatal stops the whole run on a missing button name instead of letting a test dereference
  // null.
  if (button == nullptr) qFatal("no button %s", name);
  return button;
}

}  // namespace

class TstMainFormCheck final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    QVERIFY(fixture_->Shown());
  }
  void cleanup() {
    // Every answer queued by AnswerNextModal must have been used, and no modal call may be left
    // unanswered; a test whose dialog never opened fails here.
    QCOMPARE(ql::test::PendingAnswers(), 0);
    QVERIFY2(ql::ui::UnansweredCalls().isEmpty(),
             qPrintable(ql::ui::UnansweredCalls().join(QStringLiteral("; "))));
    fixture_.reset();
  }

  void menuItems();
  void countsAndFilter();
  void actionsAreUndoSteps_data();
  void actionsAreUndoSteps();
  void allowlistKeptInTheSettings();
  void csvOfTheSelectedRows();
  void compareMakesASetTheEmailList_data();
  void compareMakesASetTheEmailList();

 private:
  void OpenCheckList(const std::function<void(TformCheckList*)>& use) {
    // A QVERIFY failing inside this callback returns only from the callback; the AnsweredCount
    // check after the trigger still runs.
    AnswerNextModal([use](QDialog* dialog) {
      auto* check = qobject_cast<TformCheckList*>(dialog);
      QVERIFY(check != nullptr);
      use(check);
      // Closes with Cancel. Anything the test sees changed in the lists afterwards was done by the
      // dialog's buttons while it was open, not by accepting it.
      dialog->done(ql::ui::mrCancel);
    });
    // Comparing the count before and after the trigger proves that the action opened exactly one
    // modal dialog and that the queued answer handled it.
    const int answered = ql::test::AnsweredCount();
    ql::test::Action(*form_, "actCheckList")->trigger();
    QCOMPARE(ql::test::AnsweredCount(), answered + 1);
  }

  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  TformMain* form_ = nullptr;
};

void TstMainFormCheck::menuItems() {
  // Cleaning is taken as the third menu of the menu bar, at index 2.
  QMenu* cleaning = form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(2)->menu();
  QStringList names;
  QList<QKeySequence> mnemonics;
  for (QAction* a : cleaning->actions()) {
    // Separators are recorded as "-" so the expected list also fixes where the separator sits.
    names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    if (a->isSeparator()) continue;
    const QKeySequence key = QKeySequence::mnemonic(a->text());
    // Each non-separator item needs an ampersand mnemonic that no earlier item in the menu already
    // uses.
    QVERIFY2(!key.isEmpty() && !mnemonics.contains(key), qPrintable(a->text()));
    mnemonics << key;
  }
  QCOMPARE(names, QStringList({"actCleanList", "actCheckList", "actCompareLists", "-",
                               "actAdvCleaning", "actCheckDomains", "actDomainStats"}));
  // Check List needs lines to check.
  QAction* check = ql::test::Action(*form_, "actCheckList");
  // With an empty Email List, Check List is disabled; Compare Lists is checked only after a line
  // is added.
  QVERIFY(!check->isEnabled());
  form_->EmailList()->Add("a@example.org");
  QVERIFY(check->isEnabled());
  QVERIFY(ql::test::Action(*form_, "actCompareLists")->isEnabled());
}

void TstMainFormCheck::countsAndFilter() {
  for (const QString& line : kEmails) form_->EmailList()->Add(line.toStdString());
  OpenCheckList([](TformCheckList* dialog) {
    auto* table = dialog->findChild<QTableView*>("tblHits");
    QCOMPARE(Rows(table),
             QStringList({"ann@mailinator.com disposable mailinator.com",
                          "info@example.org role info", "bob@gamil.com typo bob@gmail.com",
                          "sales@guerrillamail.com disposable guerrillamail.com",
                          "sales@guerrillamail.com role sales",
                          "dan@hotmail.con typo dan@hotmail.com"}));
    // "5 lines flagged" counts distinct lines with at least one row: ann, info, bob, sales and
    // dan. The 6 rows give 6 addresses.
    QCOMPARE(dialog->findChild<QLabel*>("lblSummary")->text(),
             QStringLiteral("6 addresses checked; 5 lines flagged."));
    // Each category count is its number of rows: Disposable has ann and sales, Role has info and
    // sales, Typo has bob and dan.
    QCOMPARE(dialog->findChild<QCheckBox*>("chkCategory0")->text(),
             QStringLiteral("Disposable (2)"));
    QCOMPARE(dialog->findChild<QCheckBox*>("chkCategory1")->text(), QStringLiteral("Role (2)"));
    QCOMPARE(dialog->findChild<QCheckBox*>("chkCategory2")->text(), QStringLiteral("Typo (2)"));
    // Filtered by category, then sorted by address.
    dialog->findChild<QCheckBox*>("chkCategory0")->click();
    dialog->findChild<QCheckBox*>("chkCategory2")->click();
    QCOMPARE(Rows(table),
             QStringList({"info@example.org role info", "sales@guerrillamail.com role sales"}));
    dialog->findChild<QCheckBox*>("chkCategory0")->click();
    // Descending by address gives sales, info, ann. The two sales rows keep disposable before
    // role.
    table->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(Rows(table),
             QStringList({"sales@guerrillamail.com disposable guerrillamail.com",
                          "sales@guerrillamail.com role sales", "info@example.org role info",
                          "ann@mailinator.com disposable mailinator.com"}));
    // Nothing selected: only Save is offered.
    QVERIFY(!Button(dialog, "btnDelete")->isEnabled());
    QVERIFY(Button(dialog, "btnSave")->isEnabled());
    SelectRows(table, {"info@example.org role"});
    QVERIFY(Button(dialog, "btnDelete")->isEnabled());
    // Only a role row is selected, and for it Apply Suggestions and Allow Domain stay disabled
    // while Delete is enabled.
    QVERIFY(!Button(dialog, "btnApplySuggestions")->isEnabled());
    QVERIFY(!Button(dialog, "btnAllowDomain")->isEnabled());
  });
  // The dialog closed without any action, so the Email List is unchanged.
  QCOMPARE(Lines(form_->EmailList()), kEmails);
}

void TstMainFormCheck::actionsAreUndoSteps_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("undoText");
  QTest::addColumn<QStringList>("emailsAfter");
  QTest::addColumn<QStringList>("removesAfter");
  QTest::addColumn<QStringList>("rowsAfter");

  // Moving ann's disposable row and sales' role row takes both whole lines to the Remove List in
  // list order. Every row of those lines goes, including sales' disposable row.
  QTest::newRow("move")
      << "btnMoveToRemoveList"
      << QStringList({"ann@mailinator.com disposable", "sales@guerrillamail.com role"})
      << "&Undo Move to Remove List"
      << QStringList({"info@example.org", "bob@gamil.com", "carl@example.org", "dan@hotmail.con"})
      << QStringList({"ann@mailinator.com", "sales@guerrillamail.com"})
      << QStringList({"info@example.org role info", "bob@gamil.com typo bob@gmail.com",
                      "dan@hotmail.con typo dan@hotmail.com"});
  QTest::newRow("delete") << "btnDelete" << QStringList({"bob@gamil.com typo"}) << "&Undo Delete"
                          << QStringList({"ann@mailinator.com", "info@example.org",
                                          "carl@example.org", "sales@guerrillamail.com",
                                          "dan@hotmail.con"})
                          << QStringList()
                          << QStringList({"ann@mailinator.com disposable mailinator.com",
                                          "info@example.org role info",
                                          "sales@guerrillamail.com disposable guerrillamail.com",
                                          "sales@guerrillamail.com role sales",
                                          "dan@hotmail.con typo dan@hotmail.com"});
  // The role row is selected too but has no suggestion and stays. The two typo lines are replaced
  // in place by their details and no longer appear in the table.
  QTest::newRow("apply")
      << "btnApplySuggestions"
      << QStringList({"bob@gamil.com typo", "dan@hotmail.con typo", "info@example.org role"})
      << "&Undo Apply Suggestions"
      << QStringList({"ann@mailinator.com", "info@example.org", "bob@gmail.com", "carl@example.org",
                      "sales@guerrillamail.com", "dan@hotmail.com"})
      << QStringList()
      << QStringList({"ann@mailinator.com disposable mailinator.com", "info@example.org role info",
                      "sales@guerrillamail.com disposable guerrillamail.com",
                      "sales@guerrillamail.com role sales"});
}

void TstMainFormCheck::actionsAreUndoSteps() {
  QFETCH(QString, button);
  QFETCH(QStringList, selected);
  QFETCH(QString, undoText);
  QFETCH(QStringList, emailsAfter);
  QFETCH(QStringList, removesAfter);
  QFETCH(QStringList, rowsAfter);
  for (const QString& line : kEmails) form_->EmailList()->Add(line.toStdString());
  OpenCheckList([&](TformCheckList* dialog) {
    auto* table = dialog->findChild<QTableView*>("tblHits");
    SelectRows(table, selected);
    // The button is found by the object name given in the data row.
    QTest::mouseClick(Button(dialog, button.toLatin1().constData()), Qt::LeftButton);
    // The rows follow the lines to their new places.
    QCOMPARE(Rows(table), rowsAfter);
  });
  QCOMPARE(Lines(form_->EmailList()), emailsAfter);
  QCOMPARE(Lines(form_->RemoveList()), removesAfter);
  QAction* undo = ql::test::Action(*form_, "actUndo");
  // The Undo text names the one action, showing that the whole change is one undo step.
  QCOMPARE(undo->text(), undoText);
  // A single Undo restores both lists exactly, and a single Redo below makes both exactly again.
  undo->trigger();
  QCOMPARE(Lines(form_->EmailList()), kEmails);
  QCOMPARE(Lines(form_->RemoveList()), QStringList());
  ql::test::Action(*form_, "actRedo")->trigger();
  QCOMPARE(Lines(form_->EmailList()), emailsAfter);
  QCOMPARE(Lines(form_->RemoveList()), removesAfter);
}

void TstMainFormCheck::allowlistKeptInTheSettings() {
  // Windows of their own, whose settings outlive them.
  fixture_.reset();
  // This config outlives both forms below, so the second form reads what the first stored.
  const ql::test::TTempConfig config;
  auto form = std::make_unique<TformMain>();
  form_ = form.get();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  for (const QString& line : kEmails) form_->EmailList()->Add(line.toStdString());
  OpenCheckList([](TformCheckList* dialog) {
    auto* table = dialog->findChild<QTableView*>("tblHits");
    SelectRows(table, {"ann@mailinator.com disposable"});
    // Allowing mailinator.com removes ann's disposable row. Sales' guerrillamail.com row stays.
    QTest::mouseClick(Button(dialog, "btnAllowDomain"), Qt::LeftButton);
    QCOMPARE(Rows(table).filter(QStringLiteral("disposable")),
             QStringList({"sales@guerrillamail.com disposable guerrillamail.com"}));
  });
  // A setting, not a change of a list.
  QVERIFY(!ql::test::Action(*form_, "actUndo")->isEnabled());
  QCOMPARE(Lines(form_->EmailList()), kEmails);
  // The stored value is read only after this form has been destroyed.
  form.reset();
  QCOMPARE(ql::test::StoredString("formMain.Properties", "AllowDomains").value_or(""),
           std::string("mailinator.com"));
  // Read at start and used by the checks, subdomains included.
  ql::test::StoreString("formMain.Properties", "AllowDomains", "mailinator.com,YOPmail.com");
  form = std::make_unique<TformMain>();
  form_ = form.get();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  form_->EmailList()->AddLines({"a@mailinator.com", "b@x.yopmail.com", "c@guerrillamail.com"});
  OpenCheckList([](TformCheckList* dialog) {
    QCOMPARE(Rows(dialog->findChild<QTableView*>("tblHits")),
             QStringList({"c@guerrillamail.com disposable guerrillamail.com"}));
  });
  form.reset();
  // The fixture was already reset, so form_ is cleared here and nothing points at the destroyed
  // form.
  form_ = nullptr;
}

void TstMainFormCheck::csvOfTheSelectedRows() {
  for (const QString& line : kEmails) form_->EmailList()->Add(line.toStdString());
  // The CSV goes into the fixture's temporary config directory.
  const QString file = fixture_->Config().File("flagged.csv");
  OpenCheckList([&](TformCheckList* dialog) {
    SelectRows(dialog->findChild<QTableView*>("tblHits"),
               {"sales@guerrillamail.com role", "bob@gamil.com typo"});
    // Queues an accepted file dialog answer naming the file, for the Save dialog that btnSave
    // opens.
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    QTest::mouseClick(Button(dialog, "btnSave"), Qt::LeftButton);
  });
  // Only the selected rows are written, with a header and CRLF line ends. They come in table
  // order, bob before sales, not in the order they were named.
  QCOMPARE(ql::test::ReadFile(file), QByteArray("Address,Category,Detail\r\n"
                                                "bob@gamil.com,typo,bob@gmail.com\r\n"
                                                "sales@guerrillamail.com,role,sales\r\n"));
}

void TstMainFormCheck::compareMakesASetTheEmailList_data() {
  QTest::addColumn<bool>("fromFile");
  QTest::addColumn<QString>("set");
  QTest::addColumn<QStringList>("counts");
  QTest::addColumn<QStringList>("emailsAfter");
  const QStringList counts = {"in both lists: 1", "only in the Email List: 2",
                              "only in the Remove List: 1"};
  QTest::newRow("both") << false << "rbBoth" << counts << QStringList({"B@y.example"});
  QTest::newRow("only emails") << false << "rbOnlyEmails" << counts
                               << QStringList({"a@x.example", "c@z.example"});
  QTest::newRow("only removes") << false << "rbOnlyOther" << counts << QStringList({"d@w.example"});
  QTest::newRow("only file") << true << "rbOnlyOther"
                             << QStringList({"in both lists: 1", "only in the Email List: 2",
                                             "only in the file: 2"})
                             << QStringList({"e@v.example", "f@v.example"});
}

void TstMainFormCheck::compareMakesASetTheEmailList() {
  QFETCH(bool, fromFile);
  QFETCH(QString, set);
  QFETCH(QStringList, counts);
  QFETCH(QStringList, emailsAfter);
  const QStringList emails = {"a@x.example", "B@y.example", "c@z.example", "A@X.example"};
  for (const QString& line : emails) form_->EmailList()->Add(line.toStdString());
  form_->RemoveList()->AddLines({"b@y.example", "d@w.example"});
  const QString file = fixture_->Config().File("other.txt");
  ql::test::WriteFile(file, "e@v.example\nb@Y.example\nf@v.example\ne@V.example\n");
  AnswerNextModal([&](QDialog* dialog) {
    auto* compare = qobject_cast<TformCompareLists*>(dialog);
    QVERIFY(compare != nullptr);
    // OK stays disabled until Compare has been run.
    QVERIFY(!Button(dialog, "btnOK")->isEnabled());
    if (fromFile) {
      ql::ui::QueueFileDialogAnswer({true, {file}, 1});
      // Browse takes the queued file answer and switches the source to rbFile.
      QTest::mouseClick(Button(dialog, "btnBrowse"), Qt::LeftButton);
      QVERIFY(dialog->findChild<QRadioButton*>("rbFile")->isChecked());
    }
    QTest::mouseClick(Button(dialog, "btnCompare"), Qt::LeftButton);
    QStringList shown;
    for (const char* name : {"rbBoth", "rbOnlyEmails", "rbOnlyOther"})
      shown << dialog->findChild<QRadioButton*>(name)->text().remove('&');
    QCOMPARE(shown, counts);
    dialog->findChild<QRadioButton*>(set)->click();
    QTest::mouseClick(Button(dialog, "btnOK"), Qt::LeftButton);
  });
  ql::test::Action(*form_, "actCompareLists")->trigger();
  QCOMPARE(ql::test::AnsweredCount(), 1);
  QCOMPARE(Lines(form_->EmailList()), emailsAfter);
  // In every case only the Email List changes; the Remove List keeps its two lines.
  QCOMPARE(Lines(form_->RemoveList()), QStringList({"b@y.example", "d@w.example"}));
  QAction* undo = ql::test::Action(*form_, "actUndo");
  // The whole replacement is one undo step, which Undo and Redo take back and make again.
  QCOMPARE(undo->text(), QStringLiteral("&Undo Compare Lists"));
  undo->trigger();
  QCOMPARE(Lines(form_->EmailList()), emails);
  ql::test::Action(*form_, "actRedo")->trigger();
  QCOMPARE(Lines(form_->EmailList()), emailsAfter);
}

QTEST_MAIN(TstMainFormCheck)
#include "tst_mainform_check.moc"
