#include "qlAdvCleaningEntry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qlDialogCommon.h"
#include "qlFrameController.h"

namespace ql::ui {

namespace {

const ql::ui::TSingleFieldLayout kLayout{
    "formEntry", QSize(242, 67),        true, "lblEntry", "Entry:", QRect(4, 12, 58, 14),
    "editEntry", QRect(64, 8, 173, 22), 87,   163,        38};

}  // namespace

TformEntry::TformEntry(QWidget* owner) : TSingleFieldDlg(owner, kLayout) {
  setMinimumSize(160, 67);
  setWindowTitle(QStringLiteral("Entry Dialog"));
  TSingleFieldDlg::Label()->setAttribute(Qt::WA_TranslucentBackground);
  TFrameController::ApplyFlatFrame(Field());
  // The label names the field for screen readers.
  TSingleFieldDlg::Label()->setBuddy(Field());
}

void TformEntry::SetLabel(const QString& text) {
  TSingleFieldDlg::Label()->setText(text);
}
QString TformEntry::Label() const {
  return TSingleFieldDlg::Label()->text();
}
void TformEntry::SetEntry(const QString& text) {
  Field()->setText(text);
}
QString TformEntry::Entry() const {
  return Field()->text();
}

void TformEntry::FieldChanged() {
  // Cancel does not take the default back: once typed and erased, the
  // dialog is left without one.
  SetOkAllowed(!Field()->text().isEmpty());
  if (!Field()->text().isEmpty()) CancelButton()->setDefault(false);
}

}  // namespace ql::ui
