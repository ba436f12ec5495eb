// Pictures of the question on closing with unsaved changes and of the File >
// Recent Files menu (`cmake --build build --target screenshots`). With
// QUILLON_SCREENSHOT_DIR set they are saved there as main-exit-question.png
// and main-recent-files.png. Both are taken from the screen, so that the
// question box and the open menus are in the picture with the window.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <memory>

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"

// Both tests build a fresh main window at 560 by 420 at the same place and take their picture from
// the screen around it.
class TestFileScreenshots final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;

  // The screen area covering the widgets (with their frames), a margin around.
  static void SaveScreenArea(const QList<QWidget*>& widgets, const QString& name) {
    // Pending events and a 300 ms wait let the windows and menus reach the screen before the grab.
    QApplication::processEvents();
    QTest::qWait(300);
    QRect area;
    // The frames of all given widgets are united, so a box or menu reaching outside the window is
    // still in the picture.
    for (const QWidget* widget : widgets) area |= widget->frameGeometry();
    area.adjust(-8, -8, 8, 8);
    QScreen* screen = QGuiApplication::primaryScreen();
    // The area is clipped to the primary screen, so the grab never reaches beyond that screen.
    area &= screen->geometry();
    // Window 0 in grabWindow means the whole screen, so everything visible in the area is
    // captured, not just one widget.
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QVERIFY(picture.save(QDir(dir).filePath(name), "PNG"));
  }

  static void Fill(ql::ui::TformMain& form) {
    for (const char* line : {"ann@example.com", "bob@example.org", "carla@example.net",
                             "dora@example.co.uk", "eve@example.com"})
      form.EmailList()->Add(line);
  }

 private slots:
  void initTestCase() {
    // Closing the last window must not quit the application between tests.
    QApplication::setQuitOnLastWindowClosed(false);
    config_ = std::make_unique<ql::test::TTempConfig>();
  }
  void cleanupTestCase() { config_.reset(); }

  void exitQuestion() {
    ql::ui::TformMain form;
    form.resize(560, 420);
    form.move(60, 60);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Fill(form);
    bool shot = false;
    // The timer fires while the modal question box runs its own event loop, which trigger() below
    // opens.
    QTimer::singleShot(500, &form, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      SaveScreenArea({&form, box}, QStringLiteral("main-exit-question.png"));
      shot = true;
      // Choosing Cancel keeps the window open; the checks after trigger() rely on that.
      box->reject();  // Cancel
    });
    // Must be off before trigger(), because the exit action asks its question at once and only the
    // timer above answers it.
    ql::ui::SetNonInteractive(false);  // the real question box
    form.findChild<QAction*>(QStringLiteral("actExit"))->trigger();
    // Switched back on right away, so the rest of the run stays non-interactive.
    ql::ui::SetNonInteractive(true);
    // shot proves that the timer ran while the question was open.
    QVERIFY(shot);
    // Cancelling the question must leave the main window open.
    QVERIFY(form.isVisible());
  }

  void recentFiles() {
    const QString folder = config_->File(QStringLiteral("lists"));
    QDir().mkpath(folder);
    ql::ui::TformMain form;
    form.resize(560, 420);
    form.move(60, 60);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // In this mode, open-file dialogs take their answers from a queue instead of showing a dialog.
    ql::ui::SetNonInteractive(true);
    const struct {
      const char* name;
      const char* content;
      int filter;
    } files[] = {{"customers-2025.adr", "a@example.com\r\n", 1},
                 {"newsletter.txt", "\"b@example.com\",\"\"\r\n", 4},
                 {"bounced.adr", "c@example.com\r\n", 1},
                 {"cleaned-march.adr", "d@example.com\r\n", 1}};
    for (const auto& file : files) {
      const QString path = folder + QLatin1Char('/') + QLatin1String(file.name);
      ql::test::WriteFile(path, file.content);
      // Each open takes the answer queued just before it, so four opens put four files on the
      // recent list.
      ql::ui::QueueFileDialogAnswer({true, {path}, file.filter});
      form.findChild<QAction*>(QStringLiteral("actOpenFile"))->trigger();
    }
    QMenuBar* bar = form.MenuBarToolBar()->findChild<QMenuBar*>();
    // The File menu is the first action of the menu bar.
    QMenu* file = bar->actions().at(0)->menu();
    QMenu* recent = form.findChild<QMenu*>(QStringLiteral("mnuRecentFiles"));
    bar->setActiveAction(bar->actions().at(0));
    QTRY_VERIFY(file->isVisible());
    // The Recent Files entry is made active, so Key_Right opens its submenu.
    file->setActiveAction(recent->menuAction());
    QTest::keyClick(file, Qt::Key_Right);
    QTRY_VERIFY(recent->isVisible());
    // The second entry is highlighted for the picture.
    recent->setActiveAction(recent->actions().at(1));
    SaveScreenArea({&form, file, recent}, QStringLiteral("main-recent-files.png"));
    // The submenu and the menu are hidden so no popup stays open after the test.
    recent->hide();
    file->hide();
  }
};

QTEST_MAIN(TestFileScreenshots)
#include "shots_files.moc"
