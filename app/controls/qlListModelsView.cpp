/*
 * Implements a fixed-height, single-column item view whose geometry is computed from the row
 * number and TopRow(), the vertical scroll bar's value, so no step visits rows beyond those being
 * painted. updateGeometries sets the scroll range from the row count, paintEvent draws only the
 * rows in the dirty area through the item delegate, and the selection is read back as merged row
 * ranges. A plain press on a selected row arms a drag, which mouseMoveEvent starts or
 * mouseReleaseEvent turns back into a click. The dragged text is built by TRowsMimeData only when
 * first read.
 */
#include "qlListModelsView.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <optional>

#include "qlEmailUtils.h"
#include "qlIntlAddress.h"
#include "qlListBoxAccessible.h"

namespace ql::ui {
namespace {

const QString kTextPlain = QStringLiteral("text/plain");

// The text of rows of a model, one per line, made when first asked for.
class TRowsMimeData final : public QMimeData {
 public:
  // Holds inclusive row ranges and a guarded pointer to the model; the text is built on the first
  // request for text/plain and cached, so later requests return the same string.
  TRowsMimeData(const QAbstractItemModel* model, std::vector<std::pair<int, int>> ranges)
      : model_(model), ranges_(std::move(ranges)) {}

  QStringList formats() const override { return {kTextPlain}; }
  bool hasFormat(const QString& mimeType) const override { return mimeType == kTextPlain; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (mimeType != kTextPlain) return QMimeData::retrieveData(mimeType, type);
    if (!text_) {
      QString text;
      bool firstLine = true;
      // Rows are joined with newlines and no trailing one: ranges (2,3) and (7,7) give rows 2, 3
      // and 7 on three lines. Once the model is gone, no further rows are read.
      for (const auto& [first, last] : ranges_)
        for (int row = first; model_ != nullptr && row <= last; ++row) {
          if (!firstLine) text += QLatin1Char('\n');
          firstLine = false;
          text += model_->index(row, 0).data(Qt::DisplayRole).toString();
        }
      text_ = text;
    }
    return *text_;
  }

 private:
  QPointer<const QAbstractItemModel> model_;
  std::vector<std::pair<int, int>> ranges_;
  mutable std::optional<QString> text_;
};

// Shared by every list box; when set, StartDragOut passes the drag data to it instead of running a
// QDrag.
std::function<void(const QMimeData&)> gDragHook;

}  // namespace

TVirtualListBox::TVirtualListBox(QWidget* parent) : QAbstractItemView(parent) {
  InstallListBoxAccessibility();
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setAutoScroll(true);
}

void TVirtualListBox::SetItemHeight(int height) {
  itemHeight_ = std::max(1, height);
  updateGeometries();
  viewport()->update();
}

int TVirtualListBox::RowCount() const {
  return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

int TVirtualListBox::VisibleRows() const {
  // A 100-pixel viewport with 13-pixel rows fits 7 whole rows, and a viewport smaller than one row
  // still counts 1.
  return std::max(1, viewport()->height() / itemHeight_);
}

int TVirtualListBox::TopRow() const {
  return verticalScrollBar()->value();
}

QRect TVirtualListBox::RowRect(int row) const {
  // Computed in 64 bits and clamped to plus or minus 2^24 so a far row cannot overflow int: row
  // 10,000,000 with the top at 0 and 13-pixel rows lies 130,000,000 pixels down, clamped to
  // 16,777,216.
  const long long y = static_cast<long long>(row - TopRow()) * itemHeight_;
  const long long clamped = std::clamp<long long>(y, -(1LL << 24), 1LL << 24);
  return QRect(0, static_cast<int>(clamped), viewport()->width(), itemHeight_);
}

QRect TVirtualListBox::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex()) return QRect();
  return RowRect(index.row());
}

void TVirtualListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  const int row = index.row();
  const int top = TopRow();
  const int visible = VisibleRows();
  int newTop = top;
  // With EnsureVisible, top 100, 10 rows shown and row 115, the new top is 106, making row 115 the
  // last line shown; a row already on screen leaves the top alone.
  switch (hint) {
    case PositionAtTop:
      newTop = row;
      break;
    case PositionAtBottom:
      newTop = row - visible + 1;
      break;
    case PositionAtCenter:
      newTop = row - visible / 2;
      break;
    case EnsureVisible:
      if (row < top)
        newTop = row;
      else if (row >= top + visible)
        newTop = row - visible + 1;
      break;
  }
  verticalScrollBar()->setValue(std::max(0, newTop));
}

QModelIndex TVirtualListBox::indexAt(const QPoint& point) const {
  if (model() == nullptr || point.y() < 0) return QModelIndex();
  // With the top at 50 and 13-pixel rows, y = 30 falls in row 52; points below the last row give
  // an invalid index.
  const long long row = TopRow() + static_cast<long long>(point.y() / itemHeight_);
  if (row >= RowCount()) return QModelIndex();
  return model()->index(static_cast<int>(row), 0, rootIndex());
}

