// qlElidedLabel: a one-line label that shortens a text too long for it.
//
// Contract: TElidedLabel is a QLabel whose text() stays the full text; where
// the text does not fit its width it is drawn shortened in the middle (an
// ellipsis in place of the middle characters), and the tooltip then shows
// the full text. Elided() tells whether it is shortened at the present width.
#pragma once

#include <QLabel>

namespace ql::ui {

class TElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(QWidget* parent = nullptr);

  bool Elided() const;
  // The text as drawn at the present width.
  QString ShownText() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ql::ui
