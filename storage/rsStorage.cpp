// The storage core: the sorted section and key arrays, path resolution, the
// current section and its ranges, typed reads and writes, Clear/ClearSection,
// the open/close/load/save lifecycle and the bindings to back end, encryptor
// and clients.
#include "rsStorage.h"

#include <QIODevice>
#include <QtGlobal>

#include <algorithm>

#include "rsEncryptor.h"

namespace ql {

namespace {

// Maps only ASCII a-z onto A-Z; bytes at or above 128 pass through unchanged, so non-ASCII letters
// compare case-sensitively.
inline unsigned char Fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
inline bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// Array capacity steps: +8 while the capacity is at most 16, +16 while at most
// 64, a quarter beyond.
template <class T>
void GrowFor(std::vector<T>& v) {
  // Reserves ahead of a one-item insert so the capacity follows these steps. For example, a full
  // array of capacity 0 goes to 8, 16 to 24, 64 to 80 and 80 to 100; an array with room left is
  // untouched.
  if (v.size() < v.capacity()) return;
  const size_t cap = v.capacity();
  const size_t delta = cap <= 16 ? 8 : cap <= 64 ? 16 : cap / 4;
  v.reserve(cap + delta);
}

// After removals: an empty array releases its storage; an array using less
// than half of its capacity gives back half of its free slots.
template <class T>
void ShrinkAfterRemoval(std::vector<T>& v) {
  if (v.empty()) {
    std::vector<T>().swap(v);
    return;
  }
  // With size 10 and capacity 40, free is 30, which is more than 10, so capacity drops to at least
  // 10 + 15 = 25. Arrays of capacity 16 or less, and arrays at least half full, keep their
  // storage.
  const size_t free = v.capacity() - v.size();
  if (free <= v.size() || v.capacity() <= 16) return;
  std::vector<T> smaller;
  smaller.reserve(v.size() + free / 2);
  std::move(v.begin(), v.end(), std::back_inserter(smaller));
  v.swap(smaller);
}

// Checks that a path has no empty name between separators (leading
// separators and one trailing separator are allowed).
bool PathWellFormed(std::string_view path) {
  // Uses the same walk as ResolvePath, so create mode can reject a bad path before any section is
  // inserted.
  size_t pos = 0;
  while (pos < path.size() && IsSep(path[pos])) ++pos;
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSep(path[end])) ++end;
    if (end == pos) return false;
    // end equal to size means the last name ran to the end; end equal to size - 1 means the only
    // byte left is a trailing separator.
    if (end >= path.size() - 1) return true;
    pos = end + 1;
  }
  return true;
}

}  // namespace

// Example: "abc" against "ABD" folds to C against D and returns -1. "ab" against "ABC" matches for
// two bytes and returns -1 because the shorter name sorts first.
int CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char cb = Fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The length test lets names of different lengths fail without a byte comparison.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

// ---------------------------------------------------------------- life

TrsStorage::TrsStorage(QObject* owner)
    : QObject(owner),
      clients_(std::make_unique<TrsClientList>()),
      wrapper_(std::make_unique<TrsKeyWrapper>(this)) {}

// StorageDataDestroyed and EncryptorDestroyed read this flag to decide whether to attempt a Close.
TrsStorage::~TrsStorage() {
  destroying_ = true;
  // Destructors must not throw: a failed final save or a throwing handler
  // cannot be reported from here.
  try {
    Close();
  } catch (const std::exception& e) {
    qWarning("Settings were not saved: %s", e.what());
  } catch (...) {
    qWarning("Settings were not saved.");
  }
  // The owner that installed the key handlers may already be gone (children
  // die after their parent's own destructor): the final Clear runs silently.
  onKeyAdd_ = nullptr;
  onKeyDeletion_ = nullptr;
  try {
    Clear();
  } catch (...) {
  }
  // Clearing each client's storage pointer leaves no client pointing back at this object.
  for (TrsStorageClient* c : std::vector<TrsStorageClient*>(clients_->Clients()))
    c->storage_ = nullptr;
  clients_.reset();
  wrapper_.reset();
  // Each binding is broken on both sides, so the back end and the encryptor keep no pointer to
  // this storage.
  if (data_) data_->storage_ = nullptr;
  data_ = nullptr;
  if (encryptor_) encryptor_->storage_ = nullptr;
  encryptor_ = nullptr;
}

void TrsStorage::SetActive(bool active) {
  if (active == active_) return;
  if (active)
    Open();
  else
    Close();
}

