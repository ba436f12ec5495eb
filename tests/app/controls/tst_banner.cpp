// The banner: its picture (decoded with libjpeg), the URL rule, clicks and the
// pointer's cursor.
#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "Zemrav2Banner.h"
#include "qlJpegDecoder.h"
#include "qlShell.h"

using namespace ql::ui;

namespace {

void Enter(QWidget* w) {
  // The local, scene and global positions all use the point (3,3). sendEvent delivers the event at
  // once, so no real pointer movement is needed.
  QEnterEvent event(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
  QApplication::sendEvent(w, &event);
}

void Leave(QWidget* w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(w, &event);
}

std::optional<Qt::CursorShape> OverrideShape() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  if (cursor == nullptr) return std::nullopt;
  return cursor->shape();
}

void ClearOverrides() {
  while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
}

}  // namespace

class TstBanner final : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ClearOverrides();
    opened_.clear();
    // Every address the banner opens is appended to opened_ instead of being opened, so tests can
    // compare the list.
    ql::shell::SetOpenHookForTesting([this](const QUrl& url) { opened_ << url; });
  }
  void cleanup() {
    // An empty function removes the hook before the next test.
    ql::shell::SetOpenHookForTesting({});
    ClearOverrides();
  }

  void builtInPictureDecodes();
  void badDataFallsBack_data();
  void badDataFallsBack();
  void ownsOneImageFillingClientArea();
  void pictureChangeSetsClientHeight();
  void urlSetter_data();
  void urlSetter();
  void clickOpensAddress_data();
  void clickOpensAddress();
  void cursorSavedAndRestored_data();
  void cursorSavedAndRestored();
  void busyCursorDuringHover();
  void disabledBannerDoesNothing();
  void disablingInsideRestoresCursor();

 private:
  QList<QUrl> opened_;
};

void TstBanner::builtInPictureDecodes() {
  const QByteArray jpeg = TZemra2Banner::BuiltInPicture();
  // The data must begin with the JPEG start-of-image marker.
  QVERIFY(jpeg.startsWith("\xFF\xD8"));
  // Baseline (SOF0) with three components.
  const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  QVERIFY(sof > 0);
  // In a SOF segment the component count comes 9 bytes after the marker: 2 marker bytes, 2 length
  // bytes, 1 precision byte, 2 height bytes and 2 width bytes.
  QCOMPARE(int(static_cast<unsigned char>(jpeg.at(sof + 9))), 3);
  QString error;
  const QImage image = ql::ui::DecodeJpeg(jpeg, &error);
  QVERIFY2(!image.isNull(), qPrintable(error));
  QCOMPARE(image.size(), QSize(475, 60));
  // A real picture, not a flat fill.
  QVERIFY(image.pixel(10, 10) != image.pixel(400, 50));

  TZemra2Banner banner(nullptr);
  // A successful decode must not leave the image in its fallback state.
  QVERIFY(!banner.Image()->IsFallback());
  QCOMPARE(banner.Image()->Picture().size(), QSize(475, 60));
}

void TstBanner::badDataFallsBack_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("not a JPEG") << QByteArray("GIF89a not really");
  // Only the first 20 bytes of a valid picture, so the header is present but the data is
  // truncated.
  QTest::newRow("header only") << TZemra2Banner::BuiltInPicture().left(20);
}

void TstBanner::badDataFallsBack() {
  QFETCH(QByteArray, data);
  QString error;
  QVERIFY(ql::ui::DecodeJpeg(data, &error).isNull());
  QVERIFY(!error.isEmpty());
  TZemra2Banner banner(nullptr);
  // Each bad input must fail to load, switch the image to its fallback, and still give a 475x60
  // picture.
  QVERIFY(!banner.Image()->LoadJpeg(data));
  QVERIFY(banner.Image()->IsFallback());
  QCOMPARE(banner.Image()->Picture().size(), QSize(475, 60));
}

void TstBanner::ownsOneImageFillingClientArea() {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* banner = new TZemra2Banner(&window);
  layout->addWidget(banner);
  window.resize(504, 120);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const auto images = banner->findChildren<TZemra2BannerImage*>();
  QCOMPARE(images.size(), 1);
  QCOMPARE(images.first(), banner->Image());
  QCOMPARE(banner->Image()->objectName(), QStringLiteral("ZemraBannerImage"));
  QCOMPARE(banner->Image()->parentWidget(), banner);
  // QTRY_COMPARE waits for the layout to settle before the image must fill the banner's contents
  // rectangle.
  QTRY_COMPARE(banner->Image()->geometry(), banner->contentsRect());
  // The banner's window colour must equal its base colour.
  QCOMPARE(banner->palette().color(QPalette::Window), banner->palette().color(QPalette::Base));
}

void TstBanner::pictureChangeSetsClientHeight() {
  TZemra2Banner banner(nullptr);
  // The built-in 60-pixel picture in an image of at least 70 pixels.
  QCOMPARE(banner.contentsRect().height(), 71);
  QImage tall(475, 90, QImage::Format_RGB32);
  tall.fill(Qt::darkBlue);
  banner.Image()->SetPicture(tall);
  QCOMPARE(banner.contentsRect().height(), 91);
  // Removing the image's minimum lets a 40-pixel picture shrink the client area to 41. Without
  // this, the 70-pixel minimum would hold.
  banner.Image()->setMinimumSize(0, 0);
  QImage low(475, 40, QImage::Format_RGB32);
  low.fill(Qt::darkGreen);
  banner.Image()->SetPicture(low);
  QCOMPARE(banner.contentsRect().height(), 41);
}

