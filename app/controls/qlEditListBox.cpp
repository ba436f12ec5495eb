/*
 * Adds an in-place line edit over the current item of a string list widget. Editing starts from
 * F2, from StartEditing, or from a single-shot timer. The timer is armed by a plain left click on
 * the item that was already current while the list had focus. A double click, another key or
 * another press stops that timer. eventFilter watches the editor and turns Enter, Escape and focus
 * loss into FinishEditing. Each resize or scroll places the editor again so it tracks its item.
 */
#include "qlEditListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace ql::ui {

namespace {

// Gives every item the list box's fixed height.
class TFixedHeightDelegate final : public QStyledItemDelegate {
 public:
  TFixedHeightDelegate(const TEditListBox* box, QObject* parent)
      : QStyledItemDelegate(parent), box_(box) {}
  // Only the height is replaced, and it is read from the box on each call, so a later
  // SetItemHeight takes effect after a relayout.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(box_->ItemHeight());
    return size;
  }

 private:
  const TEditListBox* box_;
};

}  // namespace

TEditListBox::TEditListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Built-in editing is off, so the class's own editor is the only way to edit text.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setItemDelegate(new TFixedHeightDelegate(this, this));
  // Single-shot, so one slow click starts at most one edit.
  editTimer_.setSingleShot(true);
  editTimer_.setInterval(EditDelayMs);
  connect(&editTimer_, &QTimer::timeout, this, &TEditListBox::EditTimerFired);
}

TEditListBox::~TEditListBox() {
  if (editor_ != nullptr) {
    // Removes the filter before the viewport's children are destroyed, so events from the dying
    // editor no longer reach eventFilter.
    editor_->removeEventFilter(this);
    editor_ = nullptr;
  }
}

void TEditListBox::SetItems(const QStringList& items) {
  // An open edit is dropped without storing, because its row does not survive clear().
  FinishEditing(false);
  clear();
  addItems(items);
}

QStringList TEditListBox::Items() const {
  QStringList result;
  result.reserve(count());
  for (int i = 0; i < count(); ++i) result << item(i)->text();
  return result;
}

int TEditListBox::SelectedCount() const {
  return static_cast<int>(selectionModel()->selectedRows().size());
}

void TEditListBox::SetItemHeight(int height) {
  // Values of 0 or below become 1. doItemsLayout makes the view ask the delegate for sizes again.
  itemHeight_ = qMax(1, height);
  doItemsLayout();
}

bool TEditListBox::StartEditing() {
  // Stops a pending slow-click start so it cannot open a second edit afterwards.
  editTimer_.stop();
  const QModelIndex index = currentIndex();
  if (!index.isValid()) return false;
  // An edit already open is stored before the new one begins, so text typed there is kept.
  if (editor_ != nullptr) FinishEditing(true);
  scrollTo(index);
  // A persistent index keeps pointing at the edited row if rows are inserted or removed while
  // editing.
  editIndex_ = index;
  editor_ = new QLineEdit(viewport());
  editor_->setObjectName(QStringLiteral("InplaceEdit"));
  editor_->setFrame(false);
  editor_->setText(index.data(Qt::DisplayRole).toString());
  editor_->selectAll();
  editor_->installEventFilter(this);
  PlaceEditor();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
  return true;
}

void TEditListBox::FinishEditing(bool store) {
  // finishing_ is set and editor_ cleared before anything can emit events, so a FocusOut or a slot
  // that calls back in finds nothing to finish.
  if (editor_ == nullptr || finishing_) return;
  finishing_ = true;
  QLineEdit* editor = editor_;
  editor_ = nullptr;
  const QPersistentModelIndex index = editIndex_;
  editIndex_ = QPersistentModelIndex();
  // Focus is read before hiding, since hiding moves it. The list takes the focus back only if the
  // editor had it.
  const bool hadFocus = editor->hasFocus();
  editor->removeEventFilter(this);
  if (store && index.isValid()) model()->setData(index, editor->text(), Qt::DisplayRole);
  editor->hide();
  // deleteLater is used because this often runs inside the editor's own key or focus event.
  editor->deleteLater();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  finishing_ = false;
  // Emitted after all state is reset, so a slot may start another edit.
  if (store && index.isValid()) emit ItemEdited(index.row());
}

void TEditListBox::PlaceEditor() {
  if (editor_ == nullptr || !editIndex_.isValid()) return;
  // Narrowed by 2 pixels on each side: an item at x 0 with width 200 gives an editor at x 2 with
  // width 196.
  const QRect rect = visualRect(editIndex_).adjusted(2, 0, -2, 0);
  editor_->setGeometry(rect);
}

bool TEditListBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && editor_ != nullptr) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
          case Qt::Key_Return:
          case Qt::Key_Enter:
            FinishEditing(true);
            return true;
          case Qt::Key_Escape:
            FinishEditing(false);
            return true;
          case Qt::Key_Tab:
          case Qt::Key_Backtab:
            return true;  // stays in the edit box
          default:
            break;
        }
        break;
      }
      case QEvent::ShortcutOverride: {
        // Keep Escape and Enter from reaching the dialog's shortcuts.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
          event->accept();
          return true;
        }
        break;
      }
      case QEvent::FocusOut: {
        const auto* focus = static_cast<QFocusEvent*>(event);
        // A pop-up (the edit box's own context menu) does not end editing.
        if (focus->reason() != Qt::PopupFocusReason) FinishEditing(true);
        break;
      }
      default:
        break;
    }
  }
  // Events not consumed above still reach the base filter.
  return QListWidget::eventFilter(watched, event);
}

void TEditListBox::keyPressEvent(QKeyEvent* event) {
  // F2 works only without modifiers and opens the editor at once, bypassing the timer.
  if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
    StartEditing();
    event->accept();
    return;
  }
  // Any other key cancels a pending slow-click edit.
  editTimer_.stop();
  QListWidget::keyPressEvent(event);
}

void TEditListBox::mousePressEvent(QMouseEvent* event) {
  editTimer_.stop();
  const QModelIndex hit = indexAt(event->position().toPoint());
  // This is decided before the base class moves the current item. A first click on a new item only
  // makes it current; a second click on it arms the timer.
  clickMayEdit_ = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
                  hit.isValid() && hit == currentIndex() && hasFocus();
  clickIndex_ = hit;
  QListWidget::mousePressEvent(event);
}

void TEditListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  const QModelIndex hit = indexAt(event->position().toPoint());
  // The release must land on the item the press hit. The timer then waits EditDelayMs, giving a
  // double click time to cancel it.
  if (clickMayEdit_ && hit.isValid() && hit == clickIndex_) editTimer_.start();
  clickMayEdit_ = false;
}

void TEditListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  editTimer_.stop();
  clickMayEdit_ = false;
  QListWidget::mouseDoubleClickEvent(event);
}

void TEditListBox::EditTimerFired() {
  // Rechecks that the clicked item is still current, since the keyboard may have moved it during
  // the wait.
  if (clickIndex_.isValid() && clickIndex_ == currentIndex()) StartEditing();
}

void TEditListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The item rectangle moves on resize and scroll, so the editor follows it.
  PlaceEditor();
}

void TEditListBox::scrollContentsBy(int dx, int dy) {
  QListWidget::scrollContentsBy(dx, dy);
  PlaceEditor();
}

}  // namespace ql::ui
