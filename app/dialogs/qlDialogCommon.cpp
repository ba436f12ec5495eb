/*
 * Helpers that give the program's dialogs a common look and key handling: the font, the border
 * flags, buttons of the standard height with optional standard icons, and the Enter rule. They
 * also cover the design frame allowance between client and outer size, and the Save as CSV file
 * dialog. Each one is a free function applied to a dialog or widget, and none keeps state between
 * calls.
 */
#include "qlDialogCommon.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>

namespace ql::ui {

void UseDialogFont(QWidget* dialog) {
  dialog->setFont(QFont(QStringLiteral("Arial"), 8));
}

void UseFixedBorder(QDialog* dialog, const QSize& client) {
  // There is no minimise or maximise hint, and the fixed size together with the Windows fixed-size
  // hint keeps the border from resizing.
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint);
  dialog->setFixedSize(client);
  dialog->setSizeGripEnabled(false);
}

void UseSizeableBorder(QDialog* dialog, const QSize& client, bool minMaxButtons) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (minMaxButtons) flags |= Qt::WindowMinMaxButtonsHint;
  dialog->setWindowFlags(flags);
  dialog->resize(client);
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, int left,
                        int top, int width, TGlyph glyph) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  // Auto-default is off so a button never becomes the default just because it takes the focus.
  button->setAutoDefault(false);
  button->setGeometry(left, top, width, 25);
  // SP_CustomBase marks "no glyph": TGlyph::None leaves it unchanged, and only a real standard
  // pixmap gets an icon.
  QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
  switch (glyph) {
    case TGlyph::Ok:
      pixmap = QStyle::SP_DialogOkButton;
      break;
    case TGlyph::Cancel:
      pixmap = QStyle::SP_DialogCancelButton;
      break;
    case TGlyph::Close:
      pixmap = QStyle::SP_DialogCloseButton;
      break;
    case TGlyph::None:
      break;
  }
  if (pixmap != QStyle::SP_CustomBase) {
    button->setIcon(button->style()->standardIcon(pixmap, nullptr, button));
    button->setIconSize(QSize(14, 14));
  }
  return button;
}

bool PressFocusedButton(QDialog* dialog, QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  // Only the keypad modifier is allowed, so Enter on the number pad counts, while Shift, Ctrl or
  // Alt with Enter is left to QDialog.
  if (event->modifiers() & ~(Qt::KeypadModifier)) return false;
  auto* button = qobject_cast<QPushButton*>(dialog->focusWidget());
  // The focused button must belong to this dialog's window and be enabled and visible; otherwise
  // the event falls through to QDialog's default button.
  if (button == nullptr || button->window() != dialog || !button->isEnabled() ||
      !button->isVisible())
    return false;
  button->click();
  event->accept();
  return true;
}

QSize OuterSizeOf(const QWidget* sizeableDialog) {
  // Adds the design allowance whatever the window manager draws, so a 420 x 290 client becomes 428
  // x 317; ClientSizeFor undoes it.
  return sizeableDialog->size() + QSize(kSizeableFrameWidth, kSizeableFrameHeight);
}

QSize ClientSizeFor(const QSize& outer) {
  return outer - QSize(kSizeableFrameWidth, kSizeableFrameHeight);
}

QFileDialog* MakeSaveCsvDialog(QWidget* parent, const QString& fileName) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QStringLiteral("SaveCsvDialog"));
  dialog->setWindowTitle(QStringLiteral("Save as CSV"));
  // Uses the Qt file dialog instead of the native one, and appends csv to names typed without a
  // suffix.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(QStringLiteral("csv"));
  dialog->setNameFilters({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*)")});
  dialog->selectFile(fileName);
  dialog->setSizeGripEnabled(true);
  return dialog;
}

}  // namespace ql::ui