void TrsStorage::BeginInit() {
  initializing_ = true;
}

void TrsStorage::EndInit() {
  initializing_ = false;
  // Runs the Load that Open deferred during the BeginInit/EndInit bracket, at most once per
  // pending request.
  if (loadPending_) {
    loadPending_ = false;
    Load();
  }
}

void TrsStorage::Open() {
  if (active_) return;
  if (initializing_)
    loadPending_ = true;
  else
    Load();
  // The storage counts as active even while its load is still pending in the init bracket.
  active_ = true;
}

void TrsStorage::Close() {
  if (active_) {
    if (options_.testFlag(soSaveOnClose)) Save();
    active_ = false;
  }
  // The wrapper's stream is released on every Close, even when the storage was not active.
  if (wrapper_) wrapper_->ReleaseStream();
}

void TrsStorage::Load() {
  // Loading always starts from an empty tree with the root current, as back ends expect.
  Clear();
  if (onBeforeLoad_) onBeforeLoad_(this);
  if (data_) {
    const bool wasEnabled = clients_->Enabled();
    // Client notifications are suspended while the back end inserts sections and keys, so clients
    // get one nkLoad instead of per-key notices. The flag is restored on both the normal path and
    // the exception path.
    clients_->SetEnabled(false);
    try {
      data_->Load();
      // Values arrive encrypted from the back end and are decrypted in memory right after loading.
      if (encryptor_ && encryptor_->Active()) encryptor_->Decrypt();
    } catch (...) {
      clients_->SetEnabled(wasEnabled);
      throw;
    }
    clients_->SetEnabled(wasEnabled);
    Notify(nkLoad, std::string());
  }
  if (onAfterLoad_) onAfterLoad_(this);
}

void TrsStorage::Save() {
  if (onBeforeSave_) onBeforeSave_(this);
  if (data_) {
    const bool crypt = encryptor_ && encryptor_->Active();
    // The encryptor encrypts the values just before the back end writes them; they are decrypted
    // again after the write, whether it succeeds or throws.
    if (crypt) encryptor_->Encrypt();
    try {
      data_->Save();
    } catch (...) {
      // The program must never be left with opaque values in memory.
      if (crypt && encryptor_) encryptor_->Decrypt();
      throw;
    }
    if (crypt && encryptor_) encryptor_->Decrypt();
  }
  if (onAfterSave_) onAfterSave_(this);
}

// ---------------------------------------------------------------- bindings

void TrsStorage::SetStorageData(TrsStorageData* data) {
  if (data == data_) return;
  if (data_) data_->storage_ = nullptr;
  data_ = data;
  if (data_) {
    // A back end taken over from another storage is first detached from that storage, so at most
    // one storage points at it.
    if (data_->storage_ && data_->storage_ != this) data_->storage_->data_ = nullptr;
    data_->storage_ = this;
  }
}

void TrsStorage::SetEncryptor(TrsEncryptor* encryptor) {
  if (encryptor == encryptor_) return;
  if (encryptor_) encryptor_->storage_ = nullptr;
  encryptor_ = encryptor;
  if (encryptor_) {
    // Applies the same takeover rule as SetStorageData: the encryptor's previous storage loses its
    // pointer.
    if (encryptor_->storage_ && encryptor_->storage_ != this)
      encryptor_->storage_->encryptor_ = nullptr;
    encryptor_->storage_ = this;
  }
}

void TrsStorage::StorageDataDestroyed(TrsStorageData* data) {
  if (data != data_) return;
  // During this storage's own destruction, the loss of the back end first attempts a Close and
  // swallows any error. Otherwise the pointer is only dropped.
  if (destroying_) {
    try {
      Close();
    } catch (...) {
    }
  }
  data_ = nullptr;
}

void TrsStorage::EncryptorDestroyed(TrsEncryptor* encryptor) {
  if (encryptor != encryptor_) return;
  if (destroying_) {
    try {
      Close();
    } catch (...) {
    }
  }
  encryptor_ = nullptr;
}

void TrsStorage::Notify(uint8_t kind, const std::string& text) {
  if (clients_) clients_->Notify(kind, text, 0);
}

// ---------------------------------------------------------------- tree

