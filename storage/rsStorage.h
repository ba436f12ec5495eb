// TrsStorage: an in-memory tree of named sections and typed keys, loaded from
// and saved to a bound back end (TrsStorageData) as a whole.
//
// Contract:
//  - Names are byte strings compared after mapping ASCII a-z onto A-Z (no other
//    folding), byte by byte, a prefix first. Sections are kept in an array
//    sorted by (ParentId, Name), keys by (SectionId, Name); the root section has
//    id 0 and no item; a new section gets the id counter plus one, Clear resets
//    the counter. The keys and the child sections of one section form one
//    contiguous run, handed out by GetKeyRange/GetSectionRange as [first, last)
//    of the indices used by KeyItems/Sections.
//  - Paths use "\" and "/" alike. A leading separator starts at the root,
//    otherwise at the current section (RootSection); one trailing separator is
//    ignored; an empty name between separators makes a path unusable. A key
//    name is split at its last separator into a section path and the key's own
//    name ("/Height" and "Height" are both keys of the current section).
//  - Reads of missing keys return the caller's default and never create
//    anything; writes and navigation with unusable paths do nothing and report
//    nothing (navigation returns false). Only Load and Save touch the back end.
//  - Open loads when inactive and activates; Close saves (with soSaveOnClose)
//    and deactivates. A storage destroyed while active with soSaveOnClose saves
//    through its back end first. Each side of a binding (back end, encryptor,
//    client) is told when the other is destroyed and drops its reference. A
//    back end destroyed before its storage cannot be saved to: create the
//    storage before its back end under the same parent so that it dies first.
//  - Destruction: Close (the save fires the load/save events), then a Clear that
//    no longer fires OnKeyAdd/OnKeyDeletion, then every binding is dropped.
//  - Everything runs on the owner's thread. OnKeyAdd/OnKeyDeletion handlers
//    may read through KeyWrapper() but must not insert or remove keys.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsStorageException.h"
#include "rsStorageValues.h"

class QIODevice;

namespace ql {

class TrsStorage;
class TrsStorageData;
class TrsStorageClient;
class TrsEncryptor;

enum TrsStorageOption : unsigned {
  soSaveOnClose = 0x1,
  soSaveEmptySection = 0x2,
};
Q_DECLARE_FLAGS(TrsStorageOptions, TrsStorageOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TrsStorageOptions)

// Notification kinds sent to clients (the number argument is always 0).
enum TrsNotifyKind : uint8_t {
  nkClear = 1,          // Clear; empty text
  nkLoad = 2,           // Load, after the back end finished; empty text
  nkCreateSection = 3,  // CreateSection; full path of the section
  nkClearSection = 6,   // ClearSection; full path of the cleared section
  nkRootSection = 7,    // RootSection set; the new RootSection text
  nkKeyAdd = 8,         // a key was inserted; its own name
  nkKeyDeletion = 9,    // a key is about to be removed; its own name
};
// A set of notification kinds 0..15: bit k stands for kind k.
using TrsNotifyKinds = uint16_t;
constexpr TrsNotifyKinds NotifyKindBit(unsigned kind) {
  return static_cast<TrsNotifyKinds>(1u << kind);
}

using TrsNotifyEvent = std::function<void(QObject* sender)>;
using TrsStorageKeyEvent = std::function<void(TrsStorage* sender, const std::string& key)>;
using TrsStorageDataProgressEvent = std::function<void(TrsStorageData* sender, int32_t percent)>;

struct TrsSectionItem {
  std::string Name;  // never empty
  int32_t Id = 0;
  int32_t ParentId = 0;  // 0: the parent is the root
};

struct TrsKeyItem {
  std::string Name;  // may be empty
  int32_t SectionId = 0;
  TrsValue Value;
};

// Name order: ASCII-only case folding, byte order, shorter prefix first.
int CompareNames(std::string_view a, std::string_view b);
bool SameName(std::string_view a, std::string_view b);

// Clients registered with a storage and subscribed to notification kinds 0..11.
class TrsClientList final {
 public:
  static constexpr int kKindCount = 12;

  void Register(TrsStorageClient* client);
  void Unregister(TrsStorageClient* client);
  void Notify(uint8_t kind, const std::string& text, int32_t number);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  const std::vector<TrsStorageClient*>& Clients() const { return clients_; }

