/*
 * Stores each registered control's geometry and its container's size at registration time as a
 * design state. On every Apply, each rectangle is recomputed from that state plus the container's
 * size change. Entries hold QPointer, so destroyed controls are skipped but stay in the list.
 */
#include "qlAnchors.h"

namespace ql::ui {

void TAnchors::Add(QWidget* control, int anchors) {
  if (control == nullptr) return;
  // A control without a parent records QSize(), whose width and height are -1, and later changes
  // are measured from that.
  const QSize container = control->parentWidget() ? control->parentWidget()->size() : QSize();
  entries_.push_back({control, anchors, control->geometry(), container});
}

void TAnchors::Rebase(QWidget* control, const QSize& containerSize) {
  for (Entry& entry : entries_) {
    if (entry.control == control) {
      entry.design = control->geometry();
      entry.container = containerSize;
    }
  }
}

void TAnchors::Apply(const QSize& containerSize) const {
  for (const Entry& entry : entries_) {
    if (entry.control.isNull()) continue;
    // Example: a container designed 400 wide and now 500 gives dw = 100. A control anchored left
    // and right grows from 200 to 300 wide; one anchored right only moves 100 to the right.
    const int dw = containerSize.width() - entry.container.width();
    const int dh = containerSize.height() - entry.container.height();
    QRect r = entry.design;
    if ((entry.anchors & akRight) != 0) {
      if ((entry.anchors & akLeft) != 0)
        r.setWidth(qMax(0, r.width() + dw));
      else
        r.moveLeft(r.left() + dw);
    }
    if ((entry.anchors & akBottom) != 0) {
      if ((entry.anchors & akTop) != 0)
        r.setHeight(qMax(0, r.height() + dh));
      else
        r.moveTop(r.top() + dh);
    }
    // Geometry is set only when it differs, which avoids needless move and resize events.
    if (entry.control->geometry() != r) entry.control->setGeometry(r);
  }
}

}  // namespace ql::ui
