// Files dropped on the pages, lines dragged out of the list boxes, File >
// Recent Files and the folder the file dialogs start in.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include "qlAddressList.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlRecentFiles.h"

namespace {

// Gathers the list's entries in row order as QStrings, so one QCOMPARE checks content, order and
// count together; an empty list gives an empty QStringList.
QStringList Lines(const ql::TAddressList* list) {
  QStringList lines;
  for (int i = 0; i < list->Count(); ++i) lines << QString::fromStdString(list->GetString(i));
  return lines;
}

// Drags files over target and drops them there; false when the drag was
// refused.
bool DropFiles(QWidget* target, const QStringList& files, const QString& text = QString()) {
  // URLs are set only when files are given and text only when it is non-empty, so a call with no
  // files builds a text-only drag, as dragsWithoutFilesAreRefused needs.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  if (!urls.isEmpty()) data.setUrls(urls);
  if (!text.isEmpty()) data.setText(text);
  // The enter and the drop both use the centre of the target, so both events land on the same
  // child widget.
  const QPoint pos = target->rect().center();
  QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A refused enter ends the drag here without any drop event, which is what makes the helper
  // return false.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // Success needs both an accepted drop and a copy action; a drop accepted as a move still counts
  // as a failure.
  return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// For a move, the button that changed is NoButton and buttons holds what is still pressed; press
// and release name LeftButton. Callers pass Qt::NoButton on release, the state after it. The
// global position is mapped from target.
void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Tags each quoted entry with " (quoted)", so one string list checks both path and format in
// Recent Files order, e.g. "quoted.txt (quoted)".
QStringList RecentPaths(const ql::ui::TformMain& form) {
  QStringList paths;
  for (const ql::ui::TRecentFile& item : form.RecentFiles().Items())
    paths << item.path + (item.quoted ? " (quoted)" : "");
  return paths;
}

}  // namespace

// Each test gets a new shown window from the fixture; Restart adds a second window on the same
// settings to check what a later run reads back.
class TstMainFormFiles final : public QObject {
  Q_OBJECT

 private slots:
  // Keeps the event loop from quitting once no window is left visible, since tests hide windows.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  // form_ points into the fixture and is not owned; a window that never shows fails the test
  // before its body runs.
  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    QVERIFY(fixture_->Shown());
    form_ = fixture_->Form();
  }
  void cleanup() {
    // The drag hook captures a local list of draggingLinesOutGivesTheirText by reference, so it
    // must not outlive that test.
    ql::ui::TVirtualListBox::SetDragHookForTesting({});
    fresh_.reset();  // before the fixture's settings folder
    // Fails the test whenever UnansweredCalls() is not empty, printing each entry on its own line.
    QVERIFY2(ql::ui::UnansweredCalls().isEmpty(),
             qPrintable(ql::ui::UnansweredCalls().join(QLatin1Char('\n'))));
    fixture_.reset();
  }

  void droppedFilesOpenIntoThePageList_data();
  void droppedFilesOpenIntoThePageList();
  void dragsWithoutFilesAreRefused();
  void dropOfAMissingFileSaysWhy();
  void draggingLinesOutGivesTheirText();
  void recentFilesMenu();
  void recentFilesPersistAndReopen();
  void missingRecentFileIsReportedAndRemoved();
  void dialogsStartInTheFolderLastUsed();
  void quotedFileOpenedAsPlainAsksOnce_data();
  void quotedFileOpenedAsPlainAsksOnce();
  void nulByteIsToldOnEveryOpenPath_data();
  void nulByteIsToldOnEveryOpenPath();
  void binaryFileIsAskedAboutFirst_data();
  void binaryFileIsAskedAboutFirst();