QModelIndex TVirtualListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int count = RowCount();
  if (count == 0) return QModelIndex();
  const QModelIndex current = currentIndex();
  // With no current row, row is -1: MoveDown and MoveNext then land on row 0 after the clamp, and
  // the paging and upward moves also start at 0.
  int row = current.isValid() ? current.row() : -1;
  // A page moves one row less than is shown so one line stays in view: with 10 rows shown,
  // PageDown from row 5 gives row 14.
  const int page = std::max(1, VisibleRows() - 1);
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      row = row < 0 ? 0 : row - 1;
      break;
    case MoveDown:
    case MoveNext:
      row = row + 1;
      break;
    case MovePageUp:
      row = row < 0 ? 0 : row - page;
      break;
    case MovePageDown:
      row = row < 0 ? 0 : row + page;
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = count - 1;
      break;
    case MoveLeft:
    case MoveRight:
      return current;
  }
  row = std::clamp(row, 0, count - 1);
  return model()->index(row, 0, rootIndex());
}

int TVirtualListBox::horizontalOffset() const {
  return 0;
}

int TVirtualListBox::verticalOffset() const {
  const long long offset = static_cast<long long>(TopRow()) * itemHeight_;
  return static_cast<int>(std::min<long long>(offset, 1LL << 30));
}

bool TVirtualListBox::isIndexHidden(const QModelIndex&) const {
  return false;
}

void TVirtualListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (model() == nullptr || selectionModel() == nullptr) return;
  const int count = RowCount();
  if (count == 0) return;
  const QRect r = rect.normalized();
  // The rectangle is in viewport coordinates; floor keeps rows above the viewport negative, so a
  // top of -5 with 13-pixel rows gives TopRow() - 1. Both ends are clamped into the model, and one
  // contiguous range is selected.
  const long long first =
      TopRow() + static_cast<long long>(std::floor(r.top() / double(itemHeight_)));
  const long long last =
      TopRow() + static_cast<long long>(std::floor(r.bottom() / double(itemHeight_)));
  const int top = static_cast<int>(std::clamp<long long>(first, 0, count - 1));
  const int bottom = static_cast<int>(std::clamp<long long>(last, 0, count - 1));
  const QItemSelection selection(model()->index(top, 0, rootIndex()),
                                 model()->index(bottom, 0, rootIndex()));
  selectionModel()->select(selection, command);
}

QRegion TVirtualListBox::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int top = TopRow();
  // One extra row covers the partly shown row at the bottom; each range is cut to the rows shown
  // and drawn as one band from its first row to its last.
  const int bottom = top + VisibleRows() + 1;
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex()) continue;
    const int first = std::max(range.top(), top);
    const int last = std::min(range.bottom(), bottom);
    if (first > last) continue;
    region += RowRect(first).united(RowRect(last));
  }
  return region;
}

void TVirtualListBox::updateGeometries() {
  const int count = RowCount();
  const int visible = VisibleRows();
  QScrollBar* bar = verticalScrollBar();
  bar->setSingleStep(1);
  bar->setPageStep(visible);
  // The maximum is the row count less the rows shown so the last page is full: 100 rows with 7
  // shown scroll from 0 to 93.
  bar->setRange(0, std::max(0, count - visible));
  QAbstractItemView::updateGeometries();
}

void TVirtualListBox::scrollContentsBy(int, int) {
  // Rows are placed from TopRow() at paint time, so a scroll needs only a repaint, and no pixels
  // are moved.
  viewport()->update();
}

void TVirtualListBox::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
  // The base class would measure every row of the range; repainting what is
  // shown costs the same whatever the range.
  if (topLeft == bottomRight) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  viewport()->update();
}

QSize TVirtualListBox::viewportSizeHint() const {
  return QSize(200, itemHeight_ * std::min(RowCount(), 20));
}

std::vector<std::pair<int, int>> TVirtualListBox::SelectedRanges() const {
  std::vector<std::pair<int, int>> ranges;
  if (selectionModel() == nullptr) return ranges;
  const QItemSelection selection = selectionModel()->selection();
  ranges.reserve(static_cast<size_t>(selection.size()));
  for (const QItemSelectionRange& range : selection)
    if (range.isValid()) ranges.emplace_back(range.top(), range.bottom());
  // Sorting, then merging overlapping or adjacent ranges, makes the result disjoint: (5,7), (2,4)
  // and (9,9) become (2,7) and (9,9). The cost follows the number of ranges, not rows.
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  return merged;
}

long long TVirtualListBox::SelectedCount() const {
  long long count = 0;
  for (const auto& [first, last] : SelectedRanges()) count += last - first + 1;
  return count;
}

QMimeData* TVirtualListBox::CreateSelectionMimeData() const {
  return new TRowsMimeData(model(), SelectedRanges());
}

void TVirtualListBox::SetDragHookForTesting(std::function<void(const QMimeData&)> hook) {
  gDragHook = std::move(hook);
}