 private:
  std::vector<TrsStorageClient*> clients_;
  std::vector<TrsStorageClient*> byKind_[kKindCount];
  bool enabled_ = true;
};

class TrsStorage final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(QString RootSection READ RootSectionText WRITE SetRootSectionText)

 public:
  explicit TrsStorage(QObject* owner = nullptr);
  ~TrsStorage() override;

  // --- state
  bool Active() const { return active_; }
  void SetActive(bool active);  // only on a change: true = Open, false = Close
  TrsStorageOptions Options() const { return options_; }
  void SetOptions(TrsStorageOptions options) { options_ = options; }
  const std::string& RootSection() const { return rootSection_; }
  void SetRootSection(const std::string& path);
  TrsStorageData* StorageData() const { return data_; }
  void SetStorageData(TrsStorageData* data);
  TrsEncryptor* Encryptor() const { return encryptor_; }
  void SetEncryptor(TrsEncryptor* encryptor);
  TrsKeyWrapper& KeyWrapper() { return *wrapper_; }
  TrsClientList& Clients() { return *clients_; }

  // Construction bracket of a component set up in code: SetActive(true)
  // inside it only marks the load as pending; EndInit runs it once, after the
  // back end is bound.
  void BeginInit();
  void EndInit();

  // --- lifecycle
  void Open();
  void Close();
  void Load();
  void Save();
  void Clear();
  void ClearSection();

  // --- navigation
  bool OpenSection(const std::string& name);
  bool CloseSection();
  bool CreateSection(const std::string& path);
  bool SectionExists(const std::string& path);
  std::string SectionPath(int sectionIndex) const;

  // --- keys
  int FindKey(const std::string& name, bool create);
  bool KeyExists(const std::string& name);
  void DeleteKey(const std::string& name);

  std::string ReadString(const std::string& name, const std::string& def);
  int32_t ReadInteger(const std::string& name, int32_t def);
  int64_t ReadBinary(const std::string& name, QIODevice* stream);

  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteFloat(const std::string& name, double value);
  void WriteDateTime(const std::string& name, TrsDateTime value);
  void WriteInt64(const std::string& name, int64_t value);
  void WritePoint(const std::string& name, TrsPoint value);
  void WriteBinary(const std::string& name, const void* buffer, int64_t size);
  void WriteBinary(const std::string& name, QIODevice* stream);

  // --- section streams (binary form of a section's subtree, little-endian):
  //   child count (4), key count (4), child records in name order (name
  //   length (1), name, the child's own stream), key records in name order
  //   (name length (1), name, kind (2), payload: kinds 1 and 2 a 4-byte count
  //   and the bytes; 3, 7, 10: 4 bytes; 4, 5, 6, 9: 8 bytes; 8: x and y).
  // Writes the subtree of the section at path (find mode; empty: the root)
  // at the stream's position; nothing for a path that does not resolve. A
  // name longer than 255 bytes raises TrsException naming it, before
  // anything is written.
  void SaveSectionToStream(const std::string& path, QIODevice* stream);
  // Clears the section at path (created if missing) and reads a subtree from
  // the stream's position into it; RootSection is restored afterwards. The
  // whole stream is checked first: a truncated or malformed one (counts past
  // its end, an unknown kind, an empty, separator-holding or repeated name,
  // nesting deeper than kMaxStreamDepth) raises TrsException and changes
  // nothing, neither the tree nor (on a random-access device) the stream's
  // position. Reads nothing when the position is at the end. The bytes after
  // the subtree stay unread on a random-access device; a sequential one is
  // read to its end.
  void LoadSectionFromStream(const std::string& path, QIODevice* stream);
  // The same over a byte buffer.
  void LoadSectionFromStream(const std::string& path, const char* data, int64_t size);
  // ClearSection of the section at path; RootSection is restored afterwards.
  void ClearSectionAt(const std::string& path);
  static constexpr int kMaxStreamDepth = 512;

  // --- direct access for back ends
  bool GetKeyRange(int& first, int& last) const;
  bool GetSectionRange(int& first, int& last) const;
  const TrsKeyItem& KeyItems(int index) const { return keys_.at(index); }
  TrsKeyItem& KeyItems(int index) { return keys_.at(index); }
  const TrsSectionItem& Sections(int index) const { return sections_.at(index); }
  int KeyCount() const { return static_cast<int>(keys_.size()); }
  int SectionCount() const { return static_cast<int>(sections_.size()); }
  // Index of the current section in the section array, -1 for the root.
  int CurrentSection() const { return current_; }

