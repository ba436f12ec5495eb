// qlFrameController: the flat frame of edit boxes, spin edits and list boxes.
//
// Contract: TFrameController::Attach(control) gives a QLineEdit, a
// QAbstractSpinBox or a list box (any QAbstractScrollArea) a one-pixel flat
// frame, drawn in the palette's dark shade and in the highlight colour while
// the pointer is over the control or it holds the focus. The frame's look
// comes from one shared style object owned by the application; attaching is
// idempotent and HasFlatFrame tells whether a control carries it. Controls of
// other kinds are left untouched.
#pragma once

#include <QObject>

class QWidget;

namespace ql::ui {

class TFrameController final : public QObject {
  Q_OBJECT

 public:
  explicit TFrameController(QObject* parent = nullptr);

  // Gives control the flat frame (returns false for a kind it does not frame).
  bool Attach(QWidget* control);
  static bool ApplyFlatFrame(QWidget* control);
  static bool HasFlatFrame(const QWidget* control);
};

}  // namespace ql::ui
