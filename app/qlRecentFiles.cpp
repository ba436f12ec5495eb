/*
 * Holds the recent files as a vector kept most recent first, each path in its normalised form with
 * a flag for the quoted format, plus the folder the file dialogs start in. Add and Remove compare
 * only normalised paths, so one file spelt two ways is held once. Load rebuilds the vector and
 * folder from the store's numbered values, and Save writes them back in the same numbered layout.
 */
#include "qlRecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <string>

#include "rsRegData.h"

namespace ql::ui {
namespace {

const char* const kPlain = "Plain";
const char* const kQuoted = "Quoted";

std::string Numbered(const char* name, int number) {
  return name + std::to_string(number);
}

}  // namespace

QString TRecentFiles::Normalised(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Removing first makes a held path move to the front instead of appearing twice; with ten files
// held and a new path added, the insert gives eleven and the resize drops the oldest.
void TRecentFiles::Add(const QString& path, bool quoted) {
  const QString normalised = Normalised(path);
  Remove(normalised);
  items_.insert(items_.begin(), {normalised, quoted});
  if (items_.size() > static_cast<size_t>(kMaxCount)) items_.resize(kMaxCount);
}

bool TRecentFiles::Remove(const QString& path) {
  const QString normalised = Normalised(path);
  const auto held = std::find_if(items_.begin(), items_.end(),
                                 [&](const TRecentFile& item) { return item.path == normalised; });
  if (held == items_.end()) return false;
  items_.erase(held);
  return true;
}

void TRecentFiles::Load(const TrsRegData& store) {
  items_.clear();
  folder_.clear();
  const auto values = store.ReadKeyStrings(kKey);
  if (!values) return;
  // Keys match without regard to case and the first match wins; a missing value gives an empty
  // string, which the loop below skips.
  auto value = [&values](const std::string& name) {
    for (const auto& [key, text] : *values)
      if (QString::fromStdString(key).compare(QString::fromStdString(name), Qt::CaseInsensitive) ==
          0)
        return QString::fromStdString(text);
    return QString();
  };
  folder_ = value("Folder");
  for (int i = 1; i <= kMaxCount; ++i) {
    const QString path = value(Numbered("File", i));
    if (path.isEmpty()) continue;
    // Any Format text other than Quoted in some case, an empty or missing one included, reads as
    // plain.
    const bool quoted =
        value(Numbered("Format", i)).compare(QLatin1String(kQuoted), Qt::CaseInsensitive) == 0;
    const QString normalised = Normalised(path);
    // When two slots hold the same file, the lower number is kept, so the order stays most recent
    // first.
    const bool held = std::any_of(items_.begin(), items_.end(),
                                  [&](const TRecentFile& item) { return item.path == normalised; });
    if (!held) items_.push_back({normalised, quoted});
  }
}

void TRecentFiles::Save(const TrsRegData& store) const {
  TrsRegData::TKeyStrings key{kKey, {{"Folder", folder_.toStdString()}}};
  for (int i = 0; i < kMaxCount; ++i) {
    const bool used = i < static_cast<int>(items_.size());
    const TRecentFile* item = used ? &items_[static_cast<size_t>(i)] : nullptr;
    // Slots past the last item are written empty, so ten File and ten Format values go out on
    // every save.
    key.Values.emplace_back(Numbered("File", i + 1), used ? item->path.toStdString() : "");
    key.Values.emplace_back(Numbered("Format", i + 1),
                            used ? (item->quoted ? kQuoted : kPlain) : "");
  }
  store.WriteKeyStrings({key});
}

}  // namespace ql::ui
