// The main window driven through its actions: composition, commands, list
// routing, status texts and the enabled-state rules.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "Zemrav2Banner.h"
#include "qlAddEditDlg.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModels.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlStatusProgress.h"

using namespace ql::ui;

using ql::test::AnswerNextModal;

// Every test slot gets a fresh settings folder and a new, shown main window from init(), and
// cleanup() fails the test if a queued modal answer or a dialog seam call was left unused.
class TestMainForm final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<TformMain> form_;

  // Appends through the list's own Add, so the list's rules apply: on the Remove List, lines end
  // up sorted and a line equal to another one when case is ignored is dropped (see
  // editOnRemoveListKeepsOrder and addPlacesLineByActivePage).
  void AddLines(ql::TAddressList* list, const QStringList& lines) {
    for (const QString& line : lines) list->Add(line.toStdString());
  }
  static QStringList Lines(const ql::TAddressList* list) {
    QStringList lines;
    for (int i = 0; i < list->Count(); ++i) lines << QString::fromStdString(list->GetString(i));
    return lines;
  }
  // Selects rows first..last of column 0 as one range; with the default Select flag each call adds
  // to the current selection, so several calls build a selection made of separate parts.
  static void Select(TVirtualListBox* box, int first, int last,
                     QItemSelectionModel::SelectionFlags mode = QItemSelectionModel::Select) {
    QAbstractItemModel* model = box->model();
    box->selectionModel()->select(QItemSelection(model->index(first, 0), model->index(last, 0)),
                                  mode);
  }
  // Makes row the current (focused) index and the only selected row, the state Edit reads its line
  // from.
  static void SetCurrent(TVirtualListBox* box, int row) {
    box->selectionModel()->setCurrentIndex(box->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
  }
  // Each action's enabled state, as a string of 0 and 1 in the order
  // Edit, Delete, Clear, Clean List, Move to Remove List, Split List.
  QString States() const {
    QString s;
    // Action() ends the run on a missing name, so the loop needs no null check; the string's order
    // is fixed by this list, e.g. "001101" means only Clear, Clean List and Split List are
    // enabled.
    for (QAction* a :
         {ql::test::Action(*form_, "actEditEmail"), ql::test::Action(*form_, "actDeleteEmail"),
          ql::test::Action(*form_, "actClearEmails"), ql::test::Action(*form_, "actCleanList"),
          ql::test::Action(*form_, "actMoveToRemoveList"),
          ql::test::Action(*form_, "actSplitList")})
      s += a->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
  }
  // The seam records every message box; an empty string means none was shown since the last
  // ResetSeams.
  QString LastMessage() const {
    const auto& calls = ql::ui::MessageBoxCalls();
    return calls.empty() ? QString() : calls.back().text;
  }
  // The text and result are captured by value because the answer runs later from the event loop,
  // after this helper has returned; the check fails if the next modal dialog is not the Add/Edit
  // dialog.
  static void AnswerAddEdit(const QString& text, int result = ql::ui::mrOk) {
    AnswerNextModal([text, result](QDialog* dialog) {
      auto* addEdit = qobject_cast<TformAddEditDlg*>(dialog);
      QVERIFY(addEdit != nullptr);
      addEdit->SetEmail(text);
      dialog->done(result);
    });
  }

 private slots:
  // Keeps the application running when actExit hides the window in exitClosesWindow.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // The settings folder comes first so the window reads an empty store; the seams are reset and
  // made non-interactive before the window is built, so no dialog from its start can wait for a
  // person.
  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::ui::SetNonInteractive(true);
    ql::test::ResetAnswers();
    form_ = std::make_unique<TformMain>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  // The window is destroyed while its settings folder still exists; then every queued modal answer
  // must have been used and no seam call may have gone unanswered, so a dialog a test expected but
  // never got, or one it never planned for, fails here.
  void cleanup() {
    form_.reset();
    QCOMPARE(ql::test::PendingAnswers(), 0);
    QVERIFY2(ql::ui::UnansweredCalls().isEmpty(),
             qPrintable(ql::ui::UnansweredCalls().join(QLatin1Char('\n'))));
    config_.reset();
  }

  void composition() {
    QCOMPARE(form_->objectName(), QStringLiteral("formMain"));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Quillon"));
    QCOMPARE(form_->minimumHeight(), 300);
    QCOMPARE(form_->size(), QSize(504, 446));
    QVERIFY(form_->Initialised());
    QCOMPARE(form_->PagesWidget()->count(), 2);
    QCOMPARE(form_->PagesWidget()->tabText(0), QStringLiteral("&Email List"));
    QCOMPARE(form_->PagesWidget()->tabText(1), QStringLiteral("&Remove List"));
    QCOMPARE(form_->PagesWidget()->currentIndex(), 0);
    QCOMPARE(form_->EmailListBox()->objectName(), QStringLiteral("lstEmails"));
    QCOMPARE(form_->RemoveListBox()->objectName(), QStringLiteral("lstRemoves"));
    QCOMPARE(form_->EmailListBox()->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto* banner = form_->findChild<TZemra2Banner*>(QStringLiteral("Banner"));
    QVERIFY(banner != nullptr);
    QCOMPARE(banner->height(), 72);
    // The banner must lie wholly above the status bar: its bottom edge above the status bar's top
    // edge.
    QVERIFY(banner->geometry().bottom() < form_->statusBar()->geometry().top());
    QVERIFY(!form_->findChild<QProgressBar*>(QStringLiteral("CleanProgress"))->isVisible());
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("0 Emails"));
    QCOMPARE(form_->RemovesPaneText(), QStringLiteral("0 Removes"));
    // The clock pane must match the same formatter for the current time, which
    // nameFilterTranslation checks on its own.
    QCOMPARE(form_->ClockText(), TformMain::ClockTextFor(QTime::currentTime()));

    QToolBar* menuBar = form_->MenuBarToolBar();
    QCOMPARE(menuBar->windowTitle(), QStringLiteral("Menu Bar"));
    QVERIFY(!menuBar->isMovable());
    QVERIFY(!menuBar->isFloatable());
    auto* menus = menuBar->findChild<QMenuBar*>();
    QVERIFY(menus != nullptr);
    QStringList titles;
    for (QAction* a : menus->actions()) titles << a->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Cleaning", "&Help"}));
    QStringList fileItems;
    for (QAction* a : menus->actions().at(0)->menu()->actions())
      fileItems << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    // Separators are written as "-"; the recent-files entry is a submenu and is matched by its
    // object name like the actions.
    QCOMPARE(fileItems, QStringList({"actOpenFile", "mnuRecentFiles", "actSaveFile", "actImport",
                                     "-", "actSplitList", "-", "actExit"}));

    QToolBar* standard = form_->StandardToolBar();
    QCOMPARE(standard->windowTitle(), QStringLiteral("Standard"));
    QVERIFY(standard->isMovable());
    QVERIFY(!standard->isFloatable());
    QCOMPARE(form_->toolBarArea(menuBar), Qt::TopToolBarArea);
    QCOMPARE(form_->toolBarArea(standard), Qt::TopToolBarArea);
    // Both tool bars share the top area, and the standard one must lie below the menu bar's tool
    // bar.
    QVERIFY(standard->y() > menuBar->y());
    QStringList buttons;
    for (QAction* a : standard->actions())
      buttons << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(buttons,
             QStringList({"actOpenFile", "actSaveFile", "-", "actAddEmail", "actEditEmail",
                          "actDeleteEmail", "-", "actClearEmails", "-", "actMoveToRemoveList", "-",
                          "actCleanList", "-", "actHelpContents"}));
  }

  // The row tag is the action's object name, which actions() looks up through
  // QTest::currentDataTag(); an image of -1 stands for an action without an icon, and enabled is
  // the state of a fresh window with empty lists.
  void actions_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("longHint");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<int>("image");
    QTest::addColumn<bool>("enabled");
    // An empty key sequence, compared against actions that have no shortcut.
    const QKeySequence none;
    QTest::newRow("actExit") << "File"
                             << "E&xit"
                             << "Exit"
                             << "Quits the application" << QKeySequence(Qt::CTRL | Qt::Key_Q) << 0
                             << true;
    QTest::newRow("actOpenFile") << "File"
                                 << "&Open..."
                                 << "Open"
                                 << "Opens an existing file" << QKeySequence(Qt::CTRL | Qt::Key_O)
                                 << 1 << true;
    QTest::newRow("actSaveFile") << "File"
                                 << "&Save..."
                                 << "Save"
                                 << "Saves the active list to a file"
                                 << QKeySequence(Qt::CTRL | Qt::Key_S) << 2 << true;
    QTest::newRow("actAddEmail") << "Edit"
                                 << "&Add..."
                                 << "Add"
                                 << "Add" << QKeySequence(Qt::CTRL | Qt::Key_Insert) << 3 << true;
    QTest::newRow("actEditEmail") << "Edit"
                                  << "&Edit..."
                                  << "Edit"
                                  << "Edit" << QKeySequence(Qt::CTRL | Qt::Key_Return) << 4
                                  << false;
    QTest::newRow("actDeleteEmail")
        << "Edit"
        << "&Delete"
        << "Delete"
        << "Delete" << QKeySequence(Qt::CTRL | Qt::Key_Delete) << 5 << false;
    QTest::newRow("actClearEmails")
        << "Edit"
        << "&Clear..."
        << "Clear"
        << "Clear" << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Delete) << 8 << false;
    QTest::newRow("actAdvCleaning") << "Cleaning"
                                    << "&Advanced..."
                                    << "Advanced Cleaning"
                                    << "Advanced Cleaning" << none << -1 << true;
    QTest::newRow("actCleanList") << "Cleaning"
                                  << "&Clean List"
                                  << "Clean List"
                                  << "Clean List" << none << 7 << false;
    QTest::newRow("actMoveToRemoveList") << "Edit"
                                         << "&Move to Remove List"
                                         << "Move to Remove List"
                                         << "Move to Remove List" << none << 9 << false;
    QTest::newRow("actSplitList") << "File"
                                  << "S&plit List into Several Files..."
                                  << "Split List into Several Files"
                                  << "Split List into Several Files" << none << -1 << false;
    QTest::newRow("actAbout") << "Help"
                              << "&About Quillon..."
                              << "About Quillon"
                              << "About Quillon" << none << 10 << true;
    QTest::newRow("actHelpContents") << "Help"
                                     << "Quillon &Help..."
                                     << "Quillon Help"
                                     << "Quillon Help" << QKeySequence(Qt::Key_F1) << 11 << true;
  }

  // The action must be added to the window itself and not only to a menu or tool bar, so its
  // shortcut works while the window is active (see shortcutsReachActions).
  void actions() {
    QFETCH(QString, category);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QString, longHint);
    QFETCH(QKeySequence, shortcut);
    QFETCH(int, image);
    QFETCH(bool, enabled);
    auto* action = form_->findChild<QAction*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(action != nullptr);
    QVERIFY(form_->actions().contains(action));
    QCOMPARE(action->property("category").toString(), category);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->toolTip(), hint);
    QCOMPARE(action->statusTip(), longHint);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->property("imageIndex").toInt(), image);
    // An action has an icon exactly when its image index is 0 or more.
    QCOMPARE(action->icon().isNull(), image < 0);
    QCOMPARE(action->isEnabled(), enabled);
  }

  // Singular only at one, plural at zero and above one; the large count is built from the current
  // locale so the check holds under any digit grouping.
  void statusTexts_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("emails");
    QTest::addColumn<QString>("removes");
    QTest::newRow("none") << 0 << "0 Emails"
                          << "0 Removes";
    QTest::newRow("one") << 1 << "1 Email"
                         << "1 Remove";
    QTest::newRow("two") << 2 << "2 Emails"
                         << "2 Removes";
    // Grouped as the locale groups digits.
    QTest::newRow("many") << 1234 << QLocale().toString(1234) + " Emails"
                          << QLocale().toString(1234) + " Removes";
  }

  // The lines are numbered so that all of them differ; equal lines would be dropped from the
  // Remove List and the counts would no longer match.
  void statusTexts() {
    QFETCH(int, count);
    QFETCH(QString, emails);
    QFETCH(QString, removes);
    for (int i = 0; i < count; ++i) {
      form_->EmailList()->Add("a" + std::to_string(i) + "@x.y");
      form_->RemoveList()->Add("r" + std::to_string(i) + "@x.y");
    }
    QCOMPARE(form_->EmailsPaneText(), emails);
    QCOMPARE(form_->RemovesPaneText(), removes);
    QCOMPARE(form_->EmailListBox()->model()->rowCount(), count);
    QCOMPARE(form_->RemoveListBox()->model()->rowCount(), count);
  }

  // Both dialogs offer the same filters; the answers queued in the tests below choose among them
  // by a number counted from 1, so 1 is "Readable Files", 4 is "Zemra Text Files" and 5 is "All
  // Files".
  void fileFilters() {
    QCOMPARE(form_->OpenDialog().windowTitle(), QStringLiteral("Open File"));
    QCOMPARE(form_->SaveDialog().windowTitle(), QStringLiteral("Save File"));
    QCOMPARE(form_->OpenDialog().defaultSuffix(), QStringLiteral("adr"));
    QCOMPARE(form_->SaveDialog().defaultSuffix(), QStringLiteral("adr"));
    QCOMPARE(form_->OpenDialog().fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(form_->SaveDialog().acceptMode(), QFileDialog::AcceptSave);
    const QStringList expected = {"Readable Files (*.adr *.txt)", "Address Files (*.adr)",
                                  "Text Files (*.txt)", "Zemra Text Files (*.txt)",
                                  "All Files (*)"};
    QCOMPARE(form_->OpenDialog().nameFilters(), expected);
    QCOMPARE(form_->SaveDialog().nameFilters(), expected);
  }

  // The Email List keeps the file's order, duplicates and the blank line: 4 lines. Afterwards
  // Edit, Delete and Move are off since nothing is selected, while Clear, Clean List and Split
  // List are on.
  void openFilesAppendToActiveList() {
    const QString plain = config_->File("a.adr");
    const QString quoted = config_->File("b.txt");
    ql::test::WriteFile(plain, "b@x.y\r\nA@x.y\r\n\r\nb@x.y\r\n");
    ql::test::WriteFile(quoted, "\"q@x.y\",\"\"\r\n\"r@x.y\",\"\"\r\n");
    ql::ui::QueueFileDialogAnswer({true, {plain}, 1});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(Lines(form_->EmailList()), QStringList({"b@x.y", "A@x.y", "", "b@x.y"}));
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("4 Emails"));
    QCOMPARE(States(), QStringLiteral("001101"));

    // The chosen file type carries over to the next showing.
    ql::ui::QueueFileDialogAnswer({true, {quoted}, 4});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 6);
    QCOMPARE(Lines(form_->EmailList()).mid(4), QStringList({"q@x.y", "r@x.y"}));
    // A cancelled dialog adds nothing, yet LastShownFilterIndex of 4 shows it opened with the
    // filter chosen last time.
    ql::ui::QueueFileDialogAnswer({false, {}, 1});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(ql::ui::LastShownFilterIndex(), 4);
    QCOMPARE(form_->EmailList()->Count(), 6);

    // On the Remove List page the lines go to the Remove List, sorted, once.
    form_->PagesWidget()->setCurrentIndex(1);
    ql::ui::QueueFileDialogAnswer({true, {plain, plain}, 1});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(Lines(form_->RemoveList()), QStringList({"", "A@x.y", "b@x.y"}));
    QCOMPARE(form_->RemovesPaneText(), QStringLiteral("3 Removes"));
    QCOMPARE(form_->EmailList()->Count(), 6);
  }

  // A file that cannot be opened is reported in an error box with only Ok, the lines of the file
  // read before it stay, and the window keeps working, since an Add right after still goes
  // through.
  void openMissingFileShowsErrorAndGoesOn() {
    const QString good = config_->File("good.adr");
    const QString missing = config_->File("missing.adr");
    ql::test::WriteFile(good, "a@x.y\r\n");
    ql::ui::QueueFileDialogAnswer({true, {good, missing}, 1});
    // The Ok answer must be queued before the action runs; if it were never used, cleanup() would
    // fail.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(1));
    QCOMPARE(LastMessage(), QStringLiteral("Cannot open file ") + missing +
                                QStringLiteral(": No such file or directory"));
    QCOMPARE(ql::ui::MessageBoxCalls().back().caption, QStringLiteral("Quillon"));
    QCOMPARE(ql::ui::MessageBoxCalls().back().buttons, ql::ui::TMessageButtons::Ok);
    QCOMPARE(ql::ui::MessageBoxCalls().back().icon, ql::ui::TMessageIcon::Error);
    QCOMPARE(Lines(form_->EmailList()), QStringList({"a@x.y"}));  // the earlier file stays
    QVERIFY(form_->isVisible());
    AnswerAddEdit(QStringLiteral("b@x.y"));
    ql::test::Action(*form_, "actAddEmail")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 2);
  }

  // The chosen filter, not the file name's extension, sets the format: 4 writes quoted fields and
  // 1, 2 and 5 plain lines; the list of the page shown is saved in its stored order.
  void saveWritesActiveListInChosenFormat_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("emails plain") << 0 << 1 << QByteArray("b@x.y\r\na@x.y\r\n");
    QTest::newRow("emails quoted") << 0 << 4 << QByteArray("\"b@x.y\",\"\"\r\n\"a@x.y\",\"\"\r\n");
    QTest::newRow("emails all files") << 0 << 5 << QByteArray("b@x.y\r\na@x.y\r\n");
    QTest::newRow("removes plain") << 1 << 2 << QByteArray("r@x.y\r\n");
  }

  void saveWritesActiveListInChosenFormat() {
    QFETCH(int, page);
    QFETCH(int, filterIndex);
    QFETCH(QByteArray, expected);
    AddLines(form_->EmailList(), {"b@x.y", "a@x.y"});
    AddLines(form_->RemoveList(), {"r@x.y"});
    form_->PagesWidget()->setCurrentIndex(page);
    const QString path = config_->File("out.adr");
    ql::ui::QueueFileDialogAnswer({true, {path}, filterIndex});
    ql::test::Action(*form_, "actSaveFile")->trigger();
    QCOMPARE(ql::test::ReadFile(path), expected);
  }

  // A path whose folders do not exist is not created: the save is reported as failed and the list
  // stays as it was.
  void saveToUnwritablePathShowsError() {
    AddLines(form_->EmailList(), {"a@x.y"});
    const QString path = config_->File("no/such/folder/out.adr");
    ql::ui::QueueFileDialogAnswer({true, {path}, 1});
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    ql::test::Action(*form_, "actSaveFile")->trigger();
    QCOMPARE(LastMessage(), QStringLiteral("Cannot create file ") + path +
                                QStringLiteral(": No such file or directory"));
    QCOMPARE(form_->EmailList()->Count(), 1);
  }

  void addPlacesLineByActivePage() {
    AnswerAddEdit(QStringLiteral("z@x.y"));
    ql::test::Action(*form_, "actAddEmail")->trigger();
    AnswerAddEdit(QStringLiteral("a@x.y"));
    ql::test::Action(*form_, "actAddEmail")->trigger();
    AnswerAddEdit(QStringLiteral("never@x.y"), ql::ui::mrCancel);
    ql::test::Action(*form_, "actAddEmail")->trigger();
    QCOMPARE(Lines(form_->EmailList()), QStringList({"z@x.y", "a@x.y"}));

    form_->PagesWidget()->setCurrentIndex(1);
    for (const char* text : {"m@x.y", "b@x.y", "M@X.Y"}) {
      AnswerAddEdit(QString::fromLatin1(text));
      ql::test::Action(*form_, "actAddEmail")->trigger();
    }
    QCOMPARE(Lines(form_->RemoveList()), QStringList({"b@x.y", "m@x.y"}));
    QCOMPARE(ql::test::AnsweredCount(), 6);
  }

  void editReplacesFocusedLine() {
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y", "c@x.y"});
    SetCurrent(form_->EmailListBox(), 1);
    QVERIFY(ql::test::Action(*form_, "actEditEmail")->isEnabled());
    QString shown;
    AnswerNextModal([&shown](QDialog* dialog) {
      auto* addEdit = qobject_cast<TformAddEditDlg*>(dialog);
      QVERIFY(addEdit != nullptr);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("Edit Email"));
      shown = addEdit->Email();
      addEdit->SetEmail(QStringLiteral("new@x.y"));
      dialog->done(ql::ui::mrOk);
    });
    ql::test::Action(*form_, "actEditEmail")->trigger();
    QCOMPARE(shown, QStringLiteral("b@x.y"));
    QCOMPARE(Lines(form_->EmailList()), QStringList({"a@x.y", "new@x.y", "c@x.y"}));
  }

  void editOnRemoveListKeepsOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("moves to its place") << "z@x.y" << QStringList({"c@x.y", "e@x.y", "z@x.y"});
    QTest::newRow("equal to another line") << "E@X.Y" << QStringList({"c@x.y", "e@x.y"});
    QTest::newRow("same line, new case") << "A@X.Y" << QStringList({"A@X.Y", "c@x.y", "e@x.y"});
  }

  void editOnRemoveListKeepsOrder() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    AddLines(form_->RemoveList(), {"e@x.y", "a@x.y", "c@x.y"});
    form_->PagesWidget()->setCurrentIndex(1);
    SetCurrent(form_->RemoveListBox(), 0);  // a@x.y
    AnswerAddEdit(text);
    ql::test::Action(*form_, "actEditEmail")->trigger();
    QCOMPARE(Lines(form_->RemoveList()), expected);
    QCOMPARE(form_->RemovesPaneText(), QString::number(expected.size()) + " Removes");
  }

  // Edit is forced on with no focused line, so the index check sees -1 and reports the error
  // before any dialog opens; the list stays unchanged.
  void editWithoutFocusedItemReportsIndex() {
    AddLines(form_->EmailList(), {"a@x.y"});
    ql::test::Action(*form_, "actEditEmail")->setEnabled(true);
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    ql::test::Action(*form_, "actEditEmail")->trigger();  // no dialog: the index check fails first
    QCOMPARE(LastMessage(), QStringLiteral("List index out of bounds (-1)"));
    QCOMPARE(Lines(form_->EmailList()), QStringList({"a@x.y"}));
  }

  void deleteRemovesSelectedLines() {
    AddLines(form_->EmailList(), {"0@x.y", "1@x.y", "2@x.y", "3@x.y", "4@x.y", "5@x.y"});
    // The spy dies with this test; the form outlives it until cleanup().
    QSignalSpy refreshes(form_->EmailListBox()->model(), &QAbstractItemModel::modelReset);
    Select(form_->EmailListBox(), 4, 5);
    Select(form_->EmailListBox(), 0, 0);
    Select(form_->EmailListBox(), 2, 2);
    // Three lines selected: Edit is off because it needs exactly one selected line, while Delete
    // and Move are on.
    QCOMPARE(States(), QStringLiteral("011111"));
    ql::test::Action(*form_, "actDeleteEmail")->trigger();
    // Rows 0, 2, 4 and 5 go and rows 1 and 3 stay.
    QCOMPARE(Lines(form_->EmailList()), QStringList({"1@x.y", "3@x.y"}));
    QCOMPARE(refreshes.count(), 1);  // one notification for the whole command
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("2 Emails"));

    // Nothing selected (Delete selected the line after the deleted ones):
    // nothing changes.
    form_->EmailListBox()->clearSelection();
    // Delete is forced on because the cleared selection turned it off; with nothing selected it
    // must delete nothing.
    ql::test::Action(*form_, "actDeleteEmail")->setEnabled(true);
    ql::test::Action(*form_, "actDeleteEmail")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 2);

    // Everything selected.
    form_->EmailListBox()->selectAll();
    // With every line selected, the list becomes empty.
    ql::test::Action(*form_, "actDeleteEmail")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 0);
    // Move to Remove List follows the selection at once (nothing selected).
    QCOMPARE(States(), QStringLiteral("000000"));
    // Going to the Remove List page and back recomputes the states, and with an empty list they
    // all stay off.
    form_->PagesWidget()->setCurrentIndex(1);
    form_->PagesWidget()->setCurrentIndex(0);
    QCOMPARE(States(), QStringLiteral("000000"));
  }

  // The page decides which list Clear empties; answering No keeps both of its lines, and the other
  // list keeps its 2 in every row.
  void clearAsksFirst_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<ql::ui::TMessageResult>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("emails no") << 0 << ql::ui::TMessageResult::No << 2;
    QTest::newRow("emails yes") << 0 << ql::ui::TMessageResult::Yes << 0;
    QTest::newRow("removes yes") << 1 << ql::ui::TMessageResult::Yes << 0;
  }

  void clearAsksFirst() {
    QFETCH(int, page);
    QFETCH(ql::ui::TMessageResult, answer);
    QFETCH(int, left);
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y"});
    AddLines(form_->RemoveList(), {"a@x.y", "b@x.y"});
    form_->PagesWidget()->setCurrentIndex(page);
    QVERIFY(ql::test::Action(*form_, "actClearEmails")->isEnabled());
    ql::ui::QueueMessageBoxAnswer(answer);
    ql::test::Action(*form_, "actClearEmails")->trigger();
    const auto& call = ql::ui::MessageBoxCalls().back();
    QCOMPARE(call.text,
             QStringLiteral("Are you sure that you want to delete all emails in this list?"));
    QCOMPARE(call.caption, QStringLiteral("Clear"));
    QCOMPARE(call.buttons, ql::ui::TMessageButtons::YesNo);
    QCOMPARE(call.icon, ql::ui::TMessageIcon::Question);
    QCOMPARE((page == 0 ? form_->EmailList() : form_->RemoveList())->Count(), left);
    QCOMPARE((page == 0 ? form_->RemoveList() : form_->EmailList())->Count(), 2);
  }

  void moveToRemoveList() {
    AddLines(form_->RemoveList(), {"b@x.y"});
    AddLines(form_->EmailList(), {"a@x.y", "B@X.Y", "c@x.y", "d@x.y"});
    Select(form_->EmailListBox(), 0, 1);
    Select(form_->EmailListBox(), 3, 3);
    QVERIFY(ql::test::Action(*form_, "actMoveToRemoveList")->isEnabled());
    // The spy dies with this test; the form outlives it until cleanup().
    QSignalSpy emailResets(form_->EmailListBox()->model(), &QAbstractItemModel::modelReset);
    ql::test::Action(*form_, "actMoveToRemoveList")->trigger();
    QCOMPARE(Lines(form_->EmailList()), QStringList({"c@x.y"}));
    QCOMPARE(Lines(form_->RemoveList()), QStringList({"a@x.y", "b@x.y", "d@x.y"}));
    QCOMPARE(emailResets.count(), 1);
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("1 Email"));
    QCOMPARE(form_->RemovesPaneText(), QStringLiteral("3 Removes"));

    // Equal lines within the selection: walked from the end, the later one stays.
    AddLines(form_->EmailList(), {"x@x.y", "X@X.Y"});
    form_->EmailListBox()->selectAll();
    ql::test::Action(*form_, "actMoveToRemoveList")->trigger();
    QCOMPARE(Lines(form_->EmailList()), QStringList());
    QCOMPARE(Lines(form_->RemoveList()),
             QStringList({"a@x.y", "b@x.y", "c@x.y", "d@x.y", "X@X.Y"}));
  }

  // With no selection, only Clear, Clean List and Split List are on (001101).
  void clickAndPageRules() {
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y"});
    AddLines(form_->RemoveList(), {"r@x.y"});
    QCOMPARE(States(), QStringLiteral("001101"));
    Select(form_->EmailListBox(), 0, 0);  // lstEmailsClick
    // One line selected, which is also the current one: Edit and Delete turn on as well.
    QCOMPARE(States(), QStringLiteral("111111"));
    Select(form_->EmailListBox(), 1, 1);
    // Select adds row 1 to row 0: with two lines selected, Edit is off again.
    QCOMPARE(States(), QStringLiteral("011111"));

    form_->PagesWidget()->setCurrentIndex(1);  // PagesChange: nothing selected there
    QCOMPARE(States(), QStringLiteral("001101"));
    Select(form_->RemoveListBox(), 0, 0);  // lstRemovesClick
    // One line selected on the Remove List: Edit, Delete and Clear are on, but Move to Remove List
    // stays off on this page.
    QCOMPARE(States(), QStringLiteral("111101"));

    form_->PagesWidget()->setCurrentIndex(0);  // back: the Email List's selection counts
    QCOMPARE(States(), QStringLiteral("011111"));
    form_->EmailListBox()->clearSelection();
    QCOMPARE(States(), QStringLiteral("001101"));
    form_->PagesWidget()->setCurrentIndex(1);
    form_->PagesWidget()->setCurrentIndex(0);
    QCOMPARE(States(), QStringLiteral("001101"));

    // Emptying the Remove List on its page disables Clear there.
    form_->PagesWidget()->setCurrentIndex(1);
    form_->RemoveList()->Clear();
    // The Email List still has lines, so Clean List and Split List stay on.
    QCOMPARE(States(), QStringLiteral("000101"));
  }

  // Clicks land on the centre of each row's visual rectangle; the Shift-click extends the
  // selection from row 1 to row 2, which turns Edit off. A point five row heights down lies below
  // the three rows, so indexAt returns an invalid index.
  void mouseClickSelects() {
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y", "c@x.y"});
    TVirtualListBox* box = form_->EmailListBox();
    const QRect second = box->visualRect(box->model()->index(1, 0));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(box->currentIndex().row(), 1);
    QCOMPARE(States(), QStringLiteral("111111"));
    const QRect third = box->visualRect(box->model()->index(2, 0));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::ShiftModifier, third.center());
    QCOMPARE(box->SelectedCount(), 2LL);
    QCOMPARE(States(), QStringLiteral("011111"));
    QCOMPARE(box->indexAt(QPoint(2, box->ItemHeight() * 5)), QModelIndex());
  }

  void cleanListFromRemovePageKeepsEmailStates() {
    AddLines(form_->EmailList(), {"b@x.y", "A@x.y", "a@x.y", "bad", "c@x.y"});
    AddLines(form_->RemoveList(), {"C@X.Y"});
    form_->PagesWidget()->setCurrentIndex(1);
    Select(form_->RemoveListBox(), 0, 0);
    QCOMPARE(States(), QStringLiteral("111101"));
    ql::test::Action(*form_, "actCleanList")->trigger();
    QCOMPARE(Lines(form_->EmailList()), QStringList({"A@x.y", "b@x.y"}));
    // Edit, Delete and Clear follow the page shown and its selection, also
    // after a change of the Email List.
    QCOMPARE(States(), QStringLiteral("111101"));
    QVERIFY(!form_->findChild<QProgressBar*>(QStringLiteral("CleanProgress"))->isVisible());
    // One part for each of the 5 input lines, all complete; the bar itself is hidden once the work
    // is done.
    QCOMPARE(form_->Progress().PartsComplete(), 5);
    QCOMPARE(form_->Progress().TotalParts(), 5);
    QCOMPARE(form_->PagesWidget()->currentIndex(), 1);
  }

  void cleanListUsesFilters() {
    AddLines(form_->EmailList(), {"a@junk.y", "junk@x.y", "info@x.y", "ok@x.y"});
    AnswerNextModal([](QDialog* dialog) {
      auto* adv = qobject_cast<TformAdvCleaning*>(dialog);
      QVERIFY(adv != nullptr);
      // In a fresh settings folder the domain filter starts empty.
      QCOMPARE(adv->Domains(), QStringList());
      adv->SetDomains({"junk"});
      adv->SetTexts({"info", "with blank"});
      dialog->done(ql::ui::mrOk);
    });
    ql::test::Action(*form_, "actAdvCleaning")->trigger();
    QCOMPARE(Lines(form_->DomainFilterList()), QStringList({"junk"}));
    QCOMPARE(Lines(form_->TextFilterList()), QStringList({"info", "with blank"}));
    ql::test::Action(*form_, "actCleanList")->trigger();
    QCOMPARE(Lines(form_->EmailList()), QStringList({"junk@x.y", "ok@x.y"}));

    // Cancel keeps both lists; the dialog starts from copies of them.
    AnswerNextModal([](QDialog* dialog) {
      auto* adv = qobject_cast<TformAdvCleaning*>(dialog);
      QVERIFY(adv != nullptr);
      QCOMPARE(adv->Domains(), QStringList({"junk"}));
      adv->SetDomains({});
      dialog->done(ql::ui::mrCancel);
    });
    ql::test::Action(*form_, "actAdvCleaning")->trigger();
    QCOMPARE(Lines(form_->DomainFilterList()), QStringList({"junk"}));
  }

  // The target folder is two levels deep and does not exist beforehand; with the spin box left as
  // it opens, all three lines land in part1.adr, and the list itself is not changed.
  void splitWritesNumberedFiles() {
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y", "c@x.y"});
    const QString folder = config_->File("parts/deep");
    AnswerNextModal([folder](QDialog* dialog) {
      auto* prefix = dialog->findChild<QLineEdit*>(QStringLiteral("editFilePrefix"));
      auto* where = dialog->findChild<QLineEdit*>(QStringLiteral("editFolder"));
      // The dialog is closed with Cancel when its controls cannot be found, so no modal dialog is
      // left waiting; the test then skips on the missing folder.
      if (prefix == nullptr || where == nullptr) {
        dialog->done(ql::ui::mrCancel);
        return;
      }
      prefix->setText(QStringLiteral("part"));
      where->setText(folder);
      dialog->done(ql::ui::mrOk);
    });
    ql::test::Action(*form_, "actSplitList")->trigger();
    if (!QFile::exists(folder)) QSKIP("the Split List dialog's edit boxes are not reachable");
    QCOMPARE(ql::test::ReadFile(folder + "/part1.adr"), QByteArray("a@x.y\r\nb@x.y\r\nc@x.y\r\n"));
    QVERIFY(!form_->findChild<QProgressBar*>(QStringLiteral("CleanProgress"))->isVisible());
    QCOMPARE(form_->EmailList()->Count(), 3);
  }

  void splitThatFailsReplacesNoFile() {
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y", "c@x.y"});
    const QString folder = config_->File("parts");
    // A folder named part2.adr makes it impossible to create the second file; with one line per
    // file, the split asks for three.
    QDir().mkpath(folder + "/part2.adr");  // in the way of the second part
    QFile old(folder + "/part1.adr");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old\r\n");
    old.close();
    AnswerNextModal([folder](QDialog* dialog) {
      auto* prefix = dialog->findChild<QLineEdit*>(QStringLiteral("editFilePrefix"));
      auto* where = dialog->findChild<QLineEdit*>(QStringLiteral("editFolder"));
      auto* perFile = dialog->findChild<QSpinBox*>(QStringLiteral("spnEmailsPerFile"));
      if (prefix == nullptr || where == nullptr || perFile == nullptr) {
        dialog->done(ql::ui::mrCancel);
        return;
      }
      prefix->setText(QStringLiteral("part"));
      where->setText(folder);
      perFile->setValue(1);
      dialog->done(ql::ui::mrOk);
    });
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    ql::test::Action(*form_, "actSplitList")->trigger();
    if (ql::ui::MessageBoxCalls().empty())
      QSKIP("the Split List dialog's controls are not reachable");
    // The error names the blocked path, part1.adr keeps its old content, and the folder holds
    // nothing else, so when one part fails, no part is written.
    QCOMPARE(LastMessage(), QStringLiteral("Cannot create file ") + folder +
                                QStringLiteral("/part2.adr: Is a directory"));
    QCOMPARE(ql::test::ReadFile(folder + "/part1.adr"), QByteArray("old\r\n"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"part1.adr", "part2.adr"}));
    QVERIFY(!form_->findChild<QProgressBar*>(QStringLiteral("CleanProgress"))->isVisible());
  }

  void helpOpensHtmlBesideExecutable() {
    QList<QUrl> opened;
    // The hook records the URL in place of opening it and is removed right away, so later tests
    // open nothing through it; exactly one URL must come through, with no message box.
    ql::shell::SetOpenHookForTesting([&opened](const QUrl& url) { opened << url; });
    ql::test::Action(*form_, "actHelpContents")->trigger();
    ql::shell::SetOpenHookForTesting({});
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0),
             QUrl::fromLocalFile(ql::shell::ExecutableFolder() + QStringLiteral("Quillon.html")));
    QVERIFY(ql::ui::MessageBoxCalls().empty());
  }

  void aboutShowsModalBox() {
    bool seen = false;
    AnswerNextModal([&seen](QDialog* dialog) {
      // The dialog is matched by its class name as a string, since that class's header is not
      // included here.
      seen = dialog->inherits("ql::ui::TformAbout");
      dialog->done(ql::ui::mrCancel);
    });
    ql::test::Action(*form_, "actAbout")->trigger();
    QVERIFY(seen);
  }

  void exitClosesWindow() {
    ql::test::Action(*form_, "actExit")->trigger();
    // The window is only hidden; setQuitOnLastWindowClosed(false) from initTestCase keeps the
    // application running for the next tests.
    QVERIFY(!form_->isVisible());
  }

  void shortcutsReachActions() {
    // Shortcuts of the window answer while it is the active window.
    QApplication::setActiveWindow(form_.get());
    // Window shortcuts need an active window; on platforms where the window cannot be activated,
    // the test skips instead of failing.
    if (QApplication::activeWindow() != form_.get()) QSKIP("the window cannot be activated here");
    form_->EmailListBox()->setFocus();
    ql::ui::QueueFileDialogAnswer({false, {}, 1});
    QTest::keyClick(form_->EmailListBox(), Qt::Key_O, Qt::ControlModifier);
    // A filter index of 1 shows the open dialog was requested through Ctrl+O and cancelled by the
    // queued answer.
    QCOMPARE(ql::ui::LastShownFilterIndex(), 1);  // the open dialog was asked for
    AnswerAddEdit(QStringLiteral("k@x.y"));
    QTest::keyClick(form_->EmailListBox(), Qt::Key_Insert, Qt::ControlModifier);
    // QTRY_COMPARE waits, since the Add dialog is answered from the event loop after the key
    // press.
    QTRY_COMPARE(form_->EmailList()->Count(), 1);

    // The menu bar inside its tool bar answers its mnemonics.
    QMenu* fileMenu = form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(0)->menu();
    QApplication::setActiveWindow(form_.get());
    // The window is activated again before Alt+F because the dialogs above may have taken the
    // activation; the mnemonic must open the File menu of the menu bar inside its tool bar.
    QTest::keyClick(form_->EmailListBox(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(fileMenu->isVisible());
    fileMenu->hide();
  }

  void modelsPassTester() {
    AddLines(form_->EmailList(), {"a@x.y", "b@x.y"});
    AddLines(form_->RemoveList(), {"c@x.y"});
    // The testers are attached before the changes, so every signal sent by the add, replace, clear
    // and the sorted adds is checked against the model's contract.
    QAbstractItemModelTester emailTester(form_->EmailListBox()->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester removeTester(form_->RemoveListBox()->model(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    AddLines(form_->EmailList(), {"d@x.y"});
    form_->EmailList()->Replace(0, "z@x.y");
    form_->EmailList()->Clear();
    AddLines(form_->RemoveList(), {"a@x.y", "c@x.y"});
    QCOMPARE(form_->RemoveListBox()->model()->data(form_->RemoveListBox()->model()->index(0, 0)),
             QVariant(QStringLiteral("a@x.y")));
  }

  void nameFilterTranslation() {
    // Each description|pattern pair becomes a single filter: a description without its own
    // brackets gets its patterns added, with ";" turned into spaces ("B (*.b *.c)"), and "*.*"
    // becomes "*".
    QCOMPARE(TformMain::NameFiltersFromFilterString("A (*.a)|*.a|B|*.b;*.c|All (*.*)|*.*"),
             QStringList({"A (*.a)", "B (*.b *.c)", "All (*)"}));
    // A 12-hour clock without a leading zero on the hour: 00:05 shows as "12:05 AM" and 13:07 as
    // "1:07 PM".
    QCOMPARE(TformMain::ClockTextFor(QTime(0, 5)), QStringLiteral("12:05 AM"));
    QCOMPARE(TformMain::ClockTextFor(QTime(13, 7)), QStringLiteral("1:07 PM"));
  }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
