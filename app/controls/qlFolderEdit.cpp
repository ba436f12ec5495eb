#include "qlFolderEdit.h"

#include <QAction>
#include <QStyle>

namespace ql::ui {

TFolderEdit::TFolderEdit(QWidget* parent) : QLineEdit(parent) {
  button_ = addAction(style()->standardIcon(QStyle::SP_DirIcon), QLineEdit::TrailingPosition);
  button_->setObjectName(QStringLiteral("FolderButton"));
  button_->setToolTip(tr("Browse for a folder"));
  connect(button_, &QAction::triggered, this, &TFolderEdit::ButtonClick);
}

}  // namespace ql::ui
