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
// TEmailItemDelegate draws one Email List line: the address, with a line that
// the address check refuses shown in a muted colour (Clean List drops it).
#pragma once

#include <QAbstractItemView>
#include <QStyledItemDelegate>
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

 private:
  int VisibleRows() const;  // whole rows that fit in the viewport (at least 1)
  QRect RowRect(int row) const;

  int itemHeight_ = 13;
};

class TEmailItemDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TEmailItemDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace ql::ui
