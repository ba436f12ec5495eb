// qlShell: opening documents and web addresses through the desktop.
//
// OpenDocument hands a local path or a URL ("http://...", "mailto:...") to the
// desktop's default handler and returns an empty text, or, when the desktop
// cannot open it (no handler, nothing to start), "Cannot open X" followed by
// the desktop's own message; callers decide whether to show it. ExecutableFolder is the folder of
// the running program, ending with '/'. Tests install a hook that receives the
// URL instead of opening anything.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace ql::shell {

// Opens pathOrUrl with the desktop. A text with a URL scheme is opened as a
// URL; anything else is taken as a local file path. Returns the failure's
// message, empty on success.
QString OpenDocument(const QString& pathOrUrl);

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
// While not empty, OpenDocument fails with this message (before the hook).
void SetOpenFailureForTesting(const QString& message);

}  // namespace ql::shell