 private:
  QAction* Action(const QString& name) const { return form_->findChild<QAction*>(name); }
  // Every file a test writes and every path it expects goes through the fixture's folder, which
  // Restart keeps.
  QString File(const QString& name) const { return fixture_->Config().File(name); }
  // Queues an accepted dialog answer with one path and the filter index, then triggers File >
  // Open. With index 4 a file is recorded as quoted, as in recentFilesPersistAndReopen.
  void Open(const QString& file, int filterIndex = 1) {
    ql::ui::QueueFileDialogAnswer({true, {file}, filterIndex});
    Action("actOpenFile")->trigger();
  }
  void Save(const QString& file, int filterIndex = 1) {
    ql::ui::QueueFileDialogAnswer({true, {file}, filterIndex});
    Action("actSaveFile")->trigger();
  }
  // Builds a new window on the same settings, as the next run would.
  void Restart() {
    // The fixture's window is only hidden, since the fixture owns it and destroys it in cleanup.
    form_->hide();
    fresh_.reset();  // the window of an earlier restart goes first
    // On a second restart, the earlier window is destroyed before the new one is built, so the new
    // one reads the settings the old one left.
    fresh_ = std::make_unique<ql::ui::TformMain>();
    fresh_->show();
    QVERIFY(QTest::qWaitForWindowExposed(fresh_.get()));
    // From here on, Action, Open and Save act on the new window.
    form_ = fresh_.get();
  }

  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  // Owns only windows built by Restart; form_ never owns what it points to.
  std::unique_ptr<ql::ui::TformMain> fresh_;
  ql::ui::TformMain* form_ = nullptr;
};

void TstMainFormFiles::droppedFilesOpenIntoThePageList_data() {
  // Page 0 is the Email List and page 1 the Remove List; target names the widget the files are
  // dropped on.
  QTest::addColumn<int>("page");
  QTest::addColumn<QString>("target");  // "list" (the list box), "page" or a widget's name
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QStringList>("recent");  // most recent first
  // Read plain, each CRLF line is one entry and the blank last line stays as "".
  QTest::newRow("plain on the Email List")
      << 0 << "list" << QStringList{"plain.adr"} << QStringList{"b@x.y", "A@x.y", ""}
      << QStringList{"plain.adr"};
  // Read quoted, the blank middle line of quoted.txt gives no entry, and the file is listed as
  // quoted.
  QTest::newRow("quoted on the Email List")
      << 0 << "list" << QStringList{"quoted.txt"} << QStringList{"q@x.y", "r@x.y"}
      << QStringList{"quoted.txt (quoted)"};
  // Files are read in drop order, and the last one read leads Recent Files. mixed.txt has one
  // plain line, so it is read plain: its quoted line stays verbatim and its entry has no
  // "(quoted)".
  QTest::newRow("several, in their order")
      << 0 << "page" << QStringList{"quoted.txt", "mixed.txt", "plain.adr"}
      << QStringList{"q@x.y", "r@x.y", "\"s@x.y\",\"\"", "t@x.y", "b@x.y", "A@x.y", ""}
      << QStringList{"plain.adr", "mixed.txt", "quoted.txt (quoted)"};
  QTest::newRow("several on the Remove List")
      << 1 << "list" << QStringList{"plain.adr", "quoted.txt", "again.txt"}
      << QStringList{"", "A@x.y", "b@x.y", "q@x.y", "r@x.y"}
      << QStringList{"again.txt (quoted)", "quoted.txt (quoted)", "plain.adr"};
  // "Banner" is a widget found by object name; a drop there goes into the list of the page shown.
  QTest::newRow("on the banner, the Remove List shown")
      << 1 << "Banner" << QStringList{"plain.adr"} << QStringList{"", "A@x.y", "b@x.y"}
      << QStringList{"plain.adr"};
  QTest::newRow("on the Remove List page")
      << 1 << "page" << QStringList{"quoted.txt"} << QStringList{"q@x.y", "r@x.y"}
      << QStringList{"quoted.txt (quoted)"};
}

void TstMainFormFiles::droppedFilesOpenIntoThePageList() {
  QFETCH(int, page);
  QFETCH(QString, target);
  QFETCH(QStringList, files);
  QFETCH(QStringList, lines);
  QFETCH(QStringList, recent);
  ql::test::WriteFile(File("plain.adr"), "b@x.y\r\nA@x.y\r\n\r\n");
  ql::test::WriteFile(File("quoted.txt"), "\"q@x.y\",\"\"\r\n\r\n\"r@x.y\",\"\"\r\n");
  ql::test::WriteFile(File("again.txt"), "\"a@x.y\",\"\"\r\n");
  ql::test::WriteFile(File("mixed.txt"), "\"s@x.y\",\"\"\r\nt@x.y\r\n");  // one plain line
  QStringList paths;
  for (const QString& file : files) paths << File(file);
  form_->PagesWidget()->setCurrentIndex(page);
  ql::ui::TVirtualListBox* box = page == 0 ? form_->EmailListBox() : form_->RemoveListBox();
  // Picks the drop target from the row: the list box's viewport, the page widget itself, or a
  // named child.
  QWidget* widget = target == "list"   ? box->viewport()
                    : target == "page" ? form_->PagesWidget()->widget(page)
                                       : form_->findChild<QWidget*>(target);
  QVERIFY(widget != nullptr);
  QVERIFY(DropFiles(widget, paths));
  ql::TAddressList* list = page == 0 ? form_->EmailList() : form_->RemoveList();
  // QTRY_COMPARE waits, because a dropped file is opened only after the drop has ended.
  QTRY_COMPARE(Lines(list), lines);
  // The list of the other page must stay empty.
  QCOMPARE((page == 0 ? form_->RemoveList() : form_->EmailList())->Count(), 0);
  QVERIFY(!form_->ListModified(list));  // all of it is in files
  QStringList expected;
  for (const QString& item : recent) expected << File(item);
  QCOMPARE(RecentPaths(*form_), expected);
  QVERIFY(ql::ui::MessageBoxCalls().empty());
}

