/*
 * Hands documents and web addresses to the desktop and finds the program's own files. OpenDocument
 * turns its argument into a URL with DocumentUrl, then checks two test seams kept in
 * function-local statics. Otherwise it calls QDesktopServices while a temporary Qt message handler
 * collects the desktop's warnings into gDesktopMessage for the failure text. ExecutableFolder and
 * ProgramFile locate files relative to the running executable.
 */
#include "qlShell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace ql::shell {
namespace {

// A function-local static, so the seam exists before its first use whatever the order of static
// initialization.
std::function<void(const QUrl&)>& Hook() {
  static std::function<void(const QUrl&)> hook;
  return hook;
}

QString& FailureForTesting() {
  static QString message;
  return message;
}

// The desktop's own words when it cannot open something (its warnings while
// the open runs).
QString gDesktopMessage;
QtMessageHandler gPreviousHandler = nullptr;
// Warnings and critical messages are appended, one per line; every message is still passed on to
// the handler installed before.
void CaptureDesktopMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    if (!gDesktopMessage.isEmpty()) gDesktopMessage += QLatin1Char('\n');
    gDesktopMessage += text;
  }
  if (gPreviousHandler != nullptr) gPreviousHandler(type, context, text);
}

}  // namespace

QUrl DocumentUrl(const QString& pathOrUrl) {
  // A scheme of two or more letters ("http:", "mailto:") marks a URL; a single
  // letter would be a drive-like path and an absolute path starts with '/'.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (scheme.match(pathOrUrl).hasMatch()) return QUrl(pathOrUrl, QUrl::TolerantMode);
  // A relative path is made absolute against the current folder.
  return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

QString OpenDocument(const QString& pathOrUrl) {
  const QUrl url = DocumentUrl(pathOrUrl);
  if (!FailureForTesting().isEmpty()) return FailureForTesting();
  if (Hook()) {
    Hook()(url);
    return QString();
  }
  // The handler is installed only around openUrl and the earlier one restored right after, so no
  // message outside that call is collected.
  gDesktopMessage.clear();
  gPreviousHandler = qInstallMessageHandler(CaptureDesktopMessage);
  const bool opened = QDesktopServices::openUrl(url);
  qInstallMessageHandler(gPreviousHandler);
  gPreviousHandler = nullptr;
  if (opened) return QString();
  QString message =
      QStringLiteral("Cannot open %1").arg(url.isLocalFile() ? url.toLocalFile() : url.toString());
  if (!gDesktopMessage.isEmpty()) message += QStringLiteral(": ") + gDesktopMessage;
  return message;
}

QString ExecutableFolder() {
  QString folder;
  if (QCoreApplication::instance() != nullptr) folder = QCoreApplication::applicationDirPath();
  // Without a QCoreApplication instance, the folder of the resolved /proc/self/exe link is used;
  // the current folder is the last resort.
  if (folder.isEmpty()) folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  if (folder.isEmpty()) folder = QDir::currentPath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString ProgramFile(const QString& name) {
  const QString beside = ExecutableFolder() + name;
  if (QFileInfo::exists(beside)) return beside;
  const QString installed =
      QDir::cleanPath(ExecutableFolder() + QStringLiteral("../share/quillon/") + name);
  return QFileInfo::exists(installed) ? installed : beside;
}

void SetOpenHookForTesting(std::function<void(const QUrl&)> hook) {
  Hook() = std::move(hook);
}

void SetOpenFailureForTesting(const QString& message) {
  FailureForTesting() = message;
}

}  // namespace ql::shell
