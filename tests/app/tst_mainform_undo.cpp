// Undo and redo in the main window, through the keys and the Edit menu: each
// command on either list taken back and made again, the menu items naming
// what they undo, counts and enabled states as after the command, the page of
// the command shown, saving keeping the history, and a cancelled command
// leaving nothing to undo.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qlAddEditDlg.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlStatusProgress.h"

using namespace ql::ui;

namespace {

using V = std::vector<std::string>;

// Copies each list entry into a vector of strings so it can be compared with V literals.
V Lines(const ql::TAddressList* list) {
  V lines;
  for (int i = 0; i < list->Count(); ++i) lines.push_back(list->GetString(i));
  return lines;
}

}  // namespace

class TestMainFormUndo final : public QObject {
  Q_OBJECT

 private:
  // The fixture owns the form and its config; form_ and config_ borrow from it and are valid only
  // until cleanup resets it.
  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  TformMain* form_ = nullptr;
  ql::test::TTempConfig* config_ = nullptr;

  // Finds an action by object name; QVERIFY2 returns void on failure, so it runs inside a lambda
  // to be usable in a function that returns a pointer, and the failure is still recorded.
  QAction* Action(const char* name) const {
    auto* action = form_->findChild<QAction*>(QLatin1String(name));
    [&] { QVERIFY2(action != nullptr, name); }();
    return action;
  }
  QAction* Undo() const { return Action("actUndo"); }
  QAction* Redo() const { return Action("actRedo"); }
  // The Edit menu is taken as the second action of the menu bar inside the menu bar tool bar, so
  // these tests depend on that menu order.
  QMenu* EditMenu() const {
    return form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(1)->menu();
  }
  // Key shortcuts only reach an active window; this waits up to 2000 ms and skips the test on
  // platforms that won't activate it.
  void Activate() {
    QApplication::setActiveWindow(form_);
    form_->activateWindow();
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == form_; }, 2000))
      QSKIP("the window cannot be activated here");
  }
  // The keys, pressed on the list box that has the focus.
  void Press(QKeySequence keys) {
    // Falls back to the form when nothing has focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form_;
    QTest::keySequence(target, keys);
  }
  void PressUndo() { Press(QKeySequence(Qt::CTRL | Qt::Key_Z)); }
  // The first call clears the old selection and moves the current row, the second selects the
  // range, and the last sets the current row again without touching the range; SelectRows(box, 1,
  // 2) thus leaves rows 1 and 2 selected with row 1 current.
  void SelectRows(TVirtualListBox* box, int first, int last) {
    box->selectionModel()->setCurrentIndex(box->model()->index(first, 0),
                                           QItemSelectionModel::ClearAndSelect);
    box->selectionModel()->select(
        QItemSelection(box->model()->index(first, 0), box->model()->index(last, 0)),
        QItemSelectionModel::ClearAndSelect);
    box->selectionModel()->setCurrentIndex(box->model()->index(first, 0),
                                           QItemSelectionModel::NoUpdate);
  }
  void Fill(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
      const int k = (i * 7919) % (n / 2 + 1);
      lines.push_back((i % 3 == 0 ? "User" : "user") + std::to_string(k) +
                      (i % 11 == 0 ? "@@bad" : "@example.com"));
    }
    form_->EmailList()->AddLines(lines);
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    // Each test gets a new fixture, and its form must have been shown before the test starts.
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    config_ = &fixture_->Config();
    QVERIFY(fixture_->Shown());
  }

  void cleanup() {
    // Every answer a test queued for a dialog must have been used.
    QCOMPARE(ql::test::PendingAnswers(), 0);
    fixture_.reset();
  }

  // With an empty history both actions are disabled and unnamed; Redo has two shortcuts, and the
  // Edit menu opens with Undo, Redo, a separator, then Add Email.
  void actionsAndMenu() {
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo"));
    QCOMPARE(Redo()->text(), QStringLiteral("&Redo"));
    QVERIFY(!Undo()->isEnabled());
    QVERIFY(!Redo()->isEnabled());
    QCOMPARE(Undo()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(Redo()->shortcuts(),
             QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                  QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    QStringList items;
    for (QAction* a : EditMenu()->actions())
      items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(items.mid(0, 4), QStringList({"actUndo", "actRedo", "-", "actAddEmail"}));
  }

  void deleteUndoneAndRedoneByKeys() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y", "c@x.y", "d@x.y"});
    TVirtualListBox* box = form_->EmailListBox();
    Activate();
    box->setFocus();
    SelectRows(box, 1, 2);
    // Deleting rows 1 and 2 removes b and c, and Undo now names the command.
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(Lines(form_->EmailList()), (V{"a@x.y", "d@x.y"}));
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Delete"));
    QVERIFY(Undo()->isEnabled());
    QVERIFY(!Redo()->isEnabled());

    PressUndo();
    QCOMPARE(Lines(form_->EmailList()), (V{"a@x.y", "b@x.y", "c@x.y", "d@x.y"}));
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("4 Emails"));
    QCOMPARE(Redo()->text(), QStringLiteral("&Redo Delete"));
    // Undoing the only step disables Undo and drops the command name from it.
    QVERIFY(!Undo()->isEnabled());
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo"));

    // Redo by Ctrl+Shift+Z, then undo once more and redo by Ctrl+Y, so both redo keys are checked.
    Press(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(Lines(form_->EmailList()), (V{"a@x.y", "d@x.y"}));
    PressUndo();
    Press(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(Lines(form_->EmailList()), (V{"a@x.y", "d@x.y"}));
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("2 Emails"));
  }

  void selectAllDeleteAndClearCanBeUndone() {
    Fill(3000);
    const V before = Lines(form_->EmailList());
    TVirtualListBox* box = form_->EmailListBox();
    Activate();
    box->setFocus();
    // Ctrl+A selects all and Ctrl+Delete deletes the selection; with the list empty, Clean List is
    // disabled.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(form_->EmailList()->Count(), 0);
    QVERIFY(!Action("actCleanList")->isEnabled());
    PressUndo();
    QVERIFY(Lines(form_->EmailList()) == before);
    QVERIFY(Action("actCleanList")->isEnabled());
    QVERIFY(Action("actClearEmails")->isEnabled());

    ql::ui::QueueMessageBoxAnswer(TMessageResult::Yes);
    // Ctrl+Shift+Delete clears the list after a confirmation answered Yes from the queue.
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form_->EmailList()->Count(), 0);
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Clear"));
    PressUndo();
    QVERIFY(Lines(form_->EmailList()) == before);
    // The pane count uses the locale's number format, so 3000 may show a group separator.
    QCOMPARE(form_->EmailsPaneText(), QLocale().toString(3000) + QStringLiteral(" Emails"));
    // The Delete taken back went with the new command; the Clear can be made again.
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo"));
    QCOMPARE(Redo()->text(), QStringLiteral("&Redo Clear"));
  }

  // Fill gives 5000 lines with repeats and bad ones, plus one Remove List entry; Clean List must
  // shrink the list, undo must restore the same lines in order along with the pane count and list
  // box row count, and redo must give the cleaned result again.
  void cleanListUndoneAndRedone() {
    Fill(5000);
    form_->RemoveList()->Add("user1@example.com");
    const V before = Lines(form_->EmailList());
    Activate();
    form_->EmailListBox()->setFocus();
    Action("actCleanList")->trigger();
    const V after = Lines(form_->EmailList());
    QVERIFY(after.size() < before.size());
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Clean List"));
    PressUndo();
    QVERIFY(Lines(form_->EmailList()) == before);
    QCOMPARE(form_->EmailsPaneText(), QLocale().toString(5000) + QStringLiteral(" Emails"));
    QCOMPARE(form_->EmailListBox()->RowCount(), 5000);
    QCOMPARE(Redo()->text(), QStringLiteral("&Redo Clean List"));
    Press(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QVERIFY(Lines(form_->EmailList()) == after);
    // CountText builds the pane text from a count and a noun; used here because the cleaned count
    // isn't fixed by the test.
    QCOMPARE(form_->EmailsPaneText(),
             TformMain::CountText(static_cast<int>(after.size()), QStringLiteral("Email")));
    // Saving keeps the history.
    ql::ui::QueueFileDialogAnswer({true, {config_->File("saved.adr")}, 1});
    // Saving through a queued file dialog answer leaves the undo history in place.
    Action("actSaveFile")->trigger();
    QVERIFY(Undo()->isEnabled());
    PressUndo();
    QVERIFY(Lines(form_->EmailList()) == before);
  }

  // On the Remove List page the entries keep sorted order: adding c goes between b and d, and
  // editing b to z moves it to the end.
  void removeListPageCommands() {
    form_->RemoveList()->AddLines({"b@x.y", "d@x.y"});
    form_->PagesWidget()->setCurrentIndex(1);
    TVirtualListBox* box = form_->RemoveListBox();
    Activate();
    box->setFocus();
    ql::test::AnswerNextModal([](QDialog* dialog) {
      qobject_cast<TformAddEditDlg*>(dialog)->SetEmail(QStringLiteral("c@x.y"));
      dialog->done(ql::ui::mrOk);
    });
    QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(Lines(form_->RemoveList()), (V{"b@x.y", "c@x.y", "d@x.y"}));
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Add"));
    Activate();  // again, after the dialog
    box->setFocus();
    SelectRows(box, 0, 0);
    ql::test::AnswerNextModal([](QDialog* dialog) {
      qobject_cast<TformAddEditDlg*>(dialog)->SetEmail(QStringLiteral("z@x.y"));
      dialog->done(ql::ui::mrOk);
    });
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(Lines(form_->RemoveList()), (V{"c@x.y", "d@x.y", "z@x.y"}));
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Edit"));
    Activate();
    box->setFocus();
    // The first undo takes back the Edit, the second the Add; the Email list is never touched.
    PressUndo();
    QCOMPARE(Lines(form_->RemoveList()), (V{"b@x.y", "c@x.y", "d@x.y"}));
    QCOMPARE(form_->RemovesPaneText(), QStringLiteral("3 Removes"));
    PressUndo();
    QCOMPARE(Lines(form_->RemoveList()), (V{"b@x.y", "d@x.y"}));
    QCOMPARE(form_->EmailList()->Count(), 0);
    // Made again from the other page: the Remove List's page comes back.
    form_->PagesWidget()->setCurrentIndex(0);
    form_->EmailListBox()->setFocus();
    // Redo with the Email page shown switches back to page 1, where the command was made.
    Press(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(form_->PagesWidget()->currentIndex(), 1);
    QCOMPARE(Lines(form_->RemoveList()), (V{"b@x.y", "c@x.y", "d@x.y"}));
  }

  void moveToRemoveListUndoneInBothLists() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y", "c@x.y"});
    form_->RemoveList()->AddLines({"B@x.y", "z@x.y"});
    TVirtualListBox* box = form_->EmailListBox();
    Activate();
    box->setFocus();
    SelectRows(box, 0, 1);
    Action("actMoveToRemoveList")->trigger();
    QCOMPARE(Lines(form_->EmailList()), (V{"c@x.y"}));
    QCOMPARE(Lines(form_->RemoveList()), (V{"a@x.y", "B@x.y", "z@x.y"}));
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Move to Remove List"));
    PressUndo();
    QCOMPARE(Lines(form_->EmailList()), (V{"a@x.y", "b@x.y", "c@x.y"}));
    QCOMPARE(Lines(form_->RemoveList()), (V{"B@x.y", "z@x.y"}));
    QCOMPARE(form_->RemovesPaneText(), QStringLiteral("2 Removes"));
  }

  void openMergingUndone() {
    const QString file = config_->File("more.adr");
    ql::test::WriteFile(file, "n@x.y\r\nm@x.y\r\n");
    form_->EmailList()->Add("kept@x.y");
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    Action("actOpenFile")->trigger();
    // Open merges the file's two lines into the list, making 3; undo leaves only the line that was
    // there before.
    QCOMPARE(form_->EmailList()->Count(), 3);
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Open"));
    Activate();
    form_->EmailListBox()->setFocus();
    PressUndo();
    QCOMPARE(Lines(form_->EmailList()), (V{"kept@x.y"}));
    // A new command forgets what could be made again.
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    // A second Open after the undo clears what could have been redone.
    Action("actOpenFile")->trigger();
    QVERIFY(!Redo()->isEnabled());
    QCOMPARE(Redo()->text(), QStringLiteral("&Redo"));
  }

  // Cancelled at the start of its work (the Cancel button pressed at once):
  // the lists as before, nothing to undo, and the step before still there.
  void cancelledCommandsLeaveNoStep() {
    // 2000 lines plus the 2 opened give 2002; the hook requests cancel as soon as each command's
    // work starts, so neither Clean List nor the second Open changes the list, and Undo still
    // names the first Open, whose undo returns to 2000.
    Fill(2000);
    const QString file = config_->File("more.adr");
    ql::test::WriteFile(file, "n@x.y\r\nm@x.y\r\n");
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    Action("actOpenFile")->trigger();
    const V before = Lines(form_->EmailList());
    ql::ui::SetWorkStartHookForTesting([this] { form_->Progress().RequestCancel(); });
    Action("actCleanList")->trigger();
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    Action("actOpenFile")->trigger();
    // Clears the hook so that later commands run to the end.
    ql::ui::SetWorkStartHookForTesting({});
    QVERIFY(Lines(form_->EmailList()) == before);
    QCOMPARE(form_->EmailsPaneText(), QLocale().toString(2002) + QStringLiteral(" Emails"));
    QCOMPARE(form_->EmailListBox()->RowCount(), 2002);
    QCOMPARE(Undo()->text(), QStringLiteral("&Undo Open"));
    Action("actUndo")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 2000);
  }

  // After every command, its undo and its redo, each action's enabled state is
  // what the lists, the page shown and its selection give.
  void enabledStatesFollowEveryCommandUndoAndRedo() {
    const QString file = config_->File("more.adr");
    ql::test::WriteFile(file, "n@x.y\r\nm@x.y\r\nn@x.y\r\n");
    // Includes a case variant of a and an address with a double @.
    form_->EmailList()->AddLines({"a@x.y", "b@x.y", "c@x.y", "A@x.y", "bad@@x.y"});
    form_->RemoveList()->AddLines({"r@x.y"});
    Activate();
    // Works out each action's expected state from the page shown, the active box's selection count
    // and the list counts: Edit only with exactly one row selected, Move only on the Email page
    // with a selection, Clean and Split from the Email list even on the Remove page, Clear from
    // the active list.
    const auto expectRuleStates = [this](const char* where) {
      const bool emailsShown = form_->PagesWidget()->currentIndex() == 0;
      const long long selected = form_->ActiveListBox()->SelectedCount();
      const bool hasEmails = form_->EmailList()->Count() > 0;
      const struct {
        const char* action;
        bool enabled;
      } rules[] = {
          {"actEditEmail", selected == 1},
          {"actDeleteEmail", selected > 0},
          {"actClearEmails", form_->ActiveList()->Count() > 0},
          {"actCleanList", hasEmails},
          {"actSplitList", hasEmails},
          {"actMoveToRemoveList", emailsShown && selected > 0},
          {"actOpenFile", true},
          {"actAddEmail", true},
      };
      for (const auto& rule : rules)
        QVERIFY2(Action(rule.action)->isEnabled() == rule.enabled,
                 qPrintable(QStringLiteral("%1 after %2").arg(rule.action, where)));
    };
    // Queues an answer for the next modal dialog that enters the given line and closes it with Ok.
    const auto addLine = [](const char* line) {
      ql::test::AnswerNextModal([line](QDialog* dialog) {
        qobject_cast<TformAddEditDlg*>(dialog)->SetEmail(QString::fromLatin1(line));
        dialog->done(ql::ui::mrOk);
      });
    };
    // Each command names its page, the rows to select beforehand (-1 for none) and what runs it.
    const struct {
      const char* name;
      int page;
      int first, last;  // rows selected before (-1: none)
      std::function<void()> run;
    } commands[] = {
        {"Add", 0, -1, -1,
         [&] {
           addLine("new@x.y");
           Action("actAddEmail")->trigger();
         }},
        {"Edit", 0, 1, 1,
         [&] {
           addLine("e@x.y");
           Action("actEditEmail")->trigger();
         }},
        {"Delete", 0, 0, 1, [&] { Action("actDeleteEmail")->trigger(); }},
        {"Move", 0, 0, 0, [&] { Action("actMoveToRemoveList")->trigger(); }},
        {"Clean", 0, -1, -1, [&] { Action("actCleanList")->trigger(); }},
        {"Open", 0, 0, 0,
         [&] {
           ql::ui::QueueFileDialogAnswer({true, {file}, 1});
           Action("actOpenFile")->trigger();
         }},
        {"Clear", 0, 0, 0,
         [&] {
           ql::ui::QueueMessageBoxAnswer(TMessageResult::Yes);
           Action("actClearEmails")->trigger();
         }},
        {"Add on Removes", 1, -1, -1,
         [&] {
           addLine("s@x.y");
           Action("actAddEmail")->trigger();
         }},
        {"Delete on Removes", 1, 0, 0, [&] { Action("actDeleteEmail")->trigger(); }},
        {"Clear on Removes", 1, -1, -1,
         [&] {
           ql::ui::QueueMessageBoxAnswer(TMessageResult::Yes);
           Action("actClearEmails")->trigger();
         }},
    };
    // Each command ends undone, so every command starts from the same lists; states are checked
    // after the command, its undo, its redo and a second undo, and Undo must be enabled, so every
    // command here must leave a step.
    for (const auto& command : commands) {
      form_->PagesWidget()->setCurrentIndex(command.page);
      TVirtualListBox* box = form_->ActiveListBox();
      box->clearSelection();
      if (command.first >= 0) SelectRows(box, command.first, command.last);
      const QString name = QString::fromLatin1(command.name);
      command.run();
      expectRuleStates(qPrintable(name));
      QVERIFY2(Undo()->isEnabled(), command.name);
      Undo()->trigger();
      expectRuleStates(qPrintable(name + QStringLiteral(" and Undo")));
      Redo()->trigger();
      expectRuleStates(qPrintable(name + QStringLiteral(" and Redo")));
      Undo()->trigger();
      expectRuleStates(qPrintable(name + QStringLiteral(" and Undo again")));
      // Stops at the first failing command, since later ones would start from a wrong state.
      if (QTest::currentTestFailed()) return;
    }
  }

  // Add selects the new line and shows it; Delete selects the line after the
  // deleted ones, so a second Delete goes on; Undo selects what it brings back.
  void selectionFollowsTheCommand() {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) lines.push_back("u" + std::to_string(i) + "@x.y");
    form_->EmailList()->AddLines(lines);
    TVirtualListBox* box = form_->EmailListBox();
    using R = std::vector<std::pair<int, int>>;
    Activate();
    box->setFocus();
    ql::test::AnswerNextModal([](QDialog* dialog) {
      qobject_cast<TformAddEditDlg*>(dialog)->SetEmail(QStringLiteral("new@x.y"));
      dialog->done(ql::ui::mrOk);
    });
    Action("actAddEmail")->trigger();
    // The new line goes to row 500, after the 500 existing ones, and is selected, current and
    // scrolled into view.
    QCOMPARE(box->SelectedRanges(), (R{{500, 500}}));
    QCOMPARE(box->currentIndex().row(), 500);
    QVERIFY(box->viewport()->rect().intersects(box->visualRect(box->currentIndex())));

    Activate();
    box->setFocus();
    SelectRows(box, 1, 2);
    // Deleting rows 1 and 2 (u1 and u2) selects row 1, now u3, so a second Ctrl+Delete removes u3
    // and u4 moves up.
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(box->SelectedRanges(), (R{{1, 1}}));
    QCOMPARE(form_->EmailList()->GetString(1), std::string("u3@x.y"));
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(form_->EmailList()->GetString(1), std::string("u4@x.y"));
    QCOMPARE(box->SelectedRanges(), (R{{1, 1}}));

    PressUndo();
    QCOMPARE(box->SelectedRanges(), (R{{1, 1}}));  // u3 back
    PressUndo();
    QCOMPARE(box->SelectedRanges(), (R{{1, 2}}));  // u1 and u2 back
    // The current row is the first one restored.
    QCOMPARE(box->currentIndex().row(), 1);
  }

  void commandsThatChangeNothingLeaveNoStep() {
    form_->RemoveList()->Add("a@x.y");
    form_->PagesWidget()->setCurrentIndex(1);
    ql::test::AnswerNextModal([](QDialog* dialog) {
      qobject_cast<TformAddEditDlg*>(dialog)->SetEmail(QStringLiteral("A@X.Y"));
      dialog->done(ql::ui::mrOk);
    });
    Action("actAddEmail")->trigger();
    QCOMPARE(form_->RemoveList()->Count(), 1);
    QVERIFY(!Undo()->isEnabled());
  }
};

QTEST_MAIN(TestMainFormUndo)
#include "tst_mainform_undo.moc"
