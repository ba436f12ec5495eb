// qlErrorHandler: the application's default error handler.
//
// Every command of the main window runs through RunGuarded: an exception that
// leaves the command is shown with its message (what()) in a message box with
// the error icon and the caption "Quillon"; the command ends and the program
// goes on. Nothing is rethrown.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ql::ui {

// Shows the message of the exception in flight (call from a catch block).
void ShowCurrentException(QWidget* owner);
// Runs command; any exception ends it and is shown. Returns false when one was.
bool RunGuarded(QWidget* owner, const std::function<void()>& command);

}  // namespace ql::ui
