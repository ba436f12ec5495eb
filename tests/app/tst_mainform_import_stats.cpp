// File > Import... and Cleaning > Domain Statistics... in the main window:
// their menu items and shortcut, the import into the Email List whichever page
// is shown, and domains added from the statistics reaching the domain filter
// list, Advanced Cleaning and the stored settings.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

#include "qlAddressList.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlGuiTestSupport.h"
#include "qlImportDlg.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"

using namespace ql::ui;

using ql::test::AnswerNextModal;

namespace {

// Reads each line of an address list back as a QString, decoding every stored byte string as
// UTF-8, so a whole list can be checked with one QCOMPARE against a QStringList.
QStringList Lines(const ql::TAddressList* list) {
  QStringList lines;
  for (int i = 0; i < list->Count(); ++i) lines << QString::fromUtf8(list->GetString(i).c_str());
  return lines;
}

// Returns the object names of one top-level menu's actions in order, with "-" for each separator.
// The menu is chosen by its index among the menu bar's actions; 0 is the File menu, where the
// import action is looked for. The menu bar is found as the first QMenuBar inside the form's menu
// bar tool bar.
QStringList MenuItems(TformMain& form, int menu) {
  QStringList items;
  QMenu* m = form.MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(menu)->menu();
  for (QAction* a : m->actions())
    items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  return items;
}

}  // namespace

class TstMainFormImportStats final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    ql::ui::SetNonInteractive(true);
  }
  // Each test gets a fresh temporary config, cleared seams and answers, and a new shown form. The
  // config is made before the form so the form's settings go into it.
  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::test::ResetAnswers();
    form_ = std::make_unique<TformMain>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  // The form goes first, because destroying it is what stores its settings (the domain filter test
  // reads RemoveDomains right after form_.reset()). The temporary config is released only after
  // that.
  void cleanup() {
    form_.reset();
    config_.reset();
  }

  void menuItemsAndShortcut();
  void importIntoTheEmailList();
  void statsAddToTheDomainFilter();

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<TformMain> form_;
};

void TstMainFormImportStats::menuItemsAndShortcut() {
  QAction* import = ql::test::Action(*form_, "actImport");
  QAction* stats = ql::test::Action(*form_, "actDomainStats");
  QVERIFY(import != nullptr && stats != nullptr);
  QCOMPARE(import->text(), QStringLiteral("&Import..."));
  QCOMPARE(import->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  QCOMPARE(stats->text(), QStringLiteral("&Domain Statistics..."));
  QVERIFY(import->isEnabled() && stats->isEnabled());
  QVERIFY(MenuItems(*form_, 0).contains("actImport"));
  QCOMPARE(MenuItems(*form_, 2).last(), QStringLiteral("actDomainStats"));
  // The shortcut asks for the files.
  QApplication::setActiveWindow(form_.get());
  if (QApplication::activeWindow() != form_.get()) QSKIP("the window cannot be activated here");
  // One queued file dialog answer that picks no file. The check below only needs the dialog to
  // have been shown and given filter index 1.
  ql::ui::QueueFileDialogAnswer({false, {}, 1});
  QTest::keyClick(form_->EmailListBox(), Qt::Key_I, Qt::ControlModifier);
  QCOMPARE(ql::ui::LastShownFilterIndex(), 1);
}

void TstMainFormImportStats::importIntoTheEmailList() {
  const QString file = config_->File("export.csv");
  ql::test::WriteFile(file, "Name,Email\nAnn,ann@x.example\nBob,bob@y.example\n");
  form_->EmailList()->Add("first@z.example");
  // Page 1 is the Remove List. The import must still go into the Email List and bring page 0 back,
  // as checked below.
  form_->PagesWidget()->setCurrentIndex(1);  // from the Remove List page
  ql::ui::QueueFileDialogAnswer({true, {file}, 1});
  // Answers the import dialog that follows the file choice by clicking OK. It is queued before the
  // trigger because trigger returns only after the modal closes, and AnsweredCount proves it ran.
  AnswerNextModal([](QDialog* dialog) {
    QVERIFY(qobject_cast<ql::ui::TformImport*>(dialog) != nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  ql::test::Action(*form_, "actImport")->trigger();
  QCOMPARE(ql::test::AnsweredCount(), 1);
  // The two imported addresses are appended after the existing line in file order. The header row
  // and the Name column add nothing.
  QCOMPARE(Lines(form_->EmailList()),
           QStringList({"first@z.example", "ann@x.example", "bob@y.example"}));
  QCOMPARE(form_->RemoveList()->Count(), 0);
  QCOMPARE(form_->PagesWidget()->currentIndex(), 0);
  // The count is 1 existing line plus 2 imported lines, giving 3.
  QCOMPARE(form_->EmailsPaneText(), QStringLiteral("3 Emails"));
  QVERIFY(ql::test::Action(*form_, "actCleanList")->isEnabled());
}

void TstMainFormImportStats::statsAddToTheDomainFilter() {
  // Three of the four domains are the same once case is ignored, so the statistics put them in one
  // row: row 0 is spam.example with count 3.
  for (const char* line : {"a@spam.example", "b@ok.example", "c@SPAM.example", "d@spam.example"})
    form_->EmailList()->Add(line);
  // A domain already in the filter, so the test can show that the added domains are appended after
  // it.
  form_->DomainFilterList()->Add("casino.example");
  AnswerNextModal([](QDialog* dialog) {
    auto* stats = qobject_cast<ql::ui::TformDomainStats*>(dialog);
    QVERIFY(stats != nullptr);
    auto* table = dialog->findChild<QTableView*>("tblDomains");
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("spam.example"));
    QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("3"));
    // Only the one grouped row is selected. The expected filter list below shows that adding it
    // appends both spellings, spam.example and SPAM.example.
    table->selectRow(0);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnAddToFilter"), Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  });
  ql::test::Action(*form_, "actDomainStats")->trigger();
  QCOMPARE(ql::test::AnsweredCount(), 1);
  QCOMPARE(Lines(form_->DomainFilterList()),
           QStringList({"casino.example", "spam.example", "SPAM.example"}));
  // Adding to the filter removes no address; only Clean List does.
  QCOMPARE(form_->EmailList()->Count(), 4);
  // Advanced Cleaning shows them...
  AnswerNextModal([](QDialog* dialog) {
    auto* adv = qobject_cast<TformAdvCleaning*>(dialog);
    QVERIFY(adv != nullptr);
    QCOMPARE(adv->Domains(), QStringList({"casino.example", "spam.example", "SPAM.example"}));
    // Cancel, so the dialog only displays the domains and changes nothing.
    dialog->done(ql::ui::mrCancel);
  });
  ql::test::Action(*form_, "actAdvCleaning")->trigger();
  QCOMPARE(ql::test::AnsweredCount(), 2);
  // ... Clean List uses them, and they are stored as comma text.
  ql::test::Action(*form_, "actCleanList")->trigger();
  QCOMPARE(Lines(form_->EmailList()), QStringList({"b@ok.example"}));
  // Destroying the form stores the filter as one comma-joined string under RemoveDomains.
  form_.reset();
  QCOMPARE(ql::test::StoredString("formMain.Properties", "RemoveDomains").value_or(""),
           std::string("casino.example,spam.example,SPAM.example"));
}

QTEST_MAIN(TstMainFormImportStats)
#include "tst_mainform_import_stats.moc"
