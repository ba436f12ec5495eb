// qlShell: opening documents and web addresses through the desktop.
//
// OpenDocument hands a local path or a URL ("http://...", "mailto:...") to the
// desktop's default handler; the outcome is not examined, so a missing file or
// a desktop without a handler shows nothing. ExecutableFolder is the folder of
// the running program, ending with '/'. Tests install a hook that receives the
// URL instead of opening anything.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace ql::shell {

// Opens pathOrUrl with the desktop. A text with a URL scheme is opened as a
// URL; anything else is taken as a local file path.
void OpenDocument(const QString& pathOrUrl);

// The folder of the running executable, ending with '/'.
QString ExecutableFolder();

// The program's file name (such as its help page): beside the executable when
// it is there (a build folder), else in the installed data folder
// ../share/quillon/ next to the executable's folder when it is there (an
// installed package keeps no documents in bin/); else the path beside the
// executable.
QString ProgramFile(const QString& name);

// The URL OpenDocument opens for pathOrUrl (exposed for tests).
QUrl DocumentUrl(const QString& pathOrUrl);

// While set, OpenDocument calls the hook instead of opening; an empty function
// restores normal opening.
void SetOpenHookForTesting(std::function<void(const QUrl&)> hook);

}  // namespace ql::shell
