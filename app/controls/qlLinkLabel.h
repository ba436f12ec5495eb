// qlLinkLabel: a label that shows a web address as a link.
//
// Contract: TLinkLabel draws its text in the link colour (RGB 49,106,197 by
// default), in the hot colour (red) while the pointer is over it and in the
// visited colour (purple) once SetVisited(true) was called; the pointer is a
// pointing hand over it. A left click (press and release over the label)
// emits Click; the owner decides what opening the address means.
#pragma once

#include <QColor>
#include <QLabel>

namespace ql::ui {

class TLinkLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(QWidget* parent = nullptr);

  void SetVisited(bool visited);
  bool Visited() const { return visited_; }
  bool IsHot() const { return hot_; }
  // The colour the text is drawn in now.
  QColor CurrentColour() const;

  static QColor LinkColour() { return QColor(49, 106, 197); }
  static QColor HotColour() { return QColor(Qt::red); }
  static QColor VisitedColour() { return QColor(128, 0, 128); }

 signals:
  void Click();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void UpdateColour();

  bool visited_ = false;
  bool hot_ = false;
  bool pressed_ = false;
};

}  // namespace ql::ui
