#include "qlShell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace ql::shell {
namespace {

std::function<void(const QUrl&)>& Hook() {
  static std::function<void(const QUrl&)> hook;
  return hook;
}

}  // namespace

QUrl DocumentUrl(const QString& pathOrUrl) {
  // A scheme of two or more letters ("http:", "mailto:") marks a URL; a single
  // letter would be a drive-like path and an absolute path starts with '/'.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (scheme.match(pathOrUrl).hasMatch()) return QUrl(pathOrUrl, QUrl::TolerantMode);
  return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

void OpenDocument(const QString& pathOrUrl) {
  const QUrl url = DocumentUrl(pathOrUrl);
  if (Hook()) {
    Hook()(url);
    return;
  }
  QDesktopServices::openUrl(url);  // result deliberately not examined
}

QString ExecutableFolder() {
  QString folder;
  if (QCoreApplication::instance() != nullptr) folder = QCoreApplication::applicationDirPath();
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

}  // namespace ql::shell