void TstBanner::urlSetter_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("stored");
  QTest::newRow("no prefix") << "www.example.com"
                             << "http://www.example.com";
  QTest::newRow("prefix") << "http://www.example.com/a"
                          << "http://www.example.com/a";
  QTest::newRow("capital prefix") << "HTTP://www.example.com"
                                  << "http://HTTP://www.example.com";
  QTest::newRow("secure prefix") << "https://www.example.com"
                                 << "http://https://www.example.com";
  QTest::newRow("prefix later") << "go http://x"
                                << "http://go http://x";
  QTest::newRow("empty") << ""
                         << "http://";
}

void TstBanner::urlSetter() {
  QFETCH(QString, value);
  QFETCH(QString, stored);
  TZemra2Banner banner(nullptr);
  banner.SetURL(value);
  QCOMPARE(banner.URL(), stored);
}

void TstBanner::clickOpensAddress_data() {
  QTest::addColumn<bool>("onPicture");
  QTest::newRow("banner border") << false;
  QTest::newRow("picture") << true;
}

void TstBanner::clickOpensAddress() {
  QFETCH(bool, onPicture);
  TZemra2Banner banner(nullptr);
  banner.resize(500, 80);
  banner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&banner));
  banner.SetURL(QStringLiteral("www.example.com/quillon"));
  QStringList order;
  connect(&banner, &TZemra2Banner::OnClick, this, [&](TZemra2Banner* sender) {
    QCOMPARE(sender, &banner);
    // The handler records how many addresses were open when OnClick ran. "click:0" therefore means
    // OnClick fires before the address is opened.
    order << QStringLiteral("click:") + QString::number(opened_.size());
  });
  if (onPicture)
    QTest::mouseClick(banner.Image(), Qt::LeftButton, {}, QPoint(200, 30));
  else
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(0, 0));
  QCOMPARE(opened_, QList<QUrl>({QUrl(QStringLiteral("http://www.example.com/quillon"))}));
  QCOMPARE(order, QStringList({"click:0"}));  // the ordinary click runs first
}

void TstBanner::cursorSavedAndRestored_data() {
  QTest::addColumn<int>("before");  // -1: no override cursor
  QTest::newRow("no override") << -1;
  QTest::newRow("busy cursor") << int(Qt::WaitCursor);
}

void TstBanner::cursorSavedAndRestored() {
  QFETCH(int, before);
  // The data value -1 means no override cursor is pushed before the banner is entered.
  if (before >= 0) QGuiApplication::setOverrideCursor(static_cast<Qt::CursorShape>(before));
  TZemra2Banner banner(nullptr);
  QSignalSpy enters(&banner, &TZemra2Banner::OnEnter);
  QSignalSpy exits(&banner, &TZemra2Banner::OnExit);
  Enter(&banner);
  // Entering pushes a pointing-hand override cursor on top of whatever was there.
  QCOMPARE(OverrideShape(), std::optional<Qt::CursorShape>(Qt::PointingHandCursor));
  QCOMPARE(enters.size(), 1);
  QVERIFY(banner.IsPointerInside());
  Leave(&banner);
  QCOMPARE(exits.size(), 1);
  QVERIFY(!banner.IsPointerInside());
  // Leaving must restore exactly the earlier state: the busy cursor in the one row, and an empty
  // stack in the other.
  if (before >= 0)
    QCOMPARE(OverrideShape(), std::optional<Qt::CursorShape>(Qt::CursorShape(before)));
  else
    QVERIFY(!OverrideShape().has_value());
}

void TstBanner::busyCursorDuringHover() {
  // A busy cursor shown while the pointer is over the banner does not
  // outlive the moment the pointer leaves: the cursor from before comes back.
  TZemra2Banner banner(nullptr);
  Enter(&banner);
  // The busy cursor is pushed above the banner's pointing hand. Leaving must remove both, because
  // nothing was overridden before the banner was entered.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  Leave(&banner);
  QVERIFY(!OverrideShape().has_value());
}

void TstBanner::disabledBannerDoesNothing() {
  TZemra2Banner banner(nullptr);
  banner.resize(500, 80);
  banner.show();
  QVERIFY(QTest::qWaitForWindowExposed(&banner));
  banner.setEnabled(false);
  QSignalSpy enters(&banner, &TZemra2Banner::OnEnter);
  QSignalSpy clicks(&banner, &TZemra2Banner::OnClick);
  Enter(&banner);
  QVERIFY(!OverrideShape().has_value());
  // Both the direct Click call and a real mouse click must do nothing while the banner is
  // disabled.
  banner.Click();
  QTest::mouseClick(banner.Image(), Qt::LeftButton, {}, QPoint(100, 30));
  Leave(&banner);
  QVERIFY(opened_.isEmpty());
  QCOMPARE(enters.size(), 0);
  QCOMPARE(clicks.size(), 0);
}

void TstBanner::disablingInsideRestoresCursor() {
  QGuiApplication::setOverrideCursor(Qt::IBeamCursor);
  {
    TZemra2Banner banner(nullptr);
    Enter(&banner);
    QCOMPARE(OverrideShape(), std::optional<Qt::CursorShape>(Qt::PointingHandCursor));
    // Disabling the banner while the pointer is inside must give back the I-beam at once.
    banner.setEnabled(false);
    QCOMPARE(OverrideShape(), std::optional<Qt::CursorShape>(Qt::IBeamCursor));
    banner.setEnabled(true);
    // The banner is entered again and then destroyed at the end of the block without a Leave
    // event.
    Enter(&banner);
  }
  // Released while the pointer was inside: the cursor from before is back.
  QCOMPARE(OverrideShape(), std::optional<Qt::CursorShape>(Qt::IBeamCursor));
}

QTEST_MAIN(TstBanner)
#include "tst_banner.moc"
