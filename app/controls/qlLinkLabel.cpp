/*
 * Keeps three flags (visited, hot while the pointer is over it, and pressed by the left button)
 * and shows the resulting colour by writing it into the palette's WindowText role. Enter, leave
 * and SetVisited refresh that colour, and a left press followed by a left release inside the label
 * emits Click.
 */
#include "qlLinkLabel.h"

#include <QMouseEvent>

namespace ql::ui {

TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setTextFormat(Qt::PlainText);
  UpdateColour();
}

void TLinkLabel::SetVisited(bool visited) {
  visited_ = visited;
  UpdateColour();
}

QColor TLinkLabel::CurrentColour() const {
  // Hot wins over visited, so a visited link still turns red under the pointer.
  if (hot_) return HotColour();
  return visited_ ? VisitedColour() : LinkColour();
}

void TLinkLabel::UpdateColour() {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, CurrentColour());
  setPalette(pal);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  hot_ = true;
  UpdateColour();
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  hot_ = false;
  UpdateColour();
  QLabel::leaveEvent(event);
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  if (pressed_) {
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) {
    event->accept();
    emit Click();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace ql::ui
