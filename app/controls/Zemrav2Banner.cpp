/*
 * Shows one picture on a raised panel and opens a stored web address when it is clicked. The panel
 * owns a child picture widget that fills the panel's contents rectangle. That child decodes JPEG
 * bytes, draws them centred, and signals picture changes and left clicks. The panel turns those
 * signals into a height adjustment and its own click behaviour. While the pointer is inside, the
 * panel replaces the application override cursor with a pointing hand. It keeps the previous
 * cursor in savedCursor_, so leaving, disabling or destruction can put it back.
 */
#include "Zemrav2Banner.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "qlJpegDecoder.h"
#include "qlShell.h"

// The banner picture lives in the program's resources (banner.qrc); their
// initialiser is a global function, so it is called from outside ql::ui.
static void InitBannerResource() {
  Q_INIT_RESOURCE(banner);
}

namespace ql::ui {

namespace {
const QString kHttp = QStringLiteral("http://");
// Size of the drawn strip that replaces a picture which cannot be decoded.
constexpr int kPictureWidth = 475;
constexpr int kPictureHeight = 60;
}  // namespace

// ---- the picture control ----

TZemra2BannerImage::TZemra2BannerImage(TZemra2Banner* banner) : QWidget(banner) {
  setObjectName(QStringLiteral("ZemraBannerImage"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Clears the fallback flag before emitting, so a caller that wants the flag set must set it after
// this returns. updateGeometry makes layouts re-read sizeHint, which follows the new picture.
void TZemra2BannerImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  fallback_ = false;
  updateGeometry();
  update();
  emit PictureChanged();
}

bool TZemra2BannerImage::LoadJpeg(const QByteArray& data) {
  QString error;
  const QImage decoded = ql::ui::DecodeJpeg(data, &error);
  if (decoded.isNull()) {
    // fallback_ has to be set after SetPicture, because SetPicture resets it. Slots on
    // PictureChanged therefore still see IsFallback() false while the signal runs.
    SetPicture(TZemra2Banner::FallbackPicture(QSize(kPictureWidth, kPictureHeight)));
    fallback_ = true;
    return false;
  }
  SetPicture(decoded);
  return true;
}

QSize TZemra2BannerImage::sizeHint() const {
  // Each dimension is at least the minimum size: a 475x60 picture with the banner's 476x70 minimum
  // gives 476x70.
  return picture_.isNull() ? minimumSize() : picture_.size().expandedTo(minimumSize());
}

void TZemra2BannerImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  // The picture is drawn at its own size and is not scaled to the widget. A widget 500 wide with a
  // 475-wide picture gives left (500-475)/2 = 12. A smaller widget gives negative offsets and cuts
  // the edges.
  const QRect target(QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2),
                     picture_.size());
  // At a whole scale (2, 3) each picture pixel becomes a block of whole
  // screen pixels, so the picture stays sharp instead of being blurred by
  // smooth scaling; only a fractional scale needs the smoothing.
  const qreal ratio = devicePixelRatioF();
  // A ratio of 2.0 counts as whole, so smoothing is off. A ratio of 1.5 is 0.5 away from its
  // rounded value, so smoothing is on.
  const bool wholeScale = std::abs(ratio - std::round(ratio)) < 0.01;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !wholeScale);
  painter.drawImage(target, picture_);
}

void TZemra2BannerImage::mousePressEvent(QMouseEvent* event) {
  // Records whether the press was a left press, so the release can tell a click from a release
  // that started elsewhere.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void TZemra2BannerImage::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // A click needs a left press, a left release and a release point still inside the widget, so
  // dragging out before release cancels it. The flag is cleared in every case.
  pressed_ = false;
  event->accept();
  if (click) emit Clicked();
}

// ---- the banner ----

TZemra2Banner::TZemra2Banner(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Banner"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAutoFillBackground(true);
  QPalette pal = palette();
  // With auto-fill on, the panel's background is painted in the palette's Base colour instead of
  // the usual Window colour.
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));  // the window colour
  setPalette(pal);

  image_ = new TZemra2BannerImage(this);
  // The image is never shorter than 70, which is the floor both sizeHint and ImagePictureChanged
  // start from.
  image_->setMinimumSize(476, 70);
  image_->setGeometry(contentsRect());
  // Both connections have to exist before LoadJpeg, so the first picture already sets the panel's
  // height.
  connect(image_, &TZemra2BannerImage::PictureChanged, this, &TZemra2Banner::ImagePictureChanged);
  connect(image_, &TZemra2BannerImage::Clicked, this, &TZemra2Banner::Click);

  // The result is ignored because a failed decode still leaves the fallback strip as the picture.
  image_->LoadJpeg(BuiltInPicture());
  SetURL(QStringLiteral("http://www.example.com/quillon"));
}

TZemra2Banner::~TZemra2Banner() {
  // Never leave the pointing hand behind.
  RestoreCursor();
}

