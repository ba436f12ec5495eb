/*
 * Exposes each TVirtualListBox to assistive technology through a factory that QAccessible consults
 * for each object. The list's interface reports the model's row count as its child count and
 * builds a TRowAccessible only when a row is asked for. Row objects are registered with
 * QAccessible, and the list keeps their ids by row number; once kMaxKeptRows are kept, the whole
 * set is released at once, and the destructor releases the rest. A row holds only the view and its
 * row number, so its name, screen rectangle and state are read from the view on each request.
 */
#include "qlListBoxAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <unordered_map>

#include "qlListModelsView.h"

namespace ql::ui {
namespace {

// One row of a list box.
class TRowAccessible final : public QAccessibleInterface {
 public:
  TRowAccessible(TVirtualListBox* view, int row) : view_(view), row_(row) {}

  int Row() const { return row_; }

  // The QPointer turns null when the view is destroyed, and the count is read afresh each time, so
  // a row object left over after the list shrank reports itself invalid.
  bool isValid() const override { return view_ && row_ >= 0 && row_ < view_->RowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return QString();
    return Index().data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return QRect();
    const QRect local = view_->visualRect(Index());
    // visualRect is in viewport coordinates, while screen readers expect screen coordinates, hence
    // the mapping of the top-left corner.
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State st;
    if (!isValid()) {
      st.invalid = true;
      return st;
    }
    st.selectable = true;
    st.focusable = true;
    st.multiSelectable = true;
    const QModelIndex index = Index();
    if (view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(index))
      st.selected = true;
    if (view_->currentIndex() == index && view_->hasFocus()) st.focused = true;
    // A row whose rectangle misses the viewport, such as row 40 while rows 0 to 19 are shown, is
    // marked offscreen.
    if (!view_->viewport()->rect().intersects(view_->visualRect(index))) st.offscreen = true;
    return st;
  }

 private:
  QModelIndex Index() const { return view_->model()->index(row_, 0, view_->rootIndex()); }

  QPointer<TVirtualListBox> view_;
  int row_;
};

// The list box itself: a list of its rows.
class TListBoxAccessible final : public QAccessibleWidget {
 public:
  explicit TListBoxAccessible(TVirtualListBox* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~TListBoxAccessible() override { DropRows(); }

  int childCount() const override { return View()->RowCount(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto found = rows_.find(index);
    if (found != rows_.end()) return QAccessible::accessibleInterface(found->second);
    // Rows read are kept, up to a bound; beyond it the kept ones are dropped.
    if (rows_.size() >= kMaxKeptRows) const_cast<TListBoxAccessible*>(this)->DropRows();
    auto* row = new TRowAccessible(View(), index);
    // The registered interface stays in QAccessible's cache under the returned id, which DropRows
    // later hands back to delete it.
    rows_.emplace(index, QAccessible::registerAccessibleInterface(row));
    return row;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only row interfaces whose parent is this list are accepted, and that check is what makes the
    // cast below hold.
    if (child == nullptr || child->role() != QAccessible::ListItem || child->parent() != this)
      return -1;
    return static_cast<const TRowAccessible*>(child)->Row();
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = View()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = View()->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = View()->currentIndex();
    return current.isValid() ? child(current.row()) : nullptr;
  }

 private:
  static constexpr size_t kMaxKeptRows = 4096;

  TVirtualListBox* View() const { return static_cast<TVirtualListBox*>(widget()); }
  void DropRows() {
    for (const auto& [row, id] : rows_) QAccessible::deleteAccessibleInterface(id);
    rows_.clear();
  }

  // Mutable because the const child() fills it.
  mutable std::unordered_map<int, QAccessible::Id> rows_;
};

QAccessibleInterface* ListBoxFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(TVirtualListBox::staticMetaObject.className()) &&
      object != nullptr && object->isWidgetType())
    return new TListBoxAccessible(static_cast<TVirtualListBox*>(object));
  return nullptr;
}

}  // namespace

void InstallListBoxAccessibility() {
  // A function-local static runs its initialiser once, so the factory is installed once however
  // many list boxes are built.
  static const bool installed = [] {
    QAccessible::installFactory(&ListBoxFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace ql::ui
