// Pictures of the main window, empty and with a cleaned list. With
// QUILLON_SCREENSHOT_DIR set they are saved there as main-empty.png and
// main-cleaned.png; otherwise only the grabs are checked.
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTest>
#include <memory>

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"

class TestScreenshots final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;

  static void Save(QWidget* window, const QString& name) {
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    QVERIFY(!picture.isNull());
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
    form.RemoveList()->Add("eve@example.com");
    form.TextFilterList()->Add("info@");
    form.actCleanList->trigger();
    TVirtualListBox* box = form.EmailListBox();
    box->selectionModel()->setCurrentIndex(box->model()->index(2, 0),
                                           QItemSelectionModel::ClearAndSelect);
    QCOMPARE(form.EmailsPaneText(), QStringLiteral("9 Emails"));
    Save(&form, QStringLiteral("main-cleaned.png"));
  }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
