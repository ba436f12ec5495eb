// qlFolderEdit: an edit box with a folder button at its right end.
//
// Contract: TFolderEdit is a QLineEdit whose trailing button (Button(), a
// QAction named "FolderButton") emits ButtonClick when pressed; what the
// button does is up to the owner. The edit box itself is the text control,
// so textChanged and the object name belong to it. F4 or Alt+Down in the
// edit box presses the button, which carries the name "Browse for a folder"
// for screen readers.
#pragma once

#include <QLineEdit>

class QAction;

namespace ql::ui {

class TFolderEdit final : public QLineEdit {
  Q_OBJECT

 public:
  explicit TFolderEdit(QWidget* parent = nullptr);

  QAction* Button() const { return button_; }

 signals:
  void ButtonClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QAction* button_ = nullptr;
};

}  // namespace ql::ui
