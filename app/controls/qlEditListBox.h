// qlEditListBox: a multi-select list box of strings whose focused item can be
// edited in place.
//
// Contract: TEditListBox holds plain strings (SetItems/Items). Editing shows
// an edit box over the focused item, its text rectangle narrowed by 2 pixels
// on the left and on the right, holding the item's text. Enter or moving the
// focus away stores the edited text (any text, the empty one included),
// Escape drops it, Tab does nothing while editing. Editing starts by
// StartEditing(), by F2, or EditDelayMs after a single click on the item that
// already held the focus while the list box had the focus; a double click
// cancels that pending start. Items are ItemHeight pixels high.
#pragma once

#include <QListWidget>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTimer>

class QLineEdit;

namespace ql::ui {

class TEditListBox final : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int EditDelayMs = 400;

  explicit TEditListBox(QWidget* parent = nullptr);
  ~TEditListBox() override;

  void SetItems(const QStringList& items);
  QStringList Items() const;
  int SelectedCount() const;

  void SetItemHeight(int height);
  int ItemHeight() const { return itemHeight_; }

  // Starts editing the focused item; false when there is none.
  bool StartEditing();
  // Ends editing, storing the text when store is set. Nothing when not editing.
  void FinishEditing(bool store);
  bool IsEditing() const { return editor_ != nullptr; }
  QLineEdit* Editor() const { return editor_; }
  // True while a slow second click is waiting to start editing.
  bool IsEditPending() const { return editTimer_.isActive(); }

 signals:
  void ItemEdited(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void PlaceEditor();
  void EditTimerFired();

  int itemHeight_ = 14;
  QLineEdit* editor_ = nullptr;  // child of the viewport while editing
  QPersistentModelIndex editIndex_;
  QTimer editTimer_;
  bool clickMayEdit_ = false;  // the press hit the item that already held the focus
  QPersistentModelIndex clickIndex_;
  bool finishing_ = false;
};

}  // namespace ql::ui
