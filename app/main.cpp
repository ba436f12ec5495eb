// Program start: the application object, its display name, the main window
// formMain (the only window created at start) and the event loop until that
// window closes. A termination request (SIGTERM, SIGINT, SIGHUP) ends the event
// loop like closing the window, so the settings are still stored.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "qlMainForm.h"
#include "qlMainFormImages.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

// Routes termination signals into the event loop.
void QuitOnTerminationSignals(QApplication& app) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
    notifier->setEnabled(false);
    QApplication::quit();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quillon"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
  QApplication::setDesktopFileName(QStringLiteral("quillon"));
  QApplication::setWindowIcon(ql::ui::ApplicationIcon());
  QuitOnTerminationSignals(app);

  TformMain formMain;
  formMain.show();
  return QApplication::exec();
}