// Only text is dragged, so the enter is refused; qWait(20) lets queued events run before the list
// is checked unchanged.
void TstMainFormFiles::dragsWithoutFilesAreRefused() {
  form_->EmailList()->Add("keep@x.y");
  QVERIFY(!DropFiles(form_->EmailListBox()->viewport(), {}, QStringLiteral("dropped@x.y")));
  QTest::qWait(20);
  QCOMPARE(Lines(form_->EmailList()), QStringList({"keep@x.y"}));
  // The tab bar shows the page a drag rests on.
  QVERIFY(form_->PagesWidget()->tabBar()->changeCurrentOnDrag());
}

// Three files with the missing one in the middle: a single error and a single Ok answer.
void TstMainFormFiles::dropOfAMissingFileSaysWhy() {
  ql::test::WriteFile(File("first.adr"), "a@x.y\r\n");
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  QVERIFY(DropFiles(form_->EmailListBox()->viewport(),
                    {File("first.adr"), File("missing.adr"), File("first.adr")}));
  QTRY_COMPARE(ql::ui::MessageBoxCalls().size(), size_t(1));
  QCOMPARE(ql::ui::MessageBoxCalls().front().text,
           "Cannot open file " + File("missing.adr") + ": No such file or directory");
  QCOMPARE(Lines(form_->EmailList()), QStringList({"a@x.y"}));  // the files before it
  // Recent Files gets first.adr once.
  QCOMPARE(RecentPaths(*form_), QStringList({File("first.adr")}));
}

