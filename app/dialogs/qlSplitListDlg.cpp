/*
 * Builds and runs the Split List dialog. The label column widens with the font, and the two spin
 * edits are coupled through a TSplitCoupling; these, the prefix and folder edits and the OK and
 * Cancel buttons are anchored so they stretch with the width. SetEmailCount loads the count into
 * the coupling and the spins. Each spin change is sent once to the coupling under changeGuard_,
 * and the other spin is set from its result. Every close goes through CloseWith, which on OK
 * settles typed spin text first. FormCreate, run from RememberSize after the size is restored,
 * sets the start folder.
 */
#include "qlSplitListDlg.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>

#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlFolderEdit.h"
#include "qlFrameController.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlSpinEdit.h"

namespace ql::ui {

namespace {

// Keeps the change guard raised for its lifetime.
class TGuard final {
 public:
  // Nested guards only add to the counter, so an inner guard ending does not lower the guard of an
  // outer one.
  explicit TGuard(int& counter) : counter_(counter) { ++counter_; }
  ~TGuard() { --counter_; }
  TGuard(const TGuard&) = delete;
  TGuard& operator=(const TGuard&) = delete;

 private:
  int& counter_;
};

// The label column: 85 pixels as designed, wider where the dialog's font
// needs more for the longest label.
int LabelWidth(const QWidget* dialog) {
  // A label's own size hint, which counts the overhang of its last letter.
  QLabel probe;
  probe.setFont(dialog->font());
  int widest = 0;
  for (const char* text : {"Emails per file:", "Number of files:", "File prefix:", "Folder:"}) {
    probe.setText(QLatin1String(text));
    widest = std::max(widest, probe.sizeHint().width());
  }
  // Example: a widest hint of 90 gives 92, so extra is 7, the fields start at 103 and the client
  // width is 286; a widest hint up to 83 keeps the designed 85.
  return std::max(85, widest + 2);
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, int top, int width) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // As tall as the font needs (descenders included), at least as designed.
  label->setGeometry(8, top, width, std::max(14, label->sizeHint().height()));
  return label;
}

TSpinEdit* MakeSpin(QWidget* parent, const QString& name, const QString& hint, int top, int left) {
  auto* spin = new TSpinEdit(parent);
  spin->setObjectName(name);
  // The range 1 to 1000 holds until SetEmailCount replaces the maximum with the count.
  spin->setRange(1, 1000);
  spin->setSingleStep(1);
  spin->SetPageSize(1000);
  spin->setValue(1);
  spin->setToolTip(hint);
  spin->setGeometry(left, top, 177, 22);
  TFrameController::ApplyFlatFrame(spin);
  return spin;
}

}  // namespace