int TrsStorage::FindChild(int32_t parentId, std::string_view name, bool& found) const {
  // The searched value is ignored; the lambda compares against the captured (parentId, name) pair.
  // The result is the first position not less than the pair, which is the insertion point when the
  // pair is absent.
  auto it =
      std::lower_bound(sections_.begin(), sections_.end(), 0, [&](const TrsSectionItem& s, int) {
        // Sections are ordered by ParentId first, then by folded name.
        if (s.ParentId != parentId) return s.ParentId < parentId;
        return CompareNames(s.Name, name) < 0;
      });
  found = it != sections_.end() && it->ParentId == parentId && SameName(it->Name, name);
  return static_cast<int>(it - sections_.begin());
}

int TrsStorage::InsertSection(int32_t parentId, std::string_view name) {
  bool found = false;
  const int p = FindChild(parentId, name, found);
  GrowFor(sections_);
  // Ids only grow until Clear resets the counter, so a parent always has a smaller id than any
  // child created under it.
  TrsSectionItem item{std::string(name), idCounter_ + 1, parentId};
  sections_.insert(sections_.begin() + p, std::move(item));
  ++idCounter_;
  // Items at or after p shift up by one. For example, with current at 3, an insert at 2 moves
  // current to 4.
  if (current_ >= p) ++current_;
  // The inserted section may belong to the current section's child run, or may shift that run.
  RecomputeRanges();
  return p;
}

int TrsStorage::ParentIndex(int index) const {
  if (index < 0) return -1;
  const int32_t parentId = sections_[index].ParentId;
  if (parentId == 0) return -1;
  // Only earlier indices are scanned: the parent's id is smaller than the child's, so the parent's
  // own ParentId is smaller too and it sorts before the child.
  for (int i = 0; i < index; ++i)
    if (sections_[i].Id == parentId) return i;
  return -1;
}

TrsStorage::Resolved TrsStorage::ResolvePath(std::string_view path, int startIndex, bool create) {
  // Create mode never leaves a partial chain behind for a path it cannot use.
  if (create && !PathWellFormed(path)) return {};
  int idx = startIndex;
  size_t pos = 0;
  while (pos < path.size() && IsSep(path[pos])) ++pos;
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSep(path[end])) ++end;
    const std::string_view name = path.substr(pos, end - pos);
    // An empty name here comes from two adjacent separators, such as "A//B", which makes the path
    // unusable.
    if (name.empty()) return {};
    bool found = false;
    int p = FindChild(IdOf(idx), name, found);
    if (!found) {
      if (!create) return {};
      // Each missing level is created in turn, so "A\B\C" with only A present inserts B and then C
      // under it.
      p = InsertSection(IdOf(idx), name);
    }
    idx = p;
    if (end >= path.size() - 1) break;  // the end, or one trailing separator
    pos = end + 1;
  }
  // A path with no names, such as "" or "\", resolves to the start index itself.
  return {true, idx, IdOf(idx)};
}

TrsStorage::Resolved TrsStorage::ResolveKeySection(std::string_view sectionPath, bool create) {
  // The cache is reused only for the same path text, resolved from the same current index, when
  // the remembered index still holds the remembered id (id 0 for the root). Inserts that shifted
  // the array therefore just miss the cache.
  if (lastPath_.valid && lastPath_.path == sectionPath && lastPath_.fromIndex == current_ &&
      lastPath_.index < SectionCount() &&
      (lastPath_.index < 0 ? lastPath_.id == 0 : sections_[lastPath_.index].Id == lastPath_.id))
    return {true, lastPath_.index, lastPath_.id};
  const bool absolute = !sectionPath.empty() && IsSep(sectionPath.front());
  // The starting point comes from the leading separator, while ResolvePath itself skips leading
  // separators.
  Resolved r = ResolvePath(sectionPath, absolute ? -1 : current_, create);
  if (r.ok) {
    // Inserting sections may have moved the current section's index.
    lastPath_.valid = true;
    lastPath_.path.assign(sectionPath);
    // Recorded after resolving, because InsertSection may have moved current_.
    lastPath_.fromIndex = current_;
    lastPath_.index = r.index;
    lastPath_.id = r.id;
  }
  return r;
}

void TrsStorage::DropRememberedLookups() {
  lastPath_.valid = false;
  lastKey_.valid = false;
}