// Rows 1, 2 and 4 are selected: the mime data is text/plain only, the rows joined by "\n" with no
// newline after the last.
void TstMainFormFiles::draggingLinesOutGivesTheirText() {
  for (const char* line : {"l0@x.y", "l1@x.y", "l2@x.y", "l3@x.y", "l4@x.y"})
    form_->EmailList()->Add(line);
  ql::ui::TVirtualListBox* box = form_->EmailListBox();
  QItemSelectionModel* selection = box->selectionModel();
  auto row = [box](int r) { return box->model()->index(r, 0); };
  selection->select(QItemSelection(row(1), row(2)), QItemSelectionModel::Select);
  selection->select(row(4), QItemSelectionModel::Select);
  std::unique_ptr<QMimeData> data(box->CreateSelectionMimeData());
  QCOMPARE(data->formats(), QStringList({"text/plain"}));
  QCOMPARE(data->text(), QStringLiteral("l1@x.y\nl2@x.y\nl4@x.y"));

  // Pressed on the selection and moved: the selection is dragged out.
  QStringList dragged;
  ql::ui::TVirtualListBox::SetDragHookForTesting(
      [&dragged](const QMimeData& d) { dragged << d.text(); });
  // Row 2 is inside the selection, so a press there starts a possible drag.
  const QPoint start = box->visualRect(row(2)).center();
  SendMouse(box->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
  // Pressing on a selected row keeps all three rows selected instead of collapsing to one.
  QCOMPARE(box->SelectedCount(), 3LL);  // kept for the drag
  SendMouse(box->viewport(), QEvent::MouseMove, start + QPoint(0, 1), Qt::LeftButton);
  QVERIFY(dragged.isEmpty());  // not yet: within the start distance
  // Moving past startDragDistance starts the drag, and the hook receives its mime data instead of
  // a real drag being run.
  SendMouse(box->viewport(), QEvent::MouseMove,
            start + QPoint(QApplication::startDragDistance() + 5, 0), Qt::LeftButton);
  QCOMPARE(dragged, QStringList({"l1@x.y\nl2@x.y\nl4@x.y"}));
  SendMouse(box->viewport(), QEvent::MouseButtonRelease, start, Qt::NoButton);
  QCOMPARE(box->SelectedCount(), 3LL);
  QCOMPARE(form_->EmailList()->Count(), 5);  // a copy: nothing leaves the list

  // Pressed on the selection and released in place: a plain click.
  SendMouse(box->viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
  SendMouse(box->viewport(), QEvent::MouseButtonRelease, start, Qt::NoButton);
  // A press and release without a move collapses the selection to the pressed row and makes it
  // current.
  QCOMPARE(box->SelectedCount(), 1LL);
  QVERIFY(selection->isSelected(row(2)));
  QCOMPARE(box->currentIndex().row(), 2);

  // Pressed beside the selection and moved: selects as before, drags nothing.
  dragged.clear();
  // Row 0 is outside the selection, so press, move and release select rows 0 to 3, four rows, and
  // start no drag.
  const QPoint other = box->visualRect(row(0)).center();
  SendMouse(box->viewport(), QEvent::MouseButtonPress, other, Qt::LeftButton);
  SendMouse(box->viewport(), QEvent::MouseMove, box->visualRect(row(3)).center(), Qt::LeftButton);
  SendMouse(box->viewport(), QEvent::MouseButtonRelease, box->visualRect(row(3)).center(),
            Qt::NoButton);
  QVERIFY(dragged.isEmpty());
  QCOMPARE(box->SelectedCount(), 4LL);
}

void TstMainFormFiles::recentFilesMenu() {
  // The submenu is found by object name, and its menu action carries the same name.
  auto* menu = form_->findChild<QMenu*>("mnuRecentFiles");
  QVERIFY(menu != nullptr);
  QAction* submenu = Action("mnuRecentFiles");
  QCOMPARE(submenu, menu->menuAction());
  QCOMPARE(submenu->text(), QStringLiteral("Recent &Files"));
  QVERIFY(!submenu->isEnabled());  // nothing yet
  // The File menu is the first menu of the menu bar inside the tool bar; Recent Files is its
  // second action.
  QMenu* file = form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(0)->menu();
  QCOMPARE(file->actions().at(1), submenu);  // under Open...

  ql::test::WriteFile(File("a.adr"), "a@x.y\r\n");
  ql::test::WriteFile(File("b&c.txt"), "\"b@x.y\",\"\"\r\n");
  Open(File("a.adr"));
  Open(File("b&c.txt"), 4);
  // A saved file enters Recent Files too, here in the quoted format because of filter index 4.
  Save(File("saved.txt"), 4);
  QVERIFY(QDir().mkpath(File("sub")));
  // The path resolves to a.adr, so its entry moves to the top and no fourth entry is added: a.adr,
  // saved.txt, b&c.txt.
  Open(fixture_->Config().Path() + "/./sub/../a.adr");  // the same file: moves up
  QVERIFY(submenu->isEnabled());
  QStringList items;
  for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->objectName());
  QCOMPARE(items, QStringList({"actRecentFile1", "actRecentFile2", "actRecentFile3", "-",
                               "actClearRecentFiles"}));
  QCOMPARE(Action("actRecentFile1")->text(), "&1 " + File("a.adr") + " (plain format)");
  QCOMPARE(Action("actRecentFile2")->text(), "&2 " + File("saved.txt") + " (quoted format)");
  // The '&' in the path is doubled in the menu text, while the status tip keeps the path as it is.
  QCOMPARE(Action("actRecentFile3")->text(),
           "&3 " + File("b&&c.txt") + " (quoted format)");  // '&' is no mnemonic
  QCOMPARE(Action("actRecentFile3")->statusTip(), File("b&c.txt"));

  // At most ten, the most recent first.
  for (int i = 1; i <= 12; ++i) {
    const QString name = QStringLiteral("f%1.adr").arg(i);
    ql::test::WriteFile(File(name), "x@x.y\r\n");
    Open(File(name));
  }
  QCOMPARE(form_->RecentFiles().Items().size(), size_t(10));
  QCOMPARE(form_->RecentFiles().Items().front().path, File("f12.adr"));
  QCOMPARE(form_->RecentFiles().Items().back().path, File("f3.adr"));
  // Entry 10 is numbered "1&0", so its mnemonic is the 0.
  QCOMPARE(Action("actRecentFile10")->text(), "1&0 " + File("f3.adr") + " (plain format)");
  QVERIFY(Action("actRecentFile11") == nullptr);

  Action("actClearRecentFiles")->trigger();
  QVERIFY(form_->RecentFiles().Items().empty());
  QVERIFY(!submenu->isEnabled());
  // After clearing, the first item's action is either destroyed or no longer in the menu.
  QVERIFY(Action("actRecentFile1") == nullptr ||
          !menu->actions().contains(Action("actRecentFile1")));
  // After a restart the list is still empty, so clearing was stored.
  Restart();
  QVERIFY(form_->RecentFiles().Items().empty());
  QVERIFY(ql::ui::MessageBoxCalls().empty());
}

void TstMainFormFiles::recentFilesPersistAndReopen() {
  ql::test::WriteFile(File("plain.adr"), "p@x.y\r\n");
  ql::test::WriteFile(File("quoted.txt"), "\"q@x.y\",\"\"\r\n");
  Open(File("plain.adr"));
  Open(File("quoted.txt"), 4);
  const QStringList before = RecentPaths(*form_);
  QCOMPARE(before, QStringList({File("quoted.txt") + " (quoted)", File("plain.adr")}));
  // Kept under a key of their own.
  QCOMPARE(ql::test::StoredString("RecentFiles", "File1"),
           std::optional<std::string>(File("quoted.txt").toStdString()));
  QCOMPARE(ql::test::StoredString("RecentFiles", "Format1"), std::optional<std::string>("Quoted"));
  QCOMPARE(ql::test::StoredString("RecentFiles", "Format2"), std::optional<std::string>("Plain"));

  Restart();
  QCOMPARE(RecentPaths(*form_), before);
  // Reopened in its format, into the list of the page shown.
  form_->PagesWidget()->setCurrentIndex(1);
  // Entry 1 is quoted.txt, reopened quoted into the Remove List because page 1 is shown.
  Action("actRecentFile1")->trigger();
  QCOMPARE(Lines(form_->RemoveList()), QStringList({"q@x.y"}));
  form_->PagesWidget()->setCurrentIndex(0);
  Action("actRecentFile2")->trigger();
  QCOMPARE(Lines(form_->EmailList()), QStringList({"p@x.y"}));
  // Reopening plain.adr moves it back to the top.
  QCOMPARE(RecentPaths(*form_), QStringList({File("plain.adr"), File("quoted.txt") + " (quoted)"}));
  QVERIFY(!form_->ListModified(form_->EmailList()));
  QVERIFY(ql::ui::MessageBoxCalls().empty());
}

void TstMainFormFiles::missingRecentFileIsReportedAndRemoved() {
  ql::test::WriteFile(File("gone.adr"), "g@x.y\r\n");
  ql::test::WriteFile(File("kept.adr"), "k@x.y\r\n");
  Open(File("gone.adr"));
  Open(File("kept.adr"));
  QVERIFY(QFile::remove(File("gone.adr")));
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  // Entry 2 is gone.adr, since kept.adr was opened after it.
  Action("actRecentFile2")->trigger();
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(1));
  QCOMPARE(ql::ui::MessageBoxCalls().front().text,
           "Cannot open file " + File("gone.adr") +
               ": No such file or directory. It has been removed from Recent Files.");
  QVERIFY(ql::ui::MessageBoxCalls().front().icon == ql::ui::TMessageIcon::Error);
  QCOMPARE(RecentPaths(*form_), QStringList({File("kept.adr")}));
  QCOMPARE(Lines(form_->EmailList()), QStringList({"g@x.y", "k@x.y"}));
  Restart();
  // The removal of the entry is stored, so a later run does not list it.
  QCOMPARE(RecentPaths(*form_), QStringList({File("kept.adr")}));
}