  // --- events (fire even while client notifications are suspended)
  void SetOnBeforeLoad(TrsNotifyEvent h) { onBeforeLoad_ = std::move(h); }
  void SetOnAfterLoad(TrsNotifyEvent h) { onAfterLoad_ = std::move(h); }
  void SetOnBeforeSave(TrsNotifyEvent h) { onBeforeSave_ = std::move(h); }
  void SetOnAfterSave(TrsNotifyEvent h) { onAfterSave_ = std::move(h); }
  void SetOnKeyAdd(TrsStorageKeyEvent h) { onKeyAdd_ = std::move(h); }
  void SetOnKeyDeletion(TrsStorageKeyEvent h) { onKeyDeletion_ = std::move(h); }
  const TrsNotifyEvent& OnBeforeLoad() const { return onBeforeLoad_; }
  const TrsNotifyEvent& OnAfterLoad() const { return onAfterLoad_; }
  const TrsNotifyEvent& OnBeforeSave() const { return onBeforeSave_; }
  const TrsNotifyEvent& OnAfterSave() const { return onAfterSave_; }
  const TrsStorageKeyEvent& OnKeyAdd() const { return onKeyAdd_; }
  const TrsStorageKeyEvent& OnKeyDeletion() const { return onKeyDeletion_; }

  // Capacity of the two arrays (grown and shrunk in steps, see rsStorage.cpp).
  int KeyCapacity() const { return static_cast<int>(keys_.capacity()); }
  int SectionCapacity() const { return static_cast<int>(sections_.capacity()); }

 private:
  friend class TrsStorageData;
  friend class TrsStorageClient;
  friend class TrsEncryptor;

  QString RootSectionText() const { return QString::fromStdString(rootSection_); }
  void SetRootSectionText(const QString& t) { SetRootSection(t.toStdString()); }

  // Called by the other side of a binding when it is destroyed.
  void StorageDataDestroyed(TrsStorageData* data);
  void EncryptorDestroyed(TrsEncryptor* encryptor);

  struct Resolved {
    bool ok = false;
    int index = -1;  // -1: the root
    int32_t id = 0;
  };
  Resolved ResolvePath(std::string_view path, int startIndex, bool create);
  Resolved ResolveKeySection(std::string_view sectionPath, bool create);
  int FindChild(int32_t parentId, std::string_view name, bool& found) const;
  int InsertSection(int32_t parentId, std::string_view name);
  int32_t IdOf(int index) const { return index < 0 ? 0 : sections_[index].Id; }
  int ParentIndex(int index) const;
  void SetCurrent(int index);
  void RecomputeRanges();
  void KeyRun(int32_t sectionId, int& first, int& last) const;
  void ChildRun(int32_t parentId, int& first, int& last) const;
  void DoKeyAdd(int index);
  void DoKeyDeletion(int index);
  void RemoveKeys(int first, int last);
  void RemoveSections(int first, int last);
  void ClearSubtree(int32_t sectionId);
  void DropRememberedLookups();
  void Notify(uint8_t kind, const std::string& text);
  void WriteSubtree(int32_t sectionId, std::string& out) const;
  int64_t LoadSectionBytes(const std::string& path, const char* data, int64_t size);
  TrsKeyWrapper* WriteTarget(const std::string& name);

  bool active_ = false;
  bool loadPending_ = false;
  bool initializing_ = false;
  bool destroying_ = false;
  TrsStorageOptions options_ = soSaveOnClose;
  std::string rootSection_;
  int current_ = -1;
  int keyFirst_ = -1, keyLast_ = -1;      // [first, last) or -1 when empty
  int childFirst_ = -1, childLast_ = -1;  // [first, last) or -1 when empty
  int32_t idCounter_ = 0;
  std::vector<TrsSectionItem> sections_;
  std::vector<TrsKeyItem> keys_;
  TrsStorageData* data_ = nullptr;
  TrsEncryptor* encryptor_ = nullptr;
  std::unique_ptr<TrsClientList> clients_;
  std::unique_ptr<TrsKeyWrapper> wrapper_;

  // Remembered lookups.
  struct {
    bool valid = false;
    std::string path;
    int fromIndex = -1;
    int index = -1;
    int32_t id = 0;
  } lastPath_;
  struct {
    bool valid = false;
    std::string name;
    int index = -1;
    int32_t sectionId = 0;
  } lastKey_;

