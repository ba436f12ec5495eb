// TrsRegData: the settings back end that keeps a storage's whole tree under
// one key of the per-user registry store (platform/qlRegistryStore.h).
//
// Contract:
//  - Layout: the key RootPath under the root RootKey is the storage's root
//    section; each subsection is a subkey named like the section, each stored
//    key a value named like the key. Values are mapped by the two tables of
//    RegValueFromKey and StoreRegValue below (strings, 32-bit numbers as
//    type 4, binaries as type 3, the 64-bit kinds as a 10-byte typed record:
//    2 bytes kind code, then the 8 payload bytes, little-endian).
//  - Load reads the key into the storage's current section (the storage has
//    just been cleared). A missing key leaves the storage empty; values of
//    other types are skipped. The whole subtree is read from one consistent
//    snapshot of the store.
//  - Save empties the key (everything under RootPath belongs to the storage)
//    and writes the complete tree; a section without keys and subsections is
//    written only with soSaveEmptySection. The emptying and the writing form
//    one transaction: a save that fails half way (or a process that dies half
//    way) leaves the key as the last complete save left it.
//  - Failures of the store are never raised: they are reported on the
//    diagnostic output (qWarning) and the load or save does nothing. Errors
//    raised by the storage itself pass through.
//  - Contention: Load and Save wait up to BusyWaitMs for another program
//    that writes the store. A save that still finds it busy keeps the tree in
//    a side file ("<store>.unsaved", a store of the same layout) and says so;
//    the next Load or Save merges it into the store (replacing the key, as a
//    save does) and removes it, and a Load that cannot merge it yet reads the
//    side file instead. A save that reaches the store drops the key from the
//    side file.
//  - Progress: Load counts the values to read only when OnProgress is
//    assigned; both directions report after every value, Save once more at its
//    start (0 percent).
//  - RootPath is normalised on every assignment: leading and trailing '/' and
//    '\' are removed. An empty RootPath makes Load and Save do nothing.
//  - No store handle is held between operations.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qlRegistryStore.h"
#include "rsStorage.h"

namespace ql {

// Predefined registry roots by the settings library's names: the store's one
// enumeration (ordinals 0..6, stored as one byte).
using TrsRegRootKey = ql::reg::TRegRoot;
inline constexpr TrsRegRootKey rkClassesRoot = ql::reg::TRegRoot::ClassesRoot;
inline constexpr TrsRegRootKey rkCurrentUser = ql::reg::TRegRoot::CurrentUser;
inline constexpr TrsRegRootKey rkLocalMachine = ql::reg::TRegRoot::LocalMachine;
inline constexpr TrsRegRootKey rkUsers = ql::reg::TRegRoot::Users;
inline constexpr TrsRegRootKey rkPerformanceData = ql::reg::TRegRoot::PerformanceData;
inline constexpr TrsRegRootKey rkCurrentConfig = ql::reg::TRegRoot::CurrentConfig;
inline constexpr TrsRegRootKey rkDynData = ql::reg::TRegRoot::DynData;

// The predefined handle of a root (0x80000000 + ordinal); 0 for any other
// ordinal.
uint32_t RegRootHandle(uint8_t rootKey);
inline uint32_t RegRootHandle(TrsRegRootKey root) {
  return RegRootHandle(static_cast<uint8_t>(root));
}

// Removes every leading and every trailing '/' and '\'.
std::string NormalizeRegRootPath(const std::string& path);

// The registry value written for a stored key (type tag and bytes, named like
// the key); std::nullopt when nothing is written (kind 0 or an unknown kind).
std::optional<ql::reg::TRegValue> RegValueFromKey(const TrsKeyItem& key);

// Writes one registry value into the storage's current section by the reading
// table; false when its type is skipped.
bool StoreRegValue(TrsStorage& storage, const ql::reg::TRegValue& value);

class TrsRegData final : public TrsStorageData {
  Q_OBJECT
  Q_PROPERTY(int RootKey READ RootKeyOrdinal WRITE SetRootKeyOrdinal)
  Q_PROPERTY(QString RootPath READ RootPathText WRITE SetRootPathText)

 public:
  explicit TrsRegData(QObject* owner = nullptr);
  ~TrsRegData() override;

  TrsRegRootKey RootKey() const { return static_cast<TrsRegRootKey>(rootKey_); }
  void SetRootKey(TrsRegRootKey rootKey) { rootKey_ = static_cast<uint8_t>(rootKey); }
  const std::string& RootPath() const { return rootPath_; }
  void SetRootPath(const std::string& path) { rootPath_ = NormalizeRegRootPath(path); }

  // The store file used by Load and Save; empty (the default) means the
  // per-user store, ql::reg::TRegistryStore::DefaultPath() at that moment.
  const std::string& StorePath() const { return storePath_; }
  void SetStorePath(const std::string& path) { storePath_ = path; }

  // How long Load and Save wait for another program that writes the store.
  static constexpr int kSaveBusyWaitMs = 30000;
  int BusyWaitMs() const { return busyWaitMs_; }
  void SetBusyWaitMs(int ms) { busyWaitMs_ = ms; }

  // Keys that other writers keep beside the storage's tree under RootPath
  // (such as the main window's tool bar positions), as plain string values.
  // The next Load reads them as sections and the next Save writes them back.
  struct TKeyStrings {
    std::string SubKey;  // path of the key below RootPath
    std::vector<std::pair<std::string, std::string>> Values;
  };
  // The string values of the key SubKey below RootPath; std::nullopt when the
  // key is missing or the store fails (reported on the diagnostic output).
  std::optional<std::vector<std::pair<std::string, std::string>>> ReadKeyStrings(
      const std::string& subKey) const;
  // Creates the keys and writes their values as strings in one transaction;
  // false when the store fails (nothing is written then).
  bool WriteKeyStrings(const std::vector<TKeyStrings>& keys) const;

 protected:
  void DoLoad() override;
  void DoSave() override;

 private:
  int RootKeyOrdinal() const { return rootKey_; }
  void SetRootKeyOrdinal(int ordinal) { rootKey_ = static_cast<uint8_t>(ordinal); }
  QString RootPathText() const { return QString::fromStdString(rootPath_); }
  void SetRootPathText(const QString& path) { SetRootPath(path.toStdString()); }

  void CountProgress();
  void WriteSection(TrsStorage& storage, const ql::reg::TRegKey& key);
  void SaveInto(const std::string& file, TrsStorage& storage, ql::reg::TRegRoot root);
  // Puts settings a contended save kept aside into the store; false when they
  // are still aside (the store is still busy or failing).
  bool MergeSideFile() const;
  // Removes the key from the side file after a save that is newer.
  void DropSideKey() const;

  uint8_t rootKey_ = static_cast<uint8_t>(rkLocalMachine);
  int busyWaitMs_ = kSaveBusyWaitMs;
  std::string rootPath_;
  std::string storePath_;
};

}  // namespace ql
