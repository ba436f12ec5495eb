/*
 * Routes each message box and file or folder dialog to a queued answer first, then to a fixed
 * non-interactive reply, and only otherwise to a real Qt dialog. One process-wide SeamState holds
 * three answer queues, the record of message-box calls, the list of unanswered calls and the
 * non-interactive flag. The queue functions feed that state, the dialog functions consume it, and
 * ResetSeams empties it between cases. Each kind of call takes the front of its own queue, so
 * answers are used in the order they were queued and the kinds never mix.
 */
#include "qlDialogSeams.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace ql::ui {
namespace {

// The single state all the seams share; a deque per kind lets answers be popped from the front in
// queue order.
struct SeamState {
  std::deque<TMessageResult> messageAnswers;
  std::deque<FileDialogAnswer> fileAnswers;
  std::deque<QString> folderAnswers;
  std::vector<MessageBoxCall> messageCalls;
  // Filled only when nonInteractive is on and the matching queue is empty, with the prefix of the
  // kind of call.
  QStringList unanswered;
  bool nonInteractive = false;
  // The 1-based filter index the latest file dialog was shown with, taken before a queued answer
  // can change it.
  int lastFilterIndex = 0;
};

// Function-local static: built on first use and kept for the rest of the process.
SeamState& State() {
  static SeamState state;
  return state;
}

// Gives the 1-based position of the selected filter: for filters [A, B, C] with B selected,
// indexOf gives 1 and the result is 2; a selection that matches no filter (indexOf -1) reads as 1,
// the first filter.
int FilterIndexOf(const QFileDialog& dialog) {
  const int index = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  return index < 0 ? 1 : index + 1;
}

}  // namespace

TMessageResult MessageBox(QWidget* parent, const QString& text, const QString& caption,
                          TMessageButtons buttons, TMessageIcon icon,
                          TMessageResult defaultAnswer) {
  SeamState& s = State();
  // Recorded before any answer is chosen, so queued, non-interactive and real calls all appear in
  // MessageBoxCalls.
  s.messageCalls.push_back({text, caption, buttons, icon, defaultAnswer});
  const bool yesNo = buttons == TMessageButtons::YesNo;
  const bool saveDiscardCancel = buttons == TMessageButtons::SaveDiscardCancel;
  // A queued answer is returned as it is, even when it is not one of this box's buttons.
  if (!s.messageAnswers.empty()) {
    const TMessageResult answer = s.messageAnswers.front();
    s.messageAnswers.pop_front();
    return answer;
  }
  if (s.nonInteractive) {
    s.unanswered << QStringLiteral("message: ") + text;
    // Without a queued answer the non-committing button wins: No for Yes/No, Cancel for
    // Save/Discard/Cancel, Ok for an OK box.
    return yesNo               ? TMessageResult::No
           : saveDiscardCancel ? TMessageResult::Cancel
                               : TMessageResult::Ok;
  }
  QMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  switch (icon) {
    case TMessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case TMessageIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case TMessageIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case TMessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case TMessageIcon::None:
      break;
  }
  if (yesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Any defaultAnswer other than No makes Yes the default button.
    box.setDefaultButton(defaultAnswer == TMessageResult::No ? QMessageBox::No : QMessageBox::Yes);
    // Anything but Yes, including Escape or the close box, counts as No.
    return box.exec() == QMessageBox::Yes ? TMessageResult::Yes : TMessageResult::No;
  }
  if (saveDiscardCancel) {
    box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // The same captions under every platform theme.
    box.button(QMessageBox::Save)->setText(QStringLiteral("&Save"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("&Discard"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // Escape gives Cancel through setEscapeButton; any other result that is not Save or Discard
    // also falls to the default branch and reads as Cancel.
    switch (box.exec()) {
      case QMessageBox::Save:
        return TMessageResult::Save;
      case QMessageBox::Discard:
        return TMessageResult::Discard;
      default:
        return TMessageResult::Cancel;
    }
  }
  // The remaining button set, Ok, shows a single OK button and always returns Ok.
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  return TMessageResult::Ok;
}

bool ExecFileDialog(QFileDialog& dialog, QStringList& files, int& filterIndex) {
  SeamState& s = State();
  // Taken from the dialog as it stands, before a queued answer may switch its filter, so tests see
  // the filter the caller prepared.
  s.lastFilterIndex = FilterIndexOf(dialog);
  if (!s.fileAnswers.empty()) {
    const FileDialogAnswer answer = s.fileAnswers.front();
    s.fileAnswers.pop_front();
    // A rejected queued answer leaves files, filterIndex and the dialog's filter untouched.
    if (!answer.accepted) return false;
    const QStringList filters = dialog.nameFilters();
    // Only an index in 1..filters.size() changes the dialog's selected filter; the answer's
    // filterIndex is passed back to the caller either way.
    if (answer.filterIndex >= 1 && answer.filterIndex <= filters.size())
      dialog.selectNameFilter(filters.at(answer.filterIndex - 1));
    files = answer.files;
    filterIndex = answer.filterIndex;
    return true;
  }
  if (s.nonInteractive) {
    // The dialog's window title names the call in UnansweredCalls.
    s.unanswered << QStringLiteral("file dialog: ") + dialog.windowTitle();
    return false;
  }
  const int result = dialog.exec();
  // The file name's completion list belongs to the dialog, which stays
  // alive hidden: it must not stay open over the window.
  for (QCompleter* completer : dialog.findChildren<QCompleter*>())
    if (completer->popup() != nullptr) completer->popup()->hide();
  if (result != QDialog::Accepted) return false;
  // Read from the dialog after it closed, in the order the dialog returns them, and the filter
  // index after the same way through FilterIndexOf.
  files = dialog.selectedFiles();
  filterIndex = FilterIndexOf(dialog);
  return true;
}

QString SelectFolder(QWidget* parent, const QString& title, const QString& startFolder) {
  SeamState& s = State();
  // A queued empty folder reads as a cancel, the same as the empty result of a cancelled real
  // dialog.
  if (!s.folderAnswers.empty()) {
    const QString answer = s.folderAnswers.front();
    s.folderAnswers.pop_front();
    return answer;
  }
  if (s.nonInteractive) {
    s.unanswered << QStringLiteral("folder dialog: ") + title;
    return QString();
  }
  // Returns an empty string when the user cancels.
  return QFileDialog::getExistingDirectory(parent, title, startFolder);
}

void QueueMessageBoxAnswer(TMessageResult result) {
  State().messageAnswers.push_back(result);
}
void QueueFileDialogAnswer(const FileDialogAnswer& answer) {
  State().fileAnswers.push_back(answer);
}
void QueueFolderAnswer(const QString& folder) {
  State().folderAnswers.push_back(folder);
}
void SetNonInteractive(bool on) {
  State().nonInteractive = on;
}
const std::vector<MessageBoxCall>& MessageBoxCalls() {
  return State().messageCalls;
}
const QStringList& UnansweredCalls() {
  return State().unanswered;
}
int LastShownFilterIndex() {
  return State().lastFilterIndex;
}

// Clears the queues, the records and the last filter index but keeps the non-interactive mode, so
// a harness can set it once and reset between cases.
void ResetSeams() {
  const bool nonInteractive = State().nonInteractive;
  State() = SeamState{};
  State().nonInteractive = nonInteractive;
}

}  // namespace ql::ui
