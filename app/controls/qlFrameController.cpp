/*
 * Gives line edits, spin boxes and scroll areas a one-pixel flat frame. It does this by setting on
 * them a proxy style that redraws only frame elements and reports a frame width of 1. All other
 * drawing goes to the application style. One style instance is created on first use and parented
 * to the application. HasFlatFrame compares a control's style with that instance, which also makes
 * applying it twice a no-op.
 */
#include "qlFrameController.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

namespace ql::ui {

namespace {

// Draws the flat frame; everything else is the application style's.
class TFlatFrameStyle final : public QProxyStyle {
 public:
  TFlatFrameStyle() { setObjectName(QStringLiteral("FlatFrameStyle")); }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelLineEdit) {
      const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      // The panel is filled with the Base brush. The outline is added only when the option carries
      // a line width, so frameless edits stay unframed.
      painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
      if (frame != nullptr && frame->lineWidth > 0) DrawFlat(option, painter);
      return;
    }
    if (element == PE_FrameLineEdit) {
      DrawFlat(option, painter);
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ShapedFrame) {
      const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      // Scroll areas draw their frame through this element. A control set to NoFrame falls through
      // to the base style.
      if (frame != nullptr && frame->frameShape != QFrame::NoFrame) {
        DrawFlat(option, painter);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    // The whole spin box is drawn first and the outline is then laid over its edge, only when the
    // box has a frame.
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_SpinBox) {
      const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
      if (spin != nullptr && spin->frame) DrawFlat(option, painter);
    }
  }

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    // A frame width of 1 matches the one-pixel outline, so contents are laid out just inside it.
    if (metric == PM_DefaultFrameWidth) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  static void DrawFlat(const QStyleOption* option, QPainter* painter) {
    // Highlight is used for hover or focus, but only on an enabled control; a disabled one gets
    // Dark.
    const bool hot =
        (option->state & (State_MouseOver | State_HasFocus)) && (option->state & State_Enabled);
    const QColor colour =
        hot ? option->palette.color(QPalette::Highlight) : option->palette.color(QPalette::Dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(colour);
    painter->setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one on the right and bottom, so a 100x20 option rect is outlined
    // on pixels 0..99 and 0..19.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

TFlatFrameStyle* SharedStyle() {
  // Through the QPointer, a deleted style is noticed and a new one is made on the next call.
  static QPointer<TFlatFrameStyle> style;
  if (style.isNull()) {
    style = new TFlatFrameStyle;
    style->setParent(qApp);  // released with the application
  }
  return style.data();
}

bool IsFrameable(const QWidget* control) {
  return qobject_cast<const QLineEdit*>(control) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(control) != nullptr ||
         qobject_cast<const QAbstractScrollArea*>(control) != nullptr;
}

}  // namespace

TFrameController::TFrameController(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("FrameController"));
}

bool TFrameController::Attach(QWidget* control) {
  return ApplyFlatFrame(control);
}

bool TFrameController::ApplyFlatFrame(QWidget* control) {
  if (control == nullptr || !IsFrameable(control)) return false;
  // A control already framed returns true without being touched again.
  if (HasFlatFrame(control)) return true;
  // Hover tracking gives the style State_MouseOver and repaints the frame as the pointer enters
  // and leaves.
  control->setAttribute(Qt::WA_Hover, true);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
    // A plain styled panel gives the area a frame shape other than NoFrame, so the style's flat
    // outline is drawn.
    area->setFrameShape(QFrame::StyledPanel);
    area->setFrameShadow(QFrame::Plain);
  }
  control->setStyle(SharedStyle());
  return true;
}

bool TFrameController::HasFlatFrame(const QWidget* control) {
  // The comparison goes through SharedStyle, which may create the shared instance.
  return control != nullptr && control->style() == SharedStyle();
}

}  // namespace ql::ui
