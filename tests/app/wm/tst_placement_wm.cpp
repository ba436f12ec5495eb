// The main window's placement under a real window manager (openbox, started
// by run-under-openbox.sh): a window left alone comes back where it was, run
// after run, and a stored position that would put the title bar off the
// available screen area is corrected.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <memory>

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"

using namespace ql::ui;

namespace {

const char* const kSection = "formMain.Properties";

// Shows a window and waits until the window manager has framed and placed it.
std::unique_ptr<TformMain> ShownFramed() {
  auto form = std::make_unique<TformMain>();
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
  QWindow* window = form->windowHandle();
  if (!QTest::qWaitFor([window] { return !window->frameMargins().isNull(); }, 5000)) return nullptr;
  // Let the placement settle (the window manager's answers arrive in turn).
  QRect last;
  int stable = 0;
  (void)QTest::qWaitFor(
      [&] {
        stable = form->frameGeometry() == last ? stable + 1 : 0;
        last = form->frameGeometry();
        return stable >= 6;
      },
      5000);
  return form;
}

}  // namespace

class TestPlacementUnderWindowManager final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    ql::ui::SetNonInteractive(true);
  }

  void init() { config_ = std::make_unique<ql::test::TTempConfig>(); }
  void cleanup() { config_.reset(); }

  void windowComesBackWhereItWasOverFiveRuns() {
    QPoint where;
    {
      auto form = ShownFramed();
      QVERIFY(form != nullptr);
      QVERIFY2(!form->windowHandle()->frameMargins().isNull(), "no window manager frame");
      form->move(100, 100);  // the frame's top left, as a user drags it
      QTRY_COMPARE(form->frameGeometry().topLeft(), QPoint(100, 100));
      where = form->frameGeometry().topLeft();
    }
    for (int run = 1; run <= 5; ++run) {
      auto form = ShownFramed();
      QVERIFY(form != nullptr);
      const QPoint now = form->frameGeometry().topLeft();
      QVERIFY2((now - where).manhattanLength() <= 1,
               qPrintable(QStringLiteral("run %1: at %2,%3, left at %4,%5")
                              .arg(run)
                              .arg(now.x())
                              .arg(now.y())
                              .arg(where.x())
                              .arg(where.y())));
      QCOMPARE(form->size(), QSize(504, 446));
    }
  }

  void titleBarStaysOnTheAvailableArea_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("above the screen") << 100 << -20;
    QTest::newRow("at the very top") << 100 << 0;
    QTest::newRow("far above") << 300 << -300;
  }
  void titleBarStaysOnTheAvailableArea() {
    QFETCH(int, left);
    QFETCH(int, top);
    ql::test::StoreInteger(kSection, "Left", left);
    ql::test::StoreInteger(kSection, "Top", top);
    auto form = ShownFramed();
    QVERIFY(form != nullptr);
    const QRect area = form->screen()->availableGeometry();
    QTRY_VERIFY(form->frameGeometry().top() >= area.top());
    QVERIFY(form->frameGeometry().top() <= area.top() + 40);
    QCOMPARE(form->frameGeometry().left(), left - form->windowHandle()->frameMargins().left());
  }
};

QTEST_MAIN(TestPlacementUnderWindowManager)
#include "tst_placement_wm.moc"