void TstMainFormFiles::dialogsStartInTheFolderLastUsed() {
  const QString lists = File("lists");
  const QString out = File("out");
  QVERIFY(QDir().mkpath(lists));
  QVERIFY(QDir().mkpath(out));
  ql::test::WriteFile(lists + "/a.adr", "a@x.y\r\n");
  Open(lists + "/a.adr");
  // Opening one file sets the start folder of both the open and the save dialog.
  QCOMPARE(form_->OpenDialog().directory().absolutePath(), lists);
  QCOMPARE(form_->SaveDialog().directory().absolutePath(), lists);
  Save(out + "/b.adr");
  QCOMPARE(form_->OpenDialog().directory().absolutePath(), out);
  // The cancelled dialog leaves the stored Folder at out.
  ql::ui::QueueFileDialogAnswer({false, {}, 1});  // a cancelled dialog changes nothing
  Action("actOpenFile")->trigger();
  QCOMPARE(ql::test::StoredString("RecentFiles", "Folder"),
           std::optional<std::string>(out.toStdString()));
  Restart();
  QCOMPARE(form_->OpenDialog().directory().absolutePath(), out);
  QCOMPARE(form_->SaveDialog().directory().absolutePath(), out);
  // A folder that is gone is not used.
  QVERIFY(QDir(out).removeRecursively());
  Restart();
  // The stored folder no longer exists, so the new window starts somewhere else.
  QVERIFY(form_->OpenDialog().directory().absolutePath() != out);
}

