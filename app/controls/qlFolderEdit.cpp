/*
 * Adds a folder-icon action at the trailing end of a line edit and routes its triggering to
 * ButtonClick. F4 or Alt+Down triggers the same action from the keyboard.
 */
#include "qlFolderEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

namespace ql::ui {

TFolderEdit::TFolderEdit(QWidget* parent) : QLineEdit(parent) {
  button_ = addAction(style()->standardIcon(QStyle::SP_DirIcon), QLineEdit::TrailingPosition);
  button_->setObjectName(QStringLiteral("FolderButton"));
  button_->setText(tr("Browse for a folder"));
  button_->setToolTip(tr("Browse for a folder (F4)"));
  connect(button_, &QAction::triggered, this, &TFolderEdit::ButtonClick);
}

void TFolderEdit::keyPressEvent(QKeyEvent* event) {
  const bool f4 = event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier;
  const bool altDown = event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier;
  if (f4 || altDown) {
    event->accept();
    // Keyboard and mouse reach the owner by the same path through triggered and ButtonClick. The
    // key is accepted and not passed to the base edit.
    button_->trigger();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace ql::ui
