// The widget side of the property saver: forms are top-level widgets, their
// event slots follow the window's own events, their placement is the
// "FormPlacement" text, and fonts (and sizes, points and rectangles) can be
// walked into by property paths.
//
// Contract:
//  - InstallWidgetPropertySupport (idempotent) registers the form support and
//    the value adapters; call it before the first property saver is made.
//  - Slots fired from the window's events: show and hide (not those the
//    window system sends on minimising), activate and deactivate, and the
//    close query: for a QDialog when it finishes (done() is how OK, Cancel,
//    Escape and the close box all end a dialog; a dialog that refuses to
//    close never finishes), for other windows on a close event after the
//    window's own closeEvent accepted it (a refusal by the slot's handlers
//    keeps the window open). Create and destroy are fired by the form's code.
//  - Placement: "flags,show,minX,minY,maxX,maxY,left,top,right,bottom" with
//    flags 0, show 1 normal, 2 minimised, 3 maximised, -1,-1 for both
//    positions (X11 keeps none) and the normal geometry's rectangle (right
//    and bottom exclusive). Applying needs exactly ten fields, raises
//    TrsConvertError for a field that is not an integer, keeps the size
//    within the window's minimum and maximum, moves the window only when the
//    rectangle lies well on a screen, and maximises through a queued call.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "rsFormEvents.h"
#include "rsPropAccess.h"

class QWidget;

namespace ql {

void InstallWidgetPropertySupport();

// The event slots of a top-level widget.
class TrsWidgetFormEvents final : public TrsFormEvents {
  Q_OBJECT

 public:
  explicit TrsWidgetFormEvents(QWidget* form);

  bool IsForm() const override { return true; }
  bool WindowExists() override;
  std::string Placement() override;
  void ApplyPlacement(const std::string& text) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
};

// A font's parts: Name (family), Size (points), Style (a set of fsBold,
// fsItalic, fsUnderline, fsStrikeOut).
class TrsFontObject final : public TrsValueObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

 public:
  enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
  Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
  Q_FLAG(TFontStyles)

  QVariant Value() const override { return font_; }
  void SetValue(const QVariant& value) override { font_ = value.value<QFont>(); }

  QString Name() const { return font_.family(); }
  void SetName(const QString& name) { font_.setFamily(name); }
  int Size() const { return font_.pointSize(); }
  void SetSize(int size) {
    if (size > 0) font_.setPointSize(size);
  }
  TFontStyles Style() const;
  void SetStyle(TFontStyles style);

 private:
  QFont font_;
};

// A size: Width, Height.
class TrsSizeObject final : public TrsValueObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  QVariant Value() const override { return size_; }
  void SetValue(const QVariant& value) override { size_ = value.toSize(); }
  int Width() const { return size_.width(); }
  void SetWidth(int w) { size_.setWidth(w); }
  int Height() const { return size_.height(); }
  void SetHeight(int h) { size_.setHeight(h); }

 private:
  QSize size_;
};

// A point: X, Y.
class TrsPointObject final : public TrsValueObject {
  Q_OBJECT
  Q_PROPERTY(int X READ X WRITE SetX)
  Q_PROPERTY(int Y READ Y WRITE SetY)

 public:
  QVariant Value() const override { return point_; }
  void SetValue(const QVariant& value) override { point_ = value.toPoint(); }
  int X() const { return point_.x(); }
  void SetX(int x) { point_.setX(x); }
  int Y() const { return point_.y(); }
  void SetY(int y) { point_.setY(y); }

 private:
  QPoint point_;
};

// A rectangle: Left, Top, Width, Height.
class TrsRectObject final : public TrsValueObject {
  Q_OBJECT
  Q_PROPERTY(int Left READ Left WRITE SetLeft)
  Q_PROPERTY(int Top READ Top WRITE SetTop)
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  QVariant Value() const override { return rect_; }
  void SetValue(const QVariant& value) override { rect_ = value.toRect(); }
  int Left() const { return rect_.x(); }
  void SetLeft(int v) { rect_.moveLeft(v); }
  int Top() const { return rect_.y(); }
  void SetTop(int v) { rect_.moveTop(v); }
  int Width() const { return rect_.width(); }
  void SetWidth(int v) { rect_.setWidth(v); }
  int Height() const { return rect_.height(); }
  void SetHeight(int v) { rect_.setHeight(v); }

 private:
  QRect rect_;
};

}  // namespace ql