void TrsStorage::KeyRun(int32_t sectionId, int& first, int& last) const {
  // Keys are sorted by SectionId first, so one section's keys form a single run found by two
  // binary searches. The run is empty when the section has no keys.
  auto lo = std::lower_bound(keys_.begin(), keys_.end(), sectionId,
                             [](const TrsKeyItem& k, int32_t id) { return k.SectionId < id; });
  auto hi = std::upper_bound(lo, keys_.end(), sectionId,
                             [](int32_t id, const TrsKeyItem& k) { return id < k.SectionId; });
  first = static_cast<int>(lo - keys_.begin());
  last = static_cast<int>(hi - keys_.begin());
}

void TrsStorage::ChildRun(int32_t parentId, int& first, int& last) const {
  auto lo = std::lower_bound(sections_.begin(), sections_.end(), parentId,
                             [](const TrsSectionItem& s, int32_t id) { return s.ParentId < id; });
  auto hi = std::upper_bound(lo, sections_.end(), parentId,
                             [](int32_t id, const TrsSectionItem& s) { return id < s.ParentId; });
  first = static_cast<int>(lo - sections_.begin());
  last = static_cast<int>(hi - sections_.begin());
}

void TrsStorage::RecomputeRanges() {
  const int32_t id = IdOf(current_);
  KeyRun(id, keyFirst_, keyLast_);
  // Empty runs are reported as -1/-1, which GetKeyRange and GetSectionRange use to return false.
  if (keyFirst_ == keyLast_) keyFirst_ = keyLast_ = -1;
  ChildRun(id, childFirst_, childLast_);
  if (childFirst_ == childLast_) childFirst_ = childLast_ = -1;
}

void TrsStorage::SetCurrent(int index) {
  current_ = index;
  // A remembered path is relative to the old current section, so it is dropped.
  lastPath_.valid = false;
  RecomputeRanges();
}

bool TrsStorage::GetKeyRange(int& first, int& last) const {
  first = keyFirst_;
  last = keyLast_;
  return keyFirst_ >= 0;
}

bool TrsStorage::GetSectionRange(int& first, int& last) const {
  first = childFirst_;
  last = childLast_;
  return childFirst_ >= 0;
}

std::string TrsStorage::SectionPath(int sectionIndex) const {
  if (sectionIndex < 0 || sectionIndex >= SectionCount()) return std::string();
  std::vector<int> chain;
  // The chain ends at a top-level section, whose ParentIndex is -1. For A (id 1) holding B (id 2),
  // index of B yields "A\B", with no leading separator and always joined with backslashes.
  for (int i = sectionIndex; i >= 0; i = ParentIndex(i)) chain.push_back(i);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += sections_[*it].Name;
  }
  return path;
}

// ---------------------------------------------------------------- navigation

void TrsStorage::SetRootSection(const std::string& path) {
  // The path always starts at the root and missing sections are created. An unusable path makes
  // the root current, yet its text is still stored.
  Resolved r = ResolvePath(path, -1, true);
  SetCurrent(r.ok ? r.index : -1);
  rootSection_ = path;
  Notify(nkRootSection, rootSection_);
}

bool TrsStorage::OpenSection(const std::string& name) {
  Resolved r = ResolvePath(name, current_, false);
  if (!r.ok) return false;
  SetCurrent(r.index);
  // ResolvePath already ignored the leading separators, so they are stripped from the text. With
  // RootSection "App", OpenSection("/Win") gives "App\Win".
  size_t skip = 0;
  while (skip < name.size() && IsSep(name[skip])) ++skip;
  if (rootSection_.empty())
    rootSection_ = name.substr(skip);
  else
    rootSection_ += '\\' + name.substr(skip);
  return true;
}

bool TrsStorage::CloseSection() {
  if (current_ < 0) return false;
  const int parent = ParentIndex(current_);
  SetCurrent(parent);
  if (parent < 0) {
    rootSection_.clear();
  } else {
    // Drops one trailing separator, then cuts at the last separator, so "App\Win" becomes "App".
    std::string text = rootSection_;
    if (!text.empty() && IsSep(text.back())) text.pop_back();
    const size_t sep = text.find_last_of("\\/");
    text.resize(sep == std::string::npos ? 0 : sep);
    rootSection_ = text;
  }
  return true;
}

bool TrsStorage::CreateSection(const std::string& path) {
  const bool absolute = !path.empty() && IsSep(path.front());
  Resolved r = ResolvePath(path, absolute ? -1 : current_, true);
  // A path naming the root itself, such as "" or "\", counts as a failure.
  if (!r.ok || r.index < 0) return false;
  Notify(nkCreateSection, SectionPath(r.index));
  return true;
}