  TrsNotifyEvent onBeforeLoad_, onAfterLoad_, onBeforeSave_, onAfterSave_;
  TrsStorageKeyEvent onKeyAdd_, onKeyDeletion_;
};

// Abstract back end: reads its whole store into the bound storage (DoLoad) and
// writes the storage's whole tree (DoSave), reporting progress.
//  - DoLoad runs with the storage cleared and the root current; a back end
//    calls CreateSection(name), OpenSection(name), recurses, CloseSection() per
//    stored section, and WriteString/WriteInteger/... per stored value.
//  - DoSave runs with the root current; GetKeyRange/KeyItems give the current
//    section's keys, GetSectionRange/Sections its children, OpenSection and
//    CloseSection walk down and up. A child without keys and children is
//    written only with soSaveEmptySection.
//  - Progress: set ProgressTotal, then after each value increment
//    ProgressCount and call DoProgress.
class TrsStorageData : public QObject {
  Q_OBJECT

 public:
  explicit TrsStorageData(QObject* owner = nullptr);
  ~TrsStorageData() override;

  TrsStorage* Storage() const { return storage_; }

  // Called by the storage: events, progress reset, DoLoad/DoSave.
  void Load();
  void Save();

  int32_t ProgressTotal() const { return progressTotal_; }
  void SetProgressTotal(int32_t v) { progressTotal_ = v; }
  int32_t ProgressCount() const { return progressCount_; }
  void SetProgressCount(int32_t v) { progressCount_ = v; }
  int32_t LastPercent() const { return lastPercent_; }

  void SetOnBeforeLoad(TrsNotifyEvent h) { onBeforeLoad_ = std::move(h); }
  void SetOnAfterLoad(TrsNotifyEvent h) { onAfterLoad_ = std::move(h); }
  void SetOnBeforeSave(TrsNotifyEvent h) { onBeforeSave_ = std::move(h); }
  void SetOnAfterSave(TrsNotifyEvent h) { onAfterSave_ = std::move(h); }
  void SetOnProgress(TrsStorageDataProgressEvent h) { onProgress_ = std::move(h); }
  const TrsNotifyEvent& OnBeforeLoad() const { return onBeforeLoad_; }
  const TrsNotifyEvent& OnAfterLoad() const { return onAfterLoad_; }
  const TrsNotifyEvent& OnBeforeSave() const { return onBeforeSave_; }
  const TrsNotifyEvent& OnAfterSave() const { return onAfterSave_; }
  const TrsStorageDataProgressEvent& OnProgress() const { return onProgress_; }

 protected:
  // With OnProgress assigned and ProgressTotal > 0: fires OnProgress with
  // ProgressCount * 100 / ProgressTotal when that exceeds LastPercent.
  virtual void DoProgress();
  virtual void DoLoad() {}
  virtual void DoSave() {}
  // A derived back end may call this first in its own destructor, so the
  // storage drops it while the derived part is still alive.
  void ReleaseStorage();

 private:
  friend class TrsStorage;
  void ResetProgress();

  TrsStorage* storage_ = nullptr;
  int32_t progressTotal_ = 0;
  int32_t progressCount_ = 0;
  int32_t lastPercent_ = -1;
  TrsNotifyEvent onBeforeLoad_, onAfterLoad_, onBeforeSave_, onAfterSave_;
  TrsStorageDataProgressEvent onProgress_;
};

// A component bound to a storage that receives its notifications.
class TrsStorageClient : public QObject {
  Q_OBJECT

 public:
  explicit TrsStorageClient(QObject* owner = nullptr);
  ~TrsStorageClient() override;

  bool NotifyEnabled() const { return notifyEnabled_; }
  virtual void SetNotifyEnabled(bool enabled) { notifyEnabled_ = enabled; }
  // Set of kinds 0..15 (bit k = kind k); read when the client registers.
  TrsNotifyKinds NotifyKinds() const { return notifyKinds_; }
  void SetNotifyKinds(TrsNotifyKinds kinds) { notifyKinds_ = kinds; }
  TrsStorage* Storage() const { return storage_; }
  // Only on a change: unregister from the old storage, register with the new.
  virtual void SetStorage(TrsStorage* storage);
  virtual void StorageNotify(uint8_t kind, const std::string& text, int32_t number);

 private:
  friend class TrsStorage;
  bool notifyEnabled_ = true;
  TrsNotifyKinds notifyKinds_ = 0;
  TrsStorage* storage_ = nullptr;
};

}  // namespace ql