TformSplitList::TformSplitList(QWidget* owner) : TSizedDialog(owner) {
  setObjectName(QStringLiteral("formSplitList"));
  ql::ui::UseDialogFont(this);
  // Labels wider than designed push the fields and the dialog's width out.
  const int labelWidth = LabelWidth(this);
  const int extra = labelWidth - 85;
  // The fields stay 3 pixels right of the label column's end (8 + 85 + 3 = 96), moved by extra as
  // well.
  const int left = 96 + extra;
  ql::ui::UseSizeableBorder(this, QSize(279 + extra, 149));
  // The minimum width grows by extra too, so shrinking cannot cut into the wider label column.
  setMinimumSize(220 + extra, 149);
  setWindowTitle(QStringLiteral("Split List"));

  lblEmailsPerFile_ = MakeLabel(this, QStringLiteral("lblEmailsPerFile"),
                                QStringLiteral("Emails per file:"), 8, labelWidth);
  lblNumberOfFiles_ = MakeLabel(this, QStringLiteral("lblNumberOfFiles"),
                                QStringLiteral("Number of files:"), 36, labelWidth);
  lblFilePrefix_ = MakeLabel(this, QStringLiteral("lblFilePrefix"), QStringLiteral("File prefix:"),
                             64, labelWidth);
  lblFolder_ =
      MakeLabel(this, QStringLiteral("lblFolder"), QStringLiteral("Folder:"), 92, labelWidth);

  spnEmailsPerFile_ =
      MakeSpin(this, QStringLiteral("spnEmailsPerFile"),
               QStringLiteral("The number of emails that will be in each file created."), 4, left);
  spnNumberOfFiles_ = MakeSpin(this, QStringLiteral("spnNumberOfFiles"),
                               QStringLiteral("The number of files to be created."), 32, left);

  editFilePrefix_ = new QLineEdit(this);
  editFilePrefix_->setObjectName(QStringLiteral("editFilePrefix"));
  editFilePrefix_->setToolTip(QStringLiteral("Prefix to be added to the name of each file."));
  editFilePrefix_->setGeometry(left, 60, 177, 22);
  TFrameController::ApplyFlatFrame(editFilePrefix_);

  editFolder_ = new TFolderEdit(this);
  editFolder_->setObjectName(QStringLiteral("editFolder"));
  editFolder_->setToolTip(QStringLiteral("The folder the files will be created in."));
  editFolder_->setAccessibleName(QStringLiteral("Folder"));
  editFolder_->setGeometry(left, 88, 177, 22);
  TFrameController::ApplyFlatFrame(editFolder_);

  lblEmailsPerFile_->setBuddy(spnEmailsPerFile_);
  lblNumberOfFiles_->setBuddy(spnNumberOfFiles_);
  lblFilePrefix_->setBuddy(editFilePrefix_);

  // The buttons move right by extra, matching the wider client.
  btnOK_ = ql::ui::MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&OK"), 124 + extra,
                              120, 75, ql::ui::TGlyph::Ok);
  btnOK_->setEnabled(false);
  btnCancel_ = ql::ui::MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"),
                                  200 + extra, 120, 75, ql::ui::TGlyph::Cancel);

  setTabOrder(spnEmailsPerFile_, spnNumberOfFiles_);
  setTabOrder(spnNumberOfFiles_, editFilePrefix_);
  setTabOrder(editFilePrefix_, btnOK_);
  setTabOrder(btnOK_, btnCancel_);
  // The folder edit comes last in the tab order, after Cancel.
  setTabOrder(btnCancel_, editFolder_);

  for (QWidget* control : std::initializer_list<QWidget*>{spnEmailsPerFile_, spnNumberOfFiles_,
                                                          editFilePrefix_, editFolder_})
    anchors_.Add(control, akLeft | akTop | akRight);
  anchors_.Add(btnOK_, akRight | akBottom);
  anchors_.Add(btnCancel_, akRight | akBottom);

  connect(spnEmailsPerFile_, &TSpinEdit::valueChanged, this,
          &TformSplitList::spnEmailsPerFileChange);
  connect(spnNumberOfFiles_, &TSpinEdit::valueChanged, this,
          &TformSplitList::spnNumberOfFilesChange);
  // The prefix shares the folder's handler, because OK depends on both texts.
  connect(editFilePrefix_, &QLineEdit::textChanged, this, &TformSplitList::editFolderChange);
  connect(editFolder_, &QLineEdit::textChanged, this, &TformSplitList::editFolderChange);
  connect(editFolder_, &TFolderEdit::ButtonClick, this, &TformSplitList::editFolderButtonClick);
  connect(btnOK_, &QPushButton::clicked, this, [this] { CloseWith(ql::ui::mrOk); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { CloseWith(ql::ui::mrCancel); });

  // The saver restores the size, then FormCreate runs.
  RememberSize("formSplitList.Properties", [this] { FormCreate(); });
  spnEmailsPerFile_->setFocus();
}

TformSplitList::~TformSplitList() = default;

// Example: a writable program folder is returned as given, with no separator added. Otherwise the
// documents location, or the home folder when that is empty, is returned with a trailing '/'.
QString TformSplitList::StartFolder(const QString& programFolder) {
  const QFileInfo info(programFolder);
  if (info.isDir() && info.isWritable()) return programFolder;
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (documents.isEmpty()) documents = QDir::homePath();
  return documents.endsWith(QLatin1Char('/')) ? documents : documents + QLatin1Char('/');
}