bool TrsStorage::SectionExists(const std::string& path) {
  const bool absolute = !path.empty() && IsSep(path.front());
  Resolved r = ResolvePath(path, absolute ? -1 : current_, false);
  return r.ok && r.index >= 0;
}

// ---------------------------------------------------------------- keys

int TrsStorage::FindKey(const std::string& name, bool create) {
  // The key name is split at its last separator: "A/B/Height" gives section path "A/B" and own
  // name "Height"; "A/" gives an empty own name.
  const size_t sep = name.find_last_of("\\/");
  std::string_view own = name;
  Resolved sec{true, current_, IdOf(current_)};
  if (sep != std::string::npos) {
    own = std::string_view(name).substr(sep + 1);
    const std::string_view sectionPath = std::string_view(name).substr(0, sep);
    // An empty section path, as in "/Height", keeps the current section.
    if (!sectionPath.empty()) sec = ResolveKeySection(sectionPath, create);
  }
  if (!sec.ok) return -1;

  int index = -1;
  // The remembered index is checked against the array again, because inserts and removals
  // elsewhere shift key indices.
  if (lastKey_.valid && lastKey_.sectionId == sec.id && lastKey_.name == own &&
      lastKey_.index < KeyCount() && keys_[lastKey_.index].SectionId == sec.id &&
      SameName(keys_[lastKey_.index].Name, own)) {
    index = lastKey_.index;
  } else {
    int first = 0, last = 0;
    KeyRun(sec.id, first, last);
    auto it = std::lower_bound(
        keys_.begin() + first, keys_.begin() + last, own,
        [](const TrsKeyItem& k, std::string_view n) { return CompareNames(k.Name, n) < 0; });
    // p is both the match position and the insertion point that keeps the run sorted by name.
    const int p = static_cast<int>(it - keys_.begin());
    if (p < last && SameName(keys_[p].Name, own)) {
      index = p;
    } else if (create) {
      GrowFor(keys_);
      TrsKeyItem item{std::string(own), sec.id, TrsValue()};
      keys_.insert(keys_.begin() + p, std::move(item));
      RecomputeRanges();
      // The cache is set before DoKeyAdd, so handlers that read the new key can hit it.
      lastKey_ = {true, std::string(own), p, sec.id};
      DoKeyAdd(p);
      return p;
    } else {
      return -1;
    }
  }
  lastKey_ = {true, std::string(own), index, sec.id};
  // Any insert can move keys_ and leave the wrapper's value pointer stale, so every lookup rebinds
  // it. Reads and writes therefore always go through FindKey first.
  wrapper_->Bind(&keys_[index].Value);
  return index;
}

bool TrsStorage::KeyExists(const std::string& name) {
  return FindKey(name, false) >= 0;
}

void TrsStorage::DeleteKey(const std::string& name) {
  const int index = FindKey(name, false);
  if (index >= 0) RemoveKeys(index, index + 1);
}

void TrsStorage::DoKeyAdd(int index) {
  wrapper_->Bind(&keys_[index].Value);
  const std::string name = keys_[index].Name;
  Notify(nkKeyAdd, name);
  if (onKeyAdd_) onKeyAdd_(this, name);
}

void TrsStorage::DoKeyDeletion(int index) {
  wrapper_->Bind(&keys_[index].Value);
  const std::string name = keys_[index].Name;
  Notify(nkKeyDeletion, name);
  if (onKeyDeletion_) onKeyDeletion_(this, name);
}

void TrsStorage::RemoveKeys(int first, int last) {
  if (first >= last) return;
  // Deletion notices fire while the keys still exist, so each handler can read the value through
  // the wrapper.
  for (int i = first; i < last; ++i) DoKeyDeletion(i);
  // The wrapper is unbound before erase, which invalidates its value pointer.
  wrapper_->Bind(nullptr);
  keys_.erase(keys_.begin() + first, keys_.begin() + last);
  lastKey_.valid = false;
  ShrinkAfterRemoval(keys_);
  RecomputeRanges();
}

void TrsStorage::RemoveSections(int first, int last) {
  if (first >= last) return;
  sections_.erase(sections_.begin() + first, sections_.begin() + last);
  // Indices after the erased range move down by the number of removed items.
  if (current_ >= last)
    current_ -= last - first;
  else if (current_ >= first)
    current_ = -1;  // cannot happen: only descendants of the current section go
  lastPath_.valid = false;
  ShrinkAfterRemoval(sections_);
  RecomputeRanges();
}

