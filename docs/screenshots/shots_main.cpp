// Pictures of the main window for the documentation
// (`cmake --build build --target screenshots`): empty, with a cleaned list,
// during a long Clean List and with the Edit menu offering to undo it. With
// QUILLON_SCREENSHOT_DIR set they are saved there as main-empty.png,
// main-cleaned.png, main-cleaning.png and main-undo.png.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"

using namespace ql::ui;

// Each slot builds its own main window, and Save writes the picture only when
// QUILLON_SCREENSHOT_DIR is set.
class TestScreenshots final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;

  static void Save(QWidget* window, const QString& name) {
    // Pending events are processed first, so the form has painted its latest state before the
    // grab.
    QApplication::processEvents();
    Save(window->grab(), name);
  }
  static void Save(const QPixmap& picture, const QString& name) {
    QVERIFY(!picture.isNull());
    // A picture smaller than 300 pixels in either direction fails the test.
    QVERIFY(picture.width() >= 300 && picture.height() >= 300);
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QVERIFY(picture.save(QDir(dir).filePath(name), "PNG"));
  }

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    config_ = std::make_unique<ql::test::TTempConfig>();
    // Non-interactive mode stays on for the whole run.
    ql::ui::SetNonInteractive(true);
  }
  void cleanupTestCase() { config_.reset(); }

  void mainEmpty() {
    TformMain form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Save(&form, QStringLiteral("main-empty.png"));
  }

  void mainCleaned() {
    TformMain form;
    form.resize(560, 480);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const char* line :
         {"zoe.miller@example.org", "Adam.Baker@example.com", "adam.baker@example.com",
          "not an address", "info@lists.example.net", "carla@example.com", "ben@example.org",
          "dora@example.co.uk", "eve@example.com", "frank@example.net", "grace@example.org",
          "henry@example.com", "broken@", "ivy@example.com"})
      form.EmailList()->Add(line);
    // From the 14 lines, after one removal entry and one text filter, the comparison below expects
    // 9 to remain after cleaning.
    form.RemoveList()->Add("eve@example.com");
    form.TextFilterList()->Add("info@");
    form.findChild<QAction*>(QStringLiteral("actCleanList"))->trigger();
    TVirtualListBox* box = form.EmailListBox();
    // Row 2 is made current and selected for the picture.
    box->selectionModel()->setCurrentIndex(box->model()->index(2, 0),
                                           QItemSelectionModel::ClearAndSelect);
    QCOMPARE(form.EmailsPaneText(), QStringLiteral("9 Emails"));
    Save(&form, QStringLiteral("main-cleaned.png"));
  }

  void mainCleaning() {
    TformMain form;
    form.resize(560, 480);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    std::vector<std::string> lines;
    // Three million lines keep Clean List busy long enough to take a picture while it runs. The
    // domains cycle through mail0 up to mail996.
    const int count = 3000000;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
      lines.push_back("user" + std::to_string((i * 7919LL) % 2000003) + "@mail" +
                      std::to_string(i % 997) + ".example.com");
    form.EmailList()->AddLines(lines);
    lines.clear();
    form.RemoveList()->Add("user1@mail1.example.com");
    bool shot = false;
    // A zero-delay timer runs only when events are processed, which here happens during the Clean
    // List started below. QVERIFY(shot) afterwards checks that it did run.
    QTimer::singleShot(0, &form, [&] {
      // Well into the work: the bar, the counts and Cancel are showing.
      QTest::qWait(400);
      // Busy confirms that the picture shows the work still in progress.
      QVERIFY(form.Busy());
      Save(&form, QStringLiteral("main-cleaning.png"));
      shot = true;
    });
    form.findChild<QAction*>(QStringLiteral("actCleanList"))->trigger();
    QVERIFY(shot);
  }

  void mainUndo() {
    TformMain form;
    form.resize(560, 480);
    form.move(40, 40);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const char* line :
         {"zoe.miller@example.org", "Adam.Baker@example.com", "adam.baker@example.com",
          "not an address", "carla@example.com", "ben@example.org", "broken@", "ivy@example.com"})
      form.EmailList()->Add(line);
    form.findChild<QAction*>(QStringLiteral("actCleanList"))->trigger();
    // Edit is the second action of the menu bar.
    QMenu* edit = form.MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(1)->menu();
    QMenuBar* bar = form.MenuBarToolBar()->findChild<QMenuBar*>();
    bar->setActiveAction(bar->actions().at(1));
    // Waits until the Edit menu popup is on screen before highlighting Undo.
    QVERIFY(QTest::qWaitForWindowExposed(edit));
    edit->setActiveAction(form.findChild<QAction*>(QStringLiteral("actUndo")));
    QTest::qWait(300);
    // The menu is a window of its own: the picture is taken from the screen.
    const QRect area = form.frameGeometry().united(edit->geometry());
    const QPixmap picture =
        form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    edit->close();
    // The menu is closed first; the pixmap already holds the grabbed picture.
    Save(picture, QStringLiteral("main-undo.png"));
  }
};

QTEST_MAIN(TestScreenshots)
#include "shots_main.moc"
