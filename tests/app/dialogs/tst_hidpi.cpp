// The dialogs at twice the scale (QT_SCALE_FACTOR=2) on the test screen:
// every one opens within the screen's free area, a designed size and a
// restored one alike, and no label of the Split List dialog is cut.
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>
#include <functional>
#include <memory>

#include "Zemrav2Banner.h"
#include "qlAddressList.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlGuiTestSupport.h"
#include "qlImportDlg.h"
#include "qlSplitListDlg.h"

using namespace ql::ui;

// Run by the custom main at the end of the file, which sets the scale factor before any
// application exists; every slot relies on that.
class TstHiDpi final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    ql::ui::SetNonInteractive(true);
    // Guards every later check: the screen geometry and the 2 x 2 pixel test below assume a device
    // pixel ratio of exactly 2, as set in main.
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
  }
  void opensWithinTheScreen_data();
  void opensWithinTheScreen();
  void splitListLabelsWhole();
  void bannerSharp();

 private:
  // Address list handed by reference to the Domain Statistics dialog; it lives as long as the test
  // object, so it outlives each dialog made from it.
  ql::TAddressList filter_;
};

namespace {

// Any kind not matched falls through to the Domain Statistics dialog, so a misspelt kind still
// builds a dialog rather than failing.
std::unique_ptr<QDialog> MakeDialog(const QString& kind, ql::TAddressList& filter) {
  if (kind == "formAdvCleaning") return std::make_unique<TformAdvCleaning>(nullptr);
  if (kind == "formSplitList") return std::make_unique<TformSplitList>(nullptr);
  if (kind == "formImport") return std::make_unique<TformImport>(nullptr);
  return std::make_unique<TformDomainStats>(nullptr, ql::TDomainStats{}, filter);
}

}  // namespace

void TstHiDpi::opensWithinTheScreen_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("restored");
  // Each kind yields two rows, such as "formImport designed" and "formImport restored", eight rows
  // in all.
  for (const char* kind : {"formAdvCleaning", "formSplitList", "formImport", "formDomainStats"}) {
    QTest::addRow("%s designed", kind) << kind << false;
    QTest::addRow("%s restored", kind) << kind << true;
  }
}

void TstHiDpi::opensWithinTheScreen() {
  QFETCH(QString, kind);
  QFETCH(bool, restored);
  // A fresh settings store, so a designed row never sees a size stored by an earlier row.
  ql::test::TTempConfig config;
  if (restored) {
    // A stored 3000 x 2000, which at ratio 2 needs 6000 x 4000 physical pixels; the row passes
    // only if the dialog keeps what it restores inside the free area.
    ql::test::StoreInteger(kind.toStdString() + ".Properties", "Height", 2000);
    ql::test::StoreInteger(kind.toStdString() + ".Properties", "Width", 3000);
  }
  std::unique_ptr<QDialog> dialog = MakeDialog(kind, filter_);
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  // The free area leaves out space the system reserves, such as a taskbar, and geometry() is the
  // client rectangle without the frame.
  const QRect available = dialog->screen()->availableGeometry();
  QVERIFY2(available.contains(dialog->geometry()),
           qPrintable(QStringLiteral("%1x%2 at %3,%4 in %5x%6")
                          .arg(dialog->width())
                          .arg(dialog->height())
                          .arg(dialog->x())
                          .arg(dialog->y())
                          .arg(available.width())
                          .arg(available.height())));
  const QSize outer = OuterSizeOf(dialog.get());
  QVERIFY(outer.width() <= available.width() && outer.height() <= available.height());
}

void TstHiDpi::splitListLabelsWhole() {
  ql::test::TTempConfig config;
  TformSplitList dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Every cut label the helper returns is joined into the failure message, so one failure shows
  // them all.
  const QStringList cut = ql::test::CutLabels(dialog);
  QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void TstHiDpi::bannerSharp() {
  // Each pixel of the picture is drawn as a whole 2 x 2 block of screen
  // pixels, not smoothed into its neighbours.
  TZemra2Banner banner(nullptr);
  // A fixed logical size, which is 1000 x 144 physical pixels at ratio 2.
  banner.resize(500, 72);
  banner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&banner));
  auto* image = banner.findChild<TZemra2BannerImage*>(QStringLiteral("ZemraBannerImage"));
  // Fails early if the child is missing or has no picture, since the pixel loop reads the
  // picture's size.
  QVERIFY(image != nullptr && !image->Picture().isNull());
  // What the screen shows.
  QTest::qWait(100);
  // Grabbed in physical pixels; converting to RGB32 gives every pixel an opaque QRgb, so equal
  // colours compare equal.
  const QImage shot =
      banner.screen()->grabWindow(banner.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QSize picture = image->Picture().size();
  // The picture is centred in its widget, and its top-left in banner coordinates is doubled into
  // shot pixels: a 300 x 60 picture in a 500 x 72 widget at 0,0 starts at 100,6, which is 200,12
  // in the shot.
  const QPoint origin =
      2 * (image->mapTo(&banner, QPoint((image->width() - picture.width()) / 2,
                                        (image->height() - picture.height()) / 2)));
  // The loop reads up to column origin.x() + 2 * width - 1, so this keeps every read inside the
  // shot horizontally.
  QVERIFY(shot.width() >= origin.x() + 2 * picture.width());
  int blurred = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // Top-left pixel of the block for picture pixel x,y; its right, lower and diagonal
      // neighbours must have the same colour.
      const QPoint p = origin + QPoint(2 * x, 2 * y);
      const QRgb c = shot.pixel(p);
      if (shot.pixel(p + QPoint(1, 0)) != c || shot.pixel(p + QPoint(0, 1)) != c ||
          shot.pixel(p + QPoint(1, 1)) != c)
        ++blurred;
    }
  // Every blurred block is counted rather than stopping at the first, so a failure shows how many
  // there are.
  QCOMPARE(blurred, 0);
}

int main(int argc, char** argv) {
  // Set before QApplication is built, because Qt reads the scale factor when the application
  // starts; QTEST_MAIN would build the application first.
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  TstHiDpi test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