void TstMainFormFiles::quotedFileOpenedAsPlainAsksOnce_data() {
  QTest::addColumn<QStringList>("files");
  // -1 means no question is expected and no answer is queued.
  QTest::addColumn<int>("answer");  // a TMessageResult, -1: no question
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("quoted, read quoted")
      << QStringList{"q.adr"} << int(ql::ui::TMessageResult::Yes) << QStringList{"q@x.y", "r@x.y"};
  // Answered No, the quoted lines are read plain and kept verbatim, the blank line included.
  QTest::newRow("quoted, read plain") << QStringList{"q.adr"} << int(ql::ui::TMessageResult::No)
                                      << QStringList{"\"q@x.y\",\"\"", "", "\"r@x.y\",\"\""};
  QTest::newRow("plain: no question") << QStringList{"p.adr"} << -1 << QStringList{"p@x.y"};
  // One plain line is enough for the file to be read plain with no question.
  QTest::newRow("mixed lines: no question")
      << QStringList{"m.adr"} << -1 << QStringList{"\"s@x.y\",\"\"", "t@x.y"};
  // p.adr precedes q.adr, yet one question covers the whole open and all three addresses are
  // added.
  QTest::newRow("two files, one question")
      << QStringList{"p.adr", "q.adr"} << int(ql::ui::TMessageResult::Yes)
      << QStringList{"p@x.y", "q@x.y", "r@x.y"};
}

// A file of quoted lines opened as plain: one question before anything is
// added, whether to read it in the quoted format.
void TstMainFormFiles::quotedFileOpenedAsPlainAsksOnce() {
  QFETCH(QStringList, files);
  QFETCH(int, answer);
  QFETCH(QStringList, lines);
  ql::test::WriteFile(File("q.adr"), "\"q@x.y\",\"\"\r\n\r\n\"r@x.y\",\"\"\r\n");
  ql::test::WriteFile(File("p.adr"), "p@x.y\r\n");
  ql::test::WriteFile(File("m.adr"), "\"s@x.y\",\"\"\r\nt@x.y\r\n");
  QStringList paths;
  for (const QString& file : files) paths << File(file);
  // Queues an answer only when a question is expected, so cleanup catches any answer left unused.
  if (answer >= 0) ql::ui::QueueMessageBoxAnswer(static_cast<ql::ui::TMessageResult>(answer));
  ql::ui::QueueFileDialogAnswer({true, paths, 1});
  Action("actOpenFile")->trigger();
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(answer >= 0 ? 1 : 0));
  if (answer >= 0) {
    const ql::ui::MessageBoxCall& call = ql::ui::MessageBoxCalls().front();
    QVERIFY(call.buttons == ql::ui::TMessageButtons::YesNo);
    QVERIFY2(call.text.contains(File("q.adr")), qPrintable(call.text));
  }
  QCOMPARE(Lines(form_->EmailList()), lines);
}

void TstMainFormFiles::nulByteIsToldOnEveryOpenPath_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("File > Open") << "open";
  QTest::newRow("drop") << "drop";
  QTest::newRow("command line") << "start";
  QTest::newRow("Recent Files") << "recent";
}