QByteArray TZemra2Banner::BuiltInPicture() {
  // If the resource cannot be opened, an empty array is returned. DecodeJpeg rejects empty data,
  // so LoadJpeg then shows the fallback strip.
  InitBannerResource();
  QFile file(QStringLiteral(":/banner/banner.jpg"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QImage TZemra2Banner::FallbackPicture(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, size.width(), 0);
  gradient.setColorAt(0, QColor(24, 52, 104));
  gradient.setColorAt(1, QColor(40, 140, 170));
  // The gradient fills every pixel of the freshly allocated image before the text is drawn.
  p.fillRect(image.rect(), gradient);
  QFont font(QStringLiteral("Arial"));
  // Font height is half the strip height but at least 10 pixels: a height of 60 gives 30, and 15
  // gives 10.
  font.setPixelSize(qMax(10, size.height() / 2));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Quillon"));
  return image;
}

void TZemra2Banner::SetURL(const QString& url) {
  const QString value = url.startsWith(kHttp, Qt::CaseSensitive) ? url : kHttp + url;
  if (value != url_) url_ = value;
}

void TZemra2Banner::Click() {
  // A disabled panel emits nothing and opens nothing. Otherwise OnClick reaches its slots before
  // the address is opened.
  if (!isEnabled()) return;
  emit OnClick(this);
  ql::shell::OpenDocument(url_);
}

void TZemra2Banner::ImagePictureChanged() {
  // A null picture counts as height 0. Heights 0 and 60 both give the 70 minimum and a client
  // height of 71, while a picture 90 high gives 90 and 91.
  const int pictureHeight = image_->Picture().isNull() ? 0 : image_->Picture().height();
  const int imageHeight = qMax(pictureHeight, image_->minimumHeight());
  image_->resize(image_->width(), imageHeight);
  SetClientHeight(imageHeight + 1);
}

void TZemra2Banner::SetClientHeight(int height) {
  const int frame = frameWidth();
  // The frame lies on both sides, so a client height of 71 with a frame width of 1 gives a fixed
  // height of 73.
  setFixedHeight(height + 2 * frame);
}

void TZemra2Banner::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Runs after the base handler so the picture widget refits the new contents rectangle and keeps
  // filling the panel.
  image_->setGeometry(contentsRect());
}

void TZemra2Banner::enterEvent(QEnterEvent* event) {
  if (!isEnabled()) return;
  QFrame::enterEvent(event);
  // Saves only when nothing is saved yet, so a second enter without a leave cannot store the
  // pointing hand as the cursor to restore. The outer optional marks that the pointer is inside.
  // The inner one holds the cursor found, or is empty when there was none.
  if (!savedCursor_.has_value()) {
    const QCursor* current = QGuiApplication::overrideCursor();
    savedCursor_ = current ? std::optional<QCursor>(*current) : std::nullopt;
    // An override already in force is replaced in place, which keeps the override stack depth
    // unchanged. Otherwise a new override is pushed.
    if (current != nullptr)
      QGuiApplication::changeOverrideCursor(Qt::PointingHandCursor);
    else
      QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
  }
  emit OnEnter(this);
}

void TZemra2Banner::leaveEvent(QEvent* event) {
  // A leave while disabled does nothing. changeEvent has already restored the cursor when the
  // panel was disabled.
  if (!isEnabled()) return;
  QFrame::leaveEvent(event);
  RestoreCursor();
  emit OnExit(this);
}

void TZemra2Banner::RestoreCursor() {
  if (!savedCursor_.has_value()) return;
  // The state is copied and cleared before any cursor call, so IsPointerInside is false from here
  // on and a later call, such as the destructor's, returns at once.
  const std::optional<QCursor> saved = *savedCursor_;
  savedCursor_.reset();
  if (saved.has_value()) {
    // If the override stack was emptied meanwhile, the saved cursor is pushed again instead of
    // changed.
    if (QGuiApplication::overrideCursor() != nullptr)
      QGuiApplication::changeOverrideCursor(*saved);
    else
      QGuiApplication::setOverrideCursor(*saved);
  } else {
    // There was no override cursor when the pointer came in: none is left.
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  }
}

void TZemra2Banner::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // Acts only on the change to disabled; enabling restores nothing.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) RestoreCursor();
}

void TZemra2Banner::mousePressEvent(QMouseEvent* event) {
  // The picture widget accepts its own presses, so the panel sees presses only on the part outside
  // the picture widget, such as its frame.
  pressed_ = event->button() == Qt::LeftButton;
  QFrame::mousePressEvent(event);
  event->accept();
}

void TZemra2Banner::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QFrame::mouseReleaseEvent(event);
  event->accept();
  // Click runs last, after the press state is cleared and the base handler has run.
  if (click) Click();
}

}  // namespace ql::ui
