// qlListModelsView: the virtual list box of the main window's pages and the
// owner-drawn look of the Email List.
//
// TVirtualListBox is a multi-select, single-column item view whose items all
// have one fixed height. It never walks its rows: layout, hit testing,
// scrolling and painting are arithmetic on the row number, so a model of ten
// million rows costs no more to lay out than one of ten. The vertical scroll
// bar counts rows.
// SelectedRanges() gives the selection as sorted, disjoint row ranges, and
// SelectedCount() the number of selected rows, both without visiting rows.
//
// Dragging selected rows out of the list box gives other programs their text
// (text/plain, one row per line): a press without modifiers on a selected row
// keeps the selection and starts the drag once the mouse moves; released
// without moving it acts as a plain click. The text is made only when the
// drop asks for it.
//
// Screen readers see it as a list of its rows (qlListBoxAccessible.h).
//
// TEmailItemDelegate draws one Email List line: the address, with a line that
// the address check refuses shown in a muted colour (Clean List drops it).
#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <functional>
#include <utility>
#include <vector>

namespace ql::ui {

class TVirtualListBox final : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit TVirtualListBox(QWidget* parent = nullptr);

  // Height of every item in pixels (at least 1).
  void SetItemHeight(int height);
  int ItemHeight() const { return itemHeight_; }
  int RowCount() const;
  // Rows [first, last] that are selected, ascending and disjoint.
  std::vector<std::pair<int, int>> SelectedRanges() const;
  long long SelectedCount() const;
  // The first row shown at the top of the viewport.
  int TopRow() const;
  // The data a drag of the selected rows carries (the caller owns it).
  QMimeData* CreateSelectionMimeData() const;
  // Test seam: receives the data of a drag out instead of running the drag
  // (an empty function restores the drag).
  static void SetDragHookForTesting(std::function<void(const QMimeData&)> hook);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;
  void paintEvent(QPaintEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  QSize viewportSizeHint() const override;
  // Tells screen readers which row became current.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void StartDragOut();

  int VisibleRows() const;  // whole rows that fit in the viewport (at least 1)
  QRect RowRect(int row) const;

  int itemHeight_ = 13;
  bool dragArmed_ = false;  // pressed on the selection: a move drags it out
  QPoint dragStart_;
};

// The item data role by which a model gives a line's bytes (QByteArray), as
// the address check reads them; without it the delegate checks the UTF-8
// of the text shown.
constexpr int kLineBytesRole = Qt::UserRole + 1;

class TEmailItemDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TEmailItemDelegate(QObject* parent = nullptr);
  // The colour of a line the address check refuses, readable on the base.
  static QColor InvalidLineColor(const QPalette& palette);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // Lines are judged as Clean List judges them: with international
  // addresses kept or not (ql::EmailSeparator).
  void SetInternational(bool international) { international_ = international; }

 private:
  bool international_ = false;
};

}  // namespace ql::ui