// A NUL byte past the start (the file is no binary one) ends the reading as
// before, and the window says where and how much was left unread.
void TstMainFormFiles::nulByteIsToldOnEveryOpenPath() {
  QFETCH(QString, path);
  QByteArray text;
  while (text.size() < 9000) text += "a@x.y\r\n";
  const qsizetype offset = text.size();
  const QByteArray bytes = text + QByteArray(1, '\0') + "b@x.y\r\nc@x.y\r\n";
  const QString file = File("nul.adr");
  if (path == "recent") {
    // The file first gets one line and is opened, which makes it entry 1 of Recent Files; the list
    // is then cleared so only the reread counts.
    ql::test::WriteFile(file, "a@x.y\r\n");
    Open(file);
    form_->EmailList()->Clear();
  }
  ql::test::WriteFile(file, bytes);
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  if (path == "open") Open(file);
  if (path == "drop") QVERIFY(DropFiles(form_->EmailListBox()->viewport(), {file}));
  if (path == "start") form_->OpenStartFiles({file});
  if (path == "recent") Action("actRecentFile1")->trigger();
  QTRY_COMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});  // a drop opens once it has ended
  // 9002 / 7 = 1286 lines read before the NUL.
  QCOMPARE(form_->EmailList()->Count(), static_cast<int>(offset / 7));
  const ql::ui::MessageBoxCall& call = ql::ui::MessageBoxCalls().front();
  QVERIFY(call.buttons == ql::ui::TMessageButtons::Ok);
  QVERIFY(call.icon == ql::ui::TMessageIcon::Warning);
  QCOMPARE(call.text, QStringLiteral("%1: reading stopped at a NUL byte at offset %2; the rest of "
                                     "the file (%3 bytes) was ignored")
                          .arg(file)
                          .arg(offset)
                          .arg(bytes.size() - offset));
}

void TstMainFormFiles::binaryFileIsAskedAboutFirst_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("answer");
  QTest::addColumn<QString>("why");
  QTest::addColumn<int>("lines");
  // The explicit length 18 is needed, since the literal holds a NUL. 'b' is at offset 7 and the
  // NUL at 8, which leaves 18 - 8 = 10 bytes.
  const QByteArray nul("a@x.y\r\nb\0\x01\x02c@x.y\r\n", 18);
  const QByteArray controls = "a@x.y\r\n" + QByteArray(20, '\x01') + "\r\nb@x.y\r\n";
  QTest::newRow("NUL early, not opened") << nul << false
                                         << "at offset 8; the rest of the file "
                                            "(10 bytes) would be ignored"
                                         << 0;
  // Opened anyway, reading stops at the NUL: two entries.
  QTest::newRow("NUL early, opened anyway") << nul << true << "at offset 8" << 2;
  QTest::newRow("control bytes, not opened") << controls << false << "control characters" << 0;
  // Control bytes do not end the reading, so all three lines are added.
  QTest::newRow("control bytes, opened anyway") << controls << true << "control characters" << 3;
}

// A file that looks binary is asked about before anything is added (No is
// the default) and, opened anyway, is not told about a second time.
void TstMainFormFiles::binaryFileIsAskedAboutFirst() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, answer);
  QFETCH(QString, why);
  QFETCH(int, lines);
  const QString binary = File("binary.bin");
  const QString plain = File("plain.adr");
  ql::test::WriteFile(binary, bytes);
  ql::test::WriteFile(plain, "p@x.y\r\n");
  ql::ui::QueueMessageBoxAnswer(answer ? ql::ui::TMessageResult::Yes : ql::ui::TMessageResult::No);
  // The binary file comes first and the plain one second, so the question must come before the
  // plain file is added.
  ql::ui::QueueFileDialogAnswer({true, {binary, plain}, 1});
  Action("actOpenFile")->trigger();
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
  const ql::ui::MessageBoxCall& call = ql::ui::MessageBoxCalls().front();
  QVERIFY(call.buttons == ql::ui::TMessageButtons::YesNo);
  QVERIFY(call.defaultAnswer == ql::ui::TMessageResult::No);
  QVERIFY2(call.text.startsWith(binary + " looks like a binary file"), qPrintable(call.text));
  QVERIFY2(call.text.contains(why), qPrintable(call.text));
  // The other file is opened either way.
  QCOMPARE(form_->EmailList()->Count(), lines + 1);
  QCOMPARE(Lines(form_->EmailList()).constLast(), QStringLiteral("p@x.y"));
  // The binary file enters Recent Files only when it is opened.
  QCOMPARE(RecentPaths(*form_).contains(binary), answer);
}

QTEST_MAIN(TstMainFormFiles)
#include "tst_mainform_files.moc"
