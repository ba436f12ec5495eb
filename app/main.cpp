// Program start: the command line, the application object, its display name,
// the main window formMain (the only window created at start) with the files
// named on the command line, and the event loop until that window closes. A
// termination request (SIGTERM, SIGINT, SIGHUP) ends the event loop like
// closing the window, so the settings are still stored.
//
//   quillon [--] [FILE]...    --help and --version answer without a display;
//                             Qt's own options (-platform, -style...) work too.
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "qlMainForm.h"
#include "qlMainFormImages.h"
#include "qlVersion.h"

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

const char kHelp[] =
    "Usage: quillon [OPTION]... [--] [FILE]...\n"
    "Edits, cleans and splits e-mail address lists.\n"
    "\n"
    "Every FILE is opened into the Email List as File > Open does: in the plain\n"
    "format (one address per line), or in the quoted format when every non-empty\n"
    "line has the form \"E\",\"\".\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted as well.\n"
    "See quillon(1) for the settings file and the environment.\n";

// --help and --version, answered before a display is opened. Returns the exit
// status when one of them was given.
std::optional<int> AnswerInformationOptions(int argc, char* argv[]) {
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--version") == 0)
      return std::printf("quillon %s\n", QUILLON_VERSION) < 0;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
      return std::fputs(kHelp, stdout) < 0;
  }
  return std::nullopt;
}

// The files among the arguments Qt left; nullopt (with a message on stderr)
// for an unknown option.
std::optional<QStringList> FileArguments(QStringList args) {
  if (!args.isEmpty()) args.removeFirst();  // the program
  QStringList files;
  bool options = true;
  for (const QString& arg : args) {
    if (options && arg == QLatin1String("--")) {
      options = false;
    } else if (options && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
      std::fprintf(stderr,
                   "quillon: unknown option '%s'\nTry 'quillon --help' for more information.\n",
                   qPrintable(arg));
      return std::nullopt;
    } else {
      files << arg;
    }
  }
  return files;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = AnswerInformationOptions(argc, argv)) return *status;
  QApplication app(argc, argv);
  const std::optional<QStringList> files = FileArguments(QApplication::arguments());
  if (!files) return 2;
  QApplication::setApplicationName(QStringLiteral("quillon"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
  QApplication::setDesktopFileName(QStringLiteral("quillon"));
  QApplication::setWindowIcon(ql::ui::ApplicationIcon());
  QuitOnTerminationSignals(app);

  ql::ui::TformMain formMain;
  formMain.show();
  // Once the event loop runs, so the window is up while a long list loads.
  QTimer::singleShot(0, &formMain, [&formMain, &files] { formMain.OpenStartFiles(*files); });
  return QApplication::exec();
}