void TVirtualListBox::StartDragOut() {
  if (SelectedCount() == 0) return;
  QMimeData* data = CreateSelectionMimeData();
  if (gDragHook) {
    gDragHook(*data);
    // The hook only borrows the data, which is deleted as soon as the hook returns.
    delete data;
    return;
  }
  // Qt owns the drag from here: the drop target may ask for the text after
  // exec() has returned, so the drag object must not be deleted here.
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // exec() runs until the drop or cancel, and only a copy is offered to the drop target.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TVirtualListBox::mousePressEvent(QMouseEvent* event) {
  dragArmed_ = false;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
      index.isValid() && selectionModel() != nullptr && selectionModel()->isSelected(index)) {
    // The selection stays for the drag; a release without a drag selects
    // the row alone, as a click does.
    dragArmed_ = true;
    dragStart_ = event->position().toPoint();
    event->accept();
    return;
  }
  // Other presses, including those on unselected rows or with modifiers, go to the base class,
  // which changes the selection.
  QAbstractItemView::mousePressEvent(event);
}

void TVirtualListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!dragArmed_) {
    QAbstractItemView::mouseMoveEvent(event);
    return;
  }
  event->accept();
  if (!event->buttons().testFlag(Qt::LeftButton)) {
    dragArmed_ = false;
    return;
  }
  // The drag starts only once the pointer has moved the platform's drag distance in Manhattan
  // terms: from (10,10) to (13,12) is 5 pixels, too little if that distance is 10.
  if ((event->position().toPoint() - dragStart_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  dragArmed_ = false;
  StartDragOut();
}

void TVirtualListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (dragArmed_) {
    dragArmed_ = false;
    // The click the press stood for.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                      event->globalPosition(), event->button(), event->buttons() | event->button(),
                      event->modifiers());
    // The press is replayed at the release position with the released button counted as held, so
    // the base class sees an ordinary press and release and selects that row alone.
    QAbstractItemView::mousePressEvent(&press);
  }
  QAbstractItemView::mouseReleaseEvent(event);
}

void TVirtualListBox::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int count = RowCount();
  const int top = TopRow();
  const QRect area = event->rect();
  // The dirty area picks the rows to draw: with the top at 100, an area from y 26 to 51 and
  // 13-pixel rows, rows 102 to 103 are drawn. lastRow is capped at the last row, so an empty or
  // model-less list draws none.
  const int firstRow = top + std::max(0, area.top() / itemHeight_);
  const int lastRow = std::min(count - 1, top + area.bottom() / itemHeight_);
  // With the focus but no focused item yet the first row shown carries the
  // focus mark, so the focus is never lost from sight; an empty list shows
  // none (there is no row to mark).
  if (hasFocus() && count > 0 && !currentIndex().isValid()) {
    QPen pen(palette().color(QPalette::Text));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(QRect(0, 0, viewport()->width(), itemHeight_).adjusted(0, 0, -1, -1));
  }
  if (model() == nullptr || firstRow > lastRow) return;

  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex current = currentIndex();
  const bool focused = hasFocus();
  QItemSelectionModel* selection = selectionModel();
  for (int row = firstRow; row <= lastRow; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    QStyleOptionViewItem itemOption = option;
    itemOption.rect = RowRect(row);
    // The shared option may carry selection or focus flags; they are cleared so each row sets its
    // own.
    itemOption.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selection != nullptr && selection->isSelected(index))
      itemOption.state |= QStyle::State_Selected;
    if (focused && index == current) itemOption.state |= QStyle::State_HasFocus;
    itemDelegate()->paint(&painter, itemOption, index);
  }
}

void TVirtualListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  // Screen readers are told only while accessibility is active and the list has focus; the child
  // is the row number, which TListBoxAccessible resolves to that row.
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
  }
}

TEmailItemDelegate::TEmailItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor TEmailItemDelegate::InvalidLineColor(const QPalette& palette) {
  // A muted red that keeps its contrast with the list's background, light or
  // dark.
  return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xF0, 0x90, 0x90)
                                                         : QColor(0xA0, 0x40, 0x40);
}

void TEmailItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  const QPalette& palette = option.palette;
  painter->save();
  // Selected rows are filled with the highlight and drawn in highlighted text, with no address
  // check.
  if (selected) painter->fillRect(option.rect, palette.brush(QPalette::Highlight));
  QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  if (!selected) {
    const QVariant stored = index.data(kLineBytesRole);
    const QByteArray bytes = stored.isValid() ? stored.toByteArray() : text.toUtf8();
    // npos from ql::EmailSeparator marks a refused line, drawn in the muted colour; the bytes come
    // from kLineBytesRole when the model gives them, else from the UTF-8 of the shown text.
    if (ql::EmailSeparator(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                           international_) == std::string_view::npos)
      ink = InvalidLineColor(palette);
  }
  painter->setPen(ink);
  painter->setFont(option.font);
  const QRect textRect = option.rect.adjusted(3, 0, -3, 0);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    QPen pen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

}  // namespace ql::ui
