// qlAnchors: keeps controls anchored to the edges of their container.
//
// Contract: Add(control, anchors) records the control's current geometry and
// its container's current size as the design state. Apply(size) places every
// recorded control for the container's new size: anchored to both left and
// right it stretches with the width, to right only it moves with the right
// edge, to left only it stays; likewise top and bottom. Apply is called from
// the container's resize handling.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace ql::ui {

enum TAnchor : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

class TAnchors final {
 public:
  void Add(QWidget* control, int anchors);
  void Apply(const QSize& containerSize) const;
  // Updates the design geometry of a control placed by other code.
  void Rebase(QWidget* control, const QSize& containerSize);

 private:
  struct Entry {
    QPointer<QWidget> control;
    int anchors;
    QRect design;
    QSize container;
  };
  std::vector<Entry> entries_;
};

}  // namespace ql::ui