void TrsStorage::ClearSubtree(int32_t sectionId) {
  int first = 0, last = 0;
  ChildRun(sectionId, first, last);
  // Ids are collected first because the recursive removals shift section indices.
  std::vector<int32_t> children;
  for (int i = first; i < last; ++i) children.push_back(sections_[i].Id);
  for (auto it = children.rbegin(); it != children.rend(); ++it) ClearSubtree(*it);
  // The run is recomputed because the recursion moved the array; this removes the children
  // themselves, while the section passed in is kept.
  ChildRun(sectionId, first, last);
  RemoveSections(first, last);
  KeyRun(sectionId, first, last);
  RemoveKeys(first, last);
}

void TrsStorage::Clear() {
  const bool wasEnabled = clients_->Enabled();
  // Clients miss the per-key deletion notices, while OnKeyDeletion still fires for every key.
  // Clients then get a single nkClear.
  clients_->SetEnabled(false);
  try {
    for (int i = 0; i < KeyCount(); ++i) DoKeyDeletion(i);
  } catch (...) {
    clients_->SetEnabled(wasEnabled);
    throw;
  }
  wrapper_->Bind(nullptr);
  // Swapping with empty vectors releases the capacity as well as the items.
  std::vector<TrsKeyItem>().swap(keys_);
  std::vector<TrsSectionItem>().swap(sections_);
  // With the counter reset, ids restart at 1 after a Clear.
  idCounter_ = 0;
  rootSection_.clear();
  current_ = -1;
  DropRememberedLookups();
  RecomputeRanges();
  clients_->SetEnabled(wasEnabled);
  Notify(nkClear, std::string());
}

void TrsStorage::ClearSection() {
  const bool wasEnabled = clients_->Enabled();
  clients_->SetEnabled(false);
  try {
    // Removes every descendant of the current section and all of its keys, but keeps the section
    // itself, so current_ stays valid.
    ClearSubtree(IdOf(current_));
  } catch (...) {
    clients_->SetEnabled(wasEnabled);
    throw;
  }
  RecomputeRanges();
  clients_->SetEnabled(wasEnabled);
  Notify(nkClearSection, SectionPath(current_));
}

// ---------------------------------------------------------------- reads, writes

std::string TrsStorage::ReadString(const std::string& name, const std::string& def) {
  // A missing key, or an unusable path, returns the caller's default and creates nothing.
  if (FindKey(name, false) < 0) return def;
  return wrapper_->AsString();
}

int32_t TrsStorage::ReadInteger(const std::string& name, int32_t def) {
  if (FindKey(name, false) < 0) return def;
  return wrapper_->AsInteger();
}

int64_t TrsStorage::ReadBinary(const std::string& name, QIODevice* stream) {
  if (FindKey(name, false) < 0) return 0;
  return wrapper_->ReadBinary(stream);
}

TrsKeyWrapper* TrsStorage::WriteTarget(const std::string& name) {
  // Null only when FindKey could not resolve or create the key, for example when the section path
  // is unusable. Otherwise the wrapper is bound to that key's value.
  return FindKey(name, true) >= 0 ? wrapper_.get() : nullptr;
}

void TrsStorage::WriteString(const std::string& name, const std::string& value) {
  if (auto* w = WriteTarget(name)) w->SetString(value);
}

void TrsStorage::WriteInteger(const std::string& name, int32_t value) {
  if (auto* w = WriteTarget(name)) w->SetInteger(value);
}

void TrsStorage::WriteFloat(const std::string& name, double value) {
  if (auto* w = WriteTarget(name)) w->SetFloat(value);
}

void TrsStorage::WriteDateTime(const std::string& name, TrsDateTime value) {
  if (auto* w = WriteTarget(name)) w->SetDateTime(value);
}

void TrsStorage::WriteInt64(const std::string& name, int64_t value) {
  if (auto* w = WriteTarget(name)) w->SetInt64(value);
}

void TrsStorage::WritePoint(const std::string& name, TrsPoint value) {
  if (auto* w = WriteTarget(name)) w->SetPoint(value);
}

void TrsStorage::WriteBinary(const std::string& name, const void* buffer, int64_t size) {
  if (auto* w = WriteTarget(name)) w->SetBinary(buffer, size);
}

void TrsStorage::WriteBinary(const std::string& name, QIODevice* stream) {
  if (auto* w = WriteTarget(name)) w->SetBinary(stream);
}

}  // namespace ql
