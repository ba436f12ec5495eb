// qlSpinEdit: an integer field with up and down buttons where typing is allowed.
//
// Contract: TSpinEdit is a QSpinBox that emits valueChanged only for values
// within its limits (an out-of-range text being typed changes nothing). When
// it loses the focus or Enter is pressed, its text is read as a number
// (rounded to the nearest whole number; a text that does not read as one
// becomes the minimum), clamped into the limits and written back. Page Up and
// Page Down move by PageSize.
#pragma once

#include <QSpinBox>

namespace ql::ui {

class TSpinEdit final : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  void SetPageSize(int size) { pageSize_ = qMax(1, size); }
  int PageSize() const { return pageSize_; }

  // The value a text stands for under this edit's rules.
  int ValueOfText(const QString& text) const;

 protected:
  void fixup(QString& input) const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int pageSize_ = 1000;
};

}  // namespace ql::ui
