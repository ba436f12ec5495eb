// qlRecentFiles: the lists opened or saved lately, and the folder the file
// dialogs start in.
//
// Contract:
//  - At most kMaxCount entries, most recent first. Adding a file already held
//    (same absolute, cleaned path) moves it to the front with its new format.
//  - Kept in the settings store beside the main window's settings, under the
//    key "RecentFiles" below the program's root: string values "File1" ..
//    "File10" (absolute paths), "Format1" .. "Format10" ("Plain" or "Quoted")
//    and "Folder". Every slot is written on each save, unused ones empty, so
//    a shorter list leaves no stale entries. Empty or unreadable entries are
//    skipped when loading; failures of the store are never shown (the store
//    reports them on the diagnostic output).
#pragma once

#include <QString>
#include <vector>

namespace ql {
class TrsRegData;
}  // namespace ql

namespace ql::ui {

struct TRecentFile {
  QString path;
  bool quoted = false;
  bool operator==(const TRecentFile&) const = default;
};

class TRecentFiles final {
 public:
  static constexpr int kMaxCount = 10;
  static constexpr char kKey[] = "RecentFiles";

  const std::vector<TRecentFile>& Items() const { return items_; }
  // The folder the Open and Save dialogs start in (empty: none yet).
  const QString& Folder() const { return folder_; }

  void Add(const QString& path, bool quoted);
  // False when path is not held.
  bool Remove(const QString& path);
  void Clear() { items_.clear(); }
  void SetFolder(const QString& folder) { folder_ = folder; }

  void Load(const TrsRegData& store);
  void Save(const TrsRegData& store) const;

  // The absolute, cleaned form in which paths are held and compared.
  static QString Normalised(const QString& path);

 private:
  std::vector<TRecentFile> items_;
  QString folder_;
};

}  // namespace ql::ui
