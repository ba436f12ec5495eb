// Seams for modal message boxes and file/folder dialogs.
//
// Every message box and standard file or folder dialog of the application goes
// through these functions. In normal use they show the real dialog. Tests
// queue answers in advance (QueueMessageBoxAnswer, QueueFileDialogAnswer,
// QueueFolderAnswer); a queued answer is consumed by the next call of that kind
// instead of showing anything, and every message box asked for is recorded.
// With SetNonInteractive(true) a call that finds no queued answer does not
// block: message boxes answer No / OK / Cancel, dialogs are cancelled,
// and the call is recorded in UnansweredCalls() so a test can fail on it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QFileDialog;
class QWidget;

namespace ql::ui {

// The buttons and the icon of a message box, and the button that closed it.
enum class TMessageButtons { Ok, YesNo, SaveDiscardCancel };
enum class TMessageIcon { None, Error, Question, Warning, Information };
enum class TMessageResult { Ok, Cancel, Yes, No, Save, Discard };

// Shows a message box (Yes is the default button of a Yes/No box unless
// defaultAnswer is No, Save of a Save/Discard/Cancel box). Returns Ok for an
// OK box, Yes or No for a Yes/No box, Save, Discard or Cancel (also Escape
// and the close box) for a Save/Discard/Cancel box.
TMessageResult MessageBox(QWidget* parent, const QString& text, const QString& caption,
                          TMessageButtons buttons, TMessageIcon icon,
                          TMessageResult defaultAnswer = TMessageResult::Yes);

// Runs a file dialog modally. On acceptance returns true and fills files (in
// the order the dialog lists them) and filterIndex (1-based).
bool ExecFileDialog(QFileDialog& dialog, QStringList& files, int& filterIndex);

// Folder selection; returns the chosen folder, or an empty text when cancelled.
QString SelectFolder(QWidget* parent, const QString& title, const QString& startFolder);

// ---- test side ----
struct MessageBoxCall {
  QString text;
  QString caption;
  TMessageButtons buttons = TMessageButtons::Ok;
  TMessageIcon icon = TMessageIcon::None;
  TMessageResult defaultAnswer = TMessageResult::Yes;  // of a Yes/No box
};
struct FileDialogAnswer {
  bool accepted = false;
  QStringList files;
  int filterIndex = 1;
};

void QueueMessageBoxAnswer(TMessageResult result);
void QueueFileDialogAnswer(const FileDialogAnswer& answer);
void QueueFolderAnswer(const QString& folder);  // empty text = cancel
void SetNonInteractive(bool on);
// Every message box asked for since the last ResetSeams (answered or not).
const std::vector<MessageBoxCall>& MessageBoxCalls();
// Calls that found no queued answer while non-interactive ("message: <text>", "file dialog", ...).
const QStringList& UnansweredCalls();
// The filter index the last file dialog was shown with (1-based), for tests.
int LastShownFilterIndex();
void ResetSeams();

}  // namespace ql::ui
