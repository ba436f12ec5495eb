/*
 * Finds the numbered part files a split left beyond the parts it wrote, and deletes a list of
 * files. LeftoverParts builds the first part's path to learn the folder and name head, then
 * gathers files shaped as head, number, ".adr" whose number exceeds the count written. It returns
 * them ordered by number.
 */
#include "qlSplitLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

#include "qlSplitList.h"
#include "qlTextConv.h"

namespace ql::ui {

QStringList LeftoverParts(const QString& folder, const QString& prefix, int written) {
  // The first part's path tells the folder the parts go to and the part of
  // their names before the number, however the prefix and folder are spelt.
  const QFileInfo first(PathText(ql::SplitFilePath(PathBytes(folder), PathBytes(prefix), 1)));
  const QString head = first.fileName().chopped(5);  // less "1.adr"
  const QString tail = QStringLiteral(".adr");
  std::vector<std::pair<long long, QString>> found;
  const QDir dir = first.absoluteDir();
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (!name.startsWith(head) || !name.endsWith(tail)) continue;
    const QString digits = name.mid(head.size(), name.size() - head.size() - tail.size());
    // Leading zeros are refused so "07" is not taken for part 7; at most 18 digits always fits in
    // a long long.
    if (digits.isEmpty() || digits.size() > 18 || digits.startsWith(QLatin1Char('0'))) continue;
    // Only ASCII digits count, since isDigit also accepts digits of other scripts.
    if (!std::all_of(digits.begin(), digits.end(),
                     [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
      continue;
    const long long number = digits.toLongLong();
    // With three parts written, parts 4 and 12 are listed but 3 is not.
    if (number > written) found.emplace_back(number, entry.filePath());
  }
  // Sorting by number puts part 12 after part 4, where text order would put it first.
  std::sort(found.begin(), found.end());
  QStringList files;
  for (const auto& [number, path] : found) files << path;
  return files;
}

QStringList RemoveFiles(const QStringList& files) {
  QStringList kept;
  for (const QString& file : files)
    if (!QFile::remove(file)) kept << file;
  return kept;
}

}  // namespace ql::ui