void TformSplitList::FormCreate() {
  selDirFolder_ = StartFolder(ql::shell::ExecutableFolder());
  editFolder_->setText(selDirFolder_);
  // Called directly because setText emits textChanged only when the text differs from the current
  // one.
  editFolderChange();
}

void TformSplitList::SetEmailCount(int count) {
  // The coupling receives the count (P = T, F = 1); the spin edits take their
  // new limits and steps and then show it. Their change handlers stay quiet
  // meanwhile, so a value clamped by a new maximum does not couple on its own.
  coupling_.SetEmailCount(count);
  TGuard guard(changeGuard_);
  // qMax keeps the maximum at 1 for a count of 0, matching the spins' minimum of 1.
  const int upper = qMax(1, coupling_.EmailCount());
  spnEmailsPerFile_->setMaximum(upper);
  spnNumberOfFiles_->setMaximum(upper);
  spnEmailsPerFile_->setSingleStep(coupling_.EmailsPerFileStep());
  spnNumberOfFiles_->setSingleStep(coupling_.NumberOfFilesStep());
  // Limits and steps go first, so the values are not clamped by the old maximum.
  spnEmailsPerFile_->setValue(coupling_.EmailsPerFile());
  spnNumberOfFiles_->setValue(coupling_.NumberOfFiles());
}

void TformSplitList::spnEmailsPerFileChange() {
  // Returns while SetEmailCount or the other spin's handler is setting this value, so one coupling
  // never starts another.
  if (changeGuard_ > 0) return;
  TGuard guard(changeGuard_);
  coupling_.SetEmailsPerFile(spnEmailsPerFile_->value());
  // This setValue fires the other spin's handler, which returns at the raised guard.
  spnNumberOfFiles_->setValue(coupling_.NumberOfFiles());
}

void TformSplitList::spnNumberOfFilesChange() {
  if (changeGuard_ > 0) return;
  TGuard guard(changeGuard_);
  coupling_.SetNumberOfFiles(spnNumberOfFiles_->value());
  spnEmailsPerFile_->setValue(coupling_.EmailsPerFile());
}

void TformSplitList::editFolderChange() {
  btnOK_->setEnabled(!editFolder_->text().isEmpty() && !editFilePrefix_->text().isEmpty());
}

void TformSplitList::editFolderButtonClick() {
  const QString folder = ql::ui::SelectFolder(this, SelDirTitle(), selDirFolder_);
  // An empty result is taken as no choice, keeping the current folder.
  if (folder.isEmpty()) return;
  selDirFolder_ = folder;
  editFolder_->setText(folder);
}

int TformSplitList::NumberOfFiles() const {
  // The values come from the spins, which the coupling has kept in step; HasRemainder is the only
  // one read from the coupling.
  return spnNumberOfFiles_->value();
}
int TformSplitList::EmailsPerFile() const {
  return spnEmailsPerFile_->value();
}
bool TformSplitList::HasRemainder() const {
  return coupling_.HasRemainder();
}
QString TformSplitList::FilePrefix() const {
  return editFilePrefix_->text();
}
QString TformSplitList::Folder() const {
  return editFolder_->text();
}

void TformSplitList::CloseWith(int result) {
  if (result == ql::ui::mrOk) {
    // A text still being typed is settled (and coupled) before the values
    // are handed over.
    spnEmailsPerFile_->interpretText();
    spnNumberOfFiles_->interpretText();
  }
  done(result);
}

void TformSplitList::reject() {
  CloseWith(ql::ui::mrCancel);
}

void TformSplitList::keyPressEvent(QKeyEvent* event) {
  if (ql::ui::PressFocusedButton(this, event)) return;
  // Enter in a field accepts the dialog when OK can be pressed.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad Enter carries KeypadModifier, which is masked out; Enter with Shift, Ctrl or Alt
  // goes on to QDialog.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
    if (btnOK_->isEnabled()) CloseWith(ql::ui::mrOk);
    // Accepted even while OK is disabled, so QDialog does not act on the Enter itself.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TformSplitList::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Runs after the base handler with the new size, so the anchored controls follow every resize.
  anchors_.Apply(size());
}

}  // namespace ql::ui
