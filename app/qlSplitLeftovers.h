// qlSplitLeftovers: the parts of an earlier split that a split into fewer
// files leaves in the folder.
//
// Contract: LeftoverParts lists the files beside the parts just written that
// bear the same name with a higher number (prefix 7.adr and up after a split
// into 6 files), numbered as a split names them (no leading zeros), in
// ascending order. Only regular files count; nothing is changed.
// RemoveFiles deletes the given files and returns those it could not delete.
#pragma once

#include <QString>
#include <QStringList>

namespace ql::ui {

QStringList LeftoverParts(const QString& folder, const QString& prefix, int written);
QStringList RemoveFiles(const QStringList& files);

}  // namespace ql::ui
