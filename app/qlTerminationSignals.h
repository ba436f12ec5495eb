// A termination request (SIGTERM, SIGINT, SIGHUP) ends the event loop as
// QApplication::quit() does: the main window is then destroyed by its owner,
// which stores its settings, and no window is asked whether it may close
// (so no question about unsaved lists holds the process up).
#pragma once

class QApplication;

namespace ql::ui {

// Routes the termination signals into app's event loop (once per process;
// later calls do nothing).
void QuitOnTerminationSignals(QApplication& app);

}  // namespace ql::ui
