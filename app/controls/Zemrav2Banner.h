// Zemrav2Banner: the maker's banner, a panel showing one picture that opens a
// web address when clicked.
//
// Contract:
//  - TZemra2Banner is a raised panel in the window colour that owns exactly
//    one picture control (Image(), object name "ZemraBannerImage") filling
//    its client area and drawing its picture centred. It starts with the
//    banner picture built into the program, decoded with libjpeg; when that
//    fails it shows a plain drawn strip with the program's name instead.
//  - Picture change: the image takes the picture's height (not below its
//    minimum height) and the banner sets its client height to the image's
//    height + 1.
//  - SetURL puts "http://" in front of an address that does not start with
//    it (case-sensitive); URL() gives the stored address.
//  - A click on the banner or its picture raises OnClick and then opens the
//    address through ql::shell::OpenDocument, the result not examined.
//  - While the pointer is over the banner the application's override cursor
//    is the pointing hand; the cursor in force when the pointer entered is
//    put back when it leaves. OnEnter and OnExit report these moves.
//  - A disabled banner does nothing on click, enter or leave. Disabling it
//    (or destroying it) while the pointer is inside puts the saved cursor back.
#pragma once

#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QString>
#include <optional>

namespace ql::ui {

class TZemra2Banner;

// The banner's picture control.
class TZemra2BannerImage final : public QWidget {
  Q_OBJECT

 public:
  explicit TZemra2BannerImage(TZemra2Banner* banner);

  // Assigns the picture (a null image clears it) and reports the change.
  void SetPicture(const QImage& picture);
  // Decodes JPEG data with libjpeg into the picture; when that fails the
  // picture becomes the drawn fallback strip and false is returned.
  bool LoadJpeg(const QByteArray& data);
  const QImage& Picture() const { return picture_; }
  bool IsFallback() const { return fallback_; }

  QSize sizeHint() const override;

 signals:
  void PictureChanged();
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  bool fallback_ = false;
  bool pressed_ = false;
};

class TZemra2Banner final : public QFrame {
  Q_OBJECT

 public:
  explicit TZemra2Banner(QWidget* parent);
  ~TZemra2Banner() override;

  TZemra2BannerImage* Image() const { return image_; }

  void SetURL(const QString& url);
  QString URL() const { return url_; }

  // The click behaviour (also reached through the picture).
  void Click();
  bool IsPointerInside() const { return savedCursor_.has_value(); }

  // The built-in banner picture's JPEG bytes.
  static QByteArray BuiltInPicture();
  // The strip shown when the picture cannot be decoded.
  static QImage FallbackPicture(const QSize& size);

 signals:
  void OnClick(TZemra2Banner* sender);
  void OnEnter(TZemra2Banner* sender);
  void OnExit(TZemra2Banner* sender);

 protected:
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ImagePictureChanged();
  void SetClientHeight(int height);
  void RestoreCursor();

  TZemra2BannerImage* image_ = nullptr;  // child; released with the panel
  QString url_;
  // The override cursor in force when the pointer entered (an empty inner
  // value: there was none). Set only while the pointer is inside.
  std::optional<std::optional<QCursor>> savedCursor_;
  bool pressed_ = false;
};

}  // namespace ql::ui
