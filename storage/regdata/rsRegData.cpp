// The registry back end: value mapping, load and save (see rsRegData.h).
#include "rsRegData.h"

#include <QtGlobal>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace ql {

using ql::reg::TRegKey;
using ql::reg::TRegValue;

namespace {

// Length of the typed record: kind code (2 bytes) and the 8 payload bytes.
constexpr std::size_t kRecordSize = 10;

void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetLe(const std::string& data, std::size_t offset, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    // Missing bytes count as 0.
    std::size_t at = offset + static_cast<std::size_t>(i);
    uint64_t b = at < data.size() ? static_cast<unsigned char>(data[at]) : 0;
    v |= b << (8 * i);
  }
  return v;
}

std::string TypedRecord(uint16_t kind, uint64_t payload) {
  std::string out;
  out.reserve(kRecordSize);
  PutLe(out, kind, 2);
  PutLe(out, payload, 8);
  return out;
}

// The text of a string value: up to the first 0 byte, without leading and
// trailing characters below 33.
std::string RegText(const std::string& data) {
  std::size_t end = data.find('\0');
  if (end == std::string::npos) end = data.size();
  std::size_t begin = 0;
  while (begin < end && static_cast<unsigned char>(data[begin]) < 33) ++begin;
  while (end > begin && static_cast<unsigned char>(data[end - 1]) < 33) --end;
  return data.substr(begin, end - begin);
}

// The keys of the store read in full before anything reaches the storage, so
// that a failing store leaves nothing half read. The tree is kept flat (nodes
// refer to their children by index) and walked with explicit stacks, so no
// depth of the store can exhaust the call stack.
struct TRegNode {
  std::vector<TRegValue> values;  // in the order they are handed to the storage
  struct Child {
    std::string name;
    int node = -1;  // index into the tree; -1: the subkey could not be opened
  };
  std::vector<Child> children;  // likewise
};

struct TRegTree {
  std::vector<TRegNode> nodes;  // nodes[0] is the key RootPath
  bool cut = false;             // keys deeper than kMaxKeyDepth were left out
  int32_t ValueCount() const {
    int32_t n = 0;
    for (const TRegNode& node : nodes) n += static_cast<int32_t>(node.values.size());
    return n;
  }
};

// Reads values and subkeys from the last index down to the first, at most
// kMaxKeyDepth levels below the key.
TRegTree ReadTree(const TRegKey& rootKey) {
  TRegTree tree;
  struct TPending {
    TRegKey key;
    int node;
    std::size_t depth;
  };
  std::vector<TPending> pending;
  auto top = rootKey.OpenSubKey("");
  if (!top) return tree;
  tree.nodes.emplace_back();
  pending.push_back(TPending{std::move(*top), 0, 0});
  while (!pending.empty()) {
    TPending item = std::move(pending.back());
    pending.pop_back();
    std::vector<TRegValue> values = item.key.Values();
    TRegNode& node = tree.nodes[static_cast<std::size_t>(item.node)];
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      node.values.push_back(std::move(*it));
    std::vector<std::string> names = item.key.SubKeyNames();
    if (!names.empty() && item.depth >= ql::reg::kMaxKeyDepth) {
      tree.cut = true;
      continue;
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      // A section name cannot hold a path separator, nor be longer than a name
      // that is read at all; such subkeys are left alone.
      if (ql::reg::NameChars(*it) > ql::reg::kMaxNameChars || it->find('/') != std::string::npos)
        continue;
      TRegNode::Child child{*it, -1};
      if (auto sub = item.key.OpenSubKey(*it)) {
        child.node = static_cast<int>(tree.nodes.size());
        tree.nodes.emplace_back();
        pending.push_back(TPending{std::move(*sub), child.node, item.depth + 1});
      }
      // `node` may have moved with the vector's growth.
      tree.nodes[static_cast<std::size_t>(item.node)].children.push_back(std::move(child));
    }
  }
  return tree;
}

// The store file to open: the configured one or the per-user default.
std::string StoreFile(const std::string& configured) {
  return configured.empty() ? ql::reg::TRegistryStore::DefaultPath() : configured;
}

// Where a save that could not reach the store for another program's long
// write keeps the settings until the next load or save merges them.
std::string SideFile(const std::string& store) {
  return store + ".unsaved";
}

void RemoveStoreFiles(const std::string& path) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", ".lock"})
    std::filesystem::remove(path + suffix, ignored);
}

// True when the store holds no value under any root (keys left empty by the
// removal of a key do not count).
bool HoldsNothing(ql::reg::TRegistryStore& store) {
  std::vector<TRegKey> pending;
  for (int i = 0; i < ql::reg::kRootCount; ++i) {
    if (auto root = store.OpenKey(*ql::reg::RootFromOrdinal(i), ""))
      pending.push_back(std::move(*root));
  }
  while (!pending.empty()) {
    TRegKey key = std::move(pending.back());
    pending.pop_back();
    if (!key.Values().empty()) return false;
    for (const std::string& name : key.SubKeyNames()) {
      if (auto sub = key.OpenSubKey(name)) pending.push_back(std::move(*sub));
    }
  }
  return true;
}

// Empties key: everything under it belongs to the storage being saved.
void EmptyKey(const TRegKey& key) {
  for (const std::string& name : key.SubKeyNames()) key.DeleteSubKey(name);
  for (const TRegValue& value : key.Values()) key.DeleteValue(value.name);
}

// Copies the values and subkeys of from below into `to`, with an explicit stack.
void CopyTree(const TRegKey& from, const TRegKey& to) {
  struct TPending {
    TRegKey from;
    TRegKey to;
  };
  std::vector<TPending> pending;
  auto a = from.OpenSubKey("");
  auto b = to.OpenSubKey("");
  if (!a || !b) return;
  pending.push_back(TPending{std::move(*a), std::move(*b)});
  while (!pending.empty()) {
    TPending item = std::move(pending.back());
    pending.pop_back();
    for (const TRegValue& v : item.from.Values()) item.to.SetValue(v.name, v.type, v.data);
    for (const std::string& name : item.from.SubKeyNames()) {
      auto sub = item.from.OpenSubKey(name);
      auto target = item.to.CreateSubKey(name);
      if (sub && target) pending.push_back(TPending{std::move(*sub), std::move(*target)});
    }
  }
}

// Says so when opening had to move a damaged store aside.
void ReportSetAside(const ql::reg::TRegistryStore& store) {
  if (!store.SetAsidePath().empty()) {
    qWarning("The settings store was damaged; it was moved to %s and a new one was started.",
             store.SetAsidePath().c_str());
  }
}

}  // namespace

uint32_t RegRootHandle(uint8_t rootKey) {
  return ql::reg::RootFromOrdinal(rootKey) ? 0x80000000u + rootKey : 0u;
}

std::string NormalizeRegRootPath(const std::string& path) {
  std::size_t begin = path.find_first_not_of("/\\");
  if (begin == std::string::npos) return std::string();
  std::size_t end = path.find_last_not_of("/\\");
  return path.substr(begin, end - begin + 1);
}

std::optional<TRegValue> RegValueFromKey(const TrsKeyItem& key) {
  const TrsValue& v = key.Value;
  switch (v.Kind()) {
    case vkString: {
      if (v.Bytes().empty()) return TRegValue{key.Name, ql::reg::kRegSz, std::string()};
      std::string data = v.Bytes();
      data.push_back('\0');
      return TRegValue{key.Name, ql::reg::kRegSz, std::move(data)};
    }
    case vkBinary:
      return TRegValue{key.Name, ql::reg::kRegBinary, v.Bytes()};
    case vkInteger:
    case vkBoolean:
    case vkDword: {
      std::string data;
      PutLe(data, static_cast<uint32_t>(v.Payload()), 4);
      return TRegValue{key.Name, ql::reg::kRegDword, std::move(data)};
    }
    case vkFloat:
    case vkCurrency:
    case vkDateTime:
    case vkPoint:
    case vkInt64:
      return TRegValue{key.Name, ql::reg::kRegBinary, TypedRecord(v.Kind(), v.Payload())};
    default:
      return std::nullopt;  // kind 0 and unknown kinds write nothing
  }
}

bool StoreRegValue(TrsStorage& storage, const TRegValue& value) {
  const std::string& name = value.name;
  const std::string& data = value.data;
  switch (value.type) {
    case ql::reg::kRegSz:
    case ql::reg::kRegExpandSz:
      storage.WriteString(name, RegText(data));
      return true;
    case ql::reg::kRegDword:
      storage.WriteInteger(name, static_cast<int32_t>(static_cast<uint32_t>(GetLe(data, 0, 4))));
      return true;
    case ql::reg::kRegBinary:
      if (data.size() == kRecordSize) {
        const uint64_t payload = GetLe(data, 2, 8);
        switch (GetLe(data, 0, 2)) {
          case vkFloat:
            storage.WriteFloat(name, std::bit_cast<double>(payload));
            return true;
          case vkCurrency:
            storage.WriteFloat(name, static_cast<double>(static_cast<int64_t>(payload)) / 10000.0);
            return true;
          case vkDateTime:
            storage.WriteDateTime(name, std::bit_cast<double>(payload));
            return true;
          case vkPoint:
            storage.WritePoint(name, TrsPoint{static_cast<int32_t>(GetLe(data, 2, 4)),
                                              static_cast<int32_t>(GetLe(data, 6, 4))});
            return true;
          case vkInt64:
            storage.WriteInt64(name, static_cast<int64_t>(payload));
            return true;
          default:
            break;
        }
      }
      storage.WriteBinary(name, data.data(), static_cast<int64_t>(data.size()));
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- TrsRegData

TrsRegData::TrsRegData(QObject* owner) : TrsStorageData(owner) {}

// Unbinds first, so that a storage saving on the way out still reaches this
// back end's DoSave.
TrsRegData::~TrsRegData() {
  ReleaseStorage();
}

void TrsRegData::CountProgress() {
  SetProgressCount(ProgressCount() + 1);
  DoProgress();
}

void TrsRegData::DoLoad() {
  TrsStorage* storage = Storage();
  if (storage == nullptr || rootPath_.empty()) return;
  auto root = ql::reg::RootFromOrdinal(rootKey_);
  if (!root) return;

  TRegTree tree;
  try {
    // Settings a contended save kept aside are newer than the store's; read
    // from them when they cannot be merged yet.
    const std::string file =
        MergeSideFile() ? StoreFile(storePath_) : SideFile(StoreFile(storePath_));
    ql::reg::TRegistryStore store(file);
    ReportSetAside(store);
    ql::reg::TRegTransaction snapshot(store, ql::reg::TRegTransaction::TMode::Read);
    auto key = store.OpenKey(*root, rootPath_);
    if (!key) return;  // nothing stored yet
    tree = ReadTree(*key);
    snapshot.Commit();
  } catch (const ql::reg::ERegStoreError& e) {
    qWarning("Settings could not be read: %s", e.what());
    return;
  }
  if (tree.cut) {
    qWarning("Settings deeper than %zu levels below %s were not read.", ql::reg::kMaxKeyDepth,
             rootPath_.c_str());
  }

  if (tree.nodes.empty()) return;
  if (OnProgress()) SetProgressTotal(tree.ValueCount());
  // Into the storage's current section, depth first.
  struct TFrame {
    int node;
    std::size_t next = 0;  // the next child to visit
  };
  std::vector<TFrame> stack;
  auto enter = [&](int index) {
    for (const TRegValue& value : tree.nodes[static_cast<std::size_t>(index)].values) {
      if (ql::reg::NameChars(value.name) <= ql::reg::kMaxNameChars) StoreRegValue(*storage, value);
      CountProgress();
    }
    stack.push_back(TFrame{index});
  };
  enter(0);
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    const TRegNode& node = tree.nodes[static_cast<std::size_t>(frame.node)];
    if (frame.next >= node.children.size()) {
      stack.pop_back();
      if (!stack.empty()) storage->CloseSection();
      continue;
    }
    const TRegNode::Child& child = node.children[frame.next++];
    storage->CreateSection(child.name);
    if (child.node >= 0 && storage->OpenSection(child.name)) enter(child.node);
  }
}

void TrsRegData::DoSave() {
  TrsStorage* storage = Storage();
  if (storage == nullptr || rootPath_.empty()) return;
  auto root = ql::reg::RootFromOrdinal(rootKey_);
  if (!root) return;

  const std::string file = StoreFile(storePath_);
  try {
    SaveInto(file, *storage, *root);
    // This save is newer than any kept aside for the same key.
    DropSideKey();
    return;
  } catch (const ql::reg::ERegStoreBusy& e) {
    // Another program writes the store for long (a large import): the
    // settings are kept beside it, never lost.
    storage->SetRootSection(std::string());
    try {
      SaveInto(SideFile(file), *storage, *root);
      qWarning(
          "Settings could not be saved yet (%s); they were kept in %s and go into the store"
          " at the next start.",
          e.what(), SideFile(file).c_str());
    } catch (const ql::reg::ERegStoreError& side) {
      qWarning("Settings could not be saved: %s; nor kept aside: %s", e.what(), side.what());
    }
  } catch (const ql::reg::ERegStoreError& e) {
    qWarning("Settings could not be saved: %s", e.what());
  }
}

void TrsRegData::SaveInto(const std::string& file, TrsStorage& storage, ql::reg::TRegRoot root) {
  ql::reg::TRegOpenOptions options;
  options.busyWaitMs = busyWaitMs_;
  ql::reg::TRegistryStore store(file, options);
  ReportSetAside(store);
  ql::reg::TRegTransaction tx(store);
  std::optional<TRegKey> key = store.OpenKey(root, rootPath_);
  if (key) {
    EmptyKey(*key);  // everything under the key belongs to the storage
  } else {
    key = store.CreateKey(root, rootPath_);
    if (!key) return;
  }
  SetProgressTotal(storage.KeyCount());
  DoProgress();
  WriteSection(storage, *key);
  tx.Commit();
}

bool TrsRegData::MergeSideFile() const {
  const std::string file = StoreFile(storePath_);
  const std::string side = SideFile(file);
  std::error_code ec;
  if (!std::filesystem::exists(side, ec)) return true;
  auto root = ql::reg::RootFromOrdinal(rootKey_);
  try {
    bool empty = false;
    {
      ql::reg::TRegistryStore aside(side);
      auto kept = aside.OpenKey(*root, rootPath_);
      if (kept) {
        ql::reg::TRegOpenOptions options;
        options.busyWaitMs = busyWaitMs_;
        ql::reg::TRegistryStore store(file, options);
        ql::reg::TRegTransaction tx(store);
        auto key = store.CreateKey(*root, rootPath_);
        if (!key) return false;
        EmptyKey(*key);
        CopyTree(*kept, *key);
        tx.Commit();
        aside.DeleteKey(*root, rootPath_);
      }
      empty = HoldsNothing(aside);
    }
    if (empty) RemoveStoreFiles(side);
    return true;
  } catch (const ql::reg::ERegStoreError& e) {
    qWarning("Settings kept aside in %s could not be merged yet: %s", side.c_str(), e.what());
    return false;
  }
}

void TrsRegData::DropSideKey() const {
  const std::string side = SideFile(StoreFile(storePath_));
  std::error_code ec;
  if (!std::filesystem::exists(side, ec)) return;
  auto root = ql::reg::RootFromOrdinal(rootKey_);
  try {
    bool empty = false;
    {
      ql::reg::TRegistryStore aside(side);
      aside.DeleteKey(*root, rootPath_);
      empty = HoldsNothing(aside);
    }
    if (empty) RemoveStoreFiles(side);
  } catch (const ql::reg::ERegStoreError&) {
    // Merged or dropped by the next load or save.
  }
}

// Writes the storage's current section and everything below it into key,
// depth first with an explicit stack.
void TrsRegData::WriteSection(TrsStorage& storage, const TRegKey& key) {
  const bool saveEmpty = storage.Options().testFlag(soSaveEmptySection);
  struct TFrame {
    TRegKey key;
    int next = 0;
    int last = 0;
  };
  std::vector<TFrame> stack;
  // Writes the current section's keys and pushes its subsections.
  auto enter = [&](TRegKey target) {
    int first = 0;
    int last = 0;
    if (storage.GetKeyRange(first, last)) {
      for (int i = first; i < last; ++i) {
        const TrsKeyItem& item = storage.KeyItems(i);
        if (auto value = RegValueFromKey(item)) {
          target.SetValue(value->name, value->type, value->data);
        }
        CountProgress();
      }
    }
    TFrame frame{std::move(target)};
    if (storage.GetSectionRange(first, last)) {
      frame.next = first;
      frame.last = last;
    }
    stack.push_back(std::move(frame));
  };
  auto top = key.OpenSubKey("");
  if (!top) return;
  enter(std::move(*top));
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.next >= frame.last) {
      stack.pop_back();
      if (!stack.empty()) storage.CloseSection();
      continue;
    }
    const std::string name = storage.Sections(frame.next++).Name;
    if (!storage.OpenSection(name)) continue;
    int a = 0;
    int b = 0;
    if (storage.GetKeyRange(a, b) || storage.GetSectionRange(a, b) || saveEmpty) {
      if (auto sub = frame.key.CreateSubKey(name)) {
        enter(std::move(*sub));
        continue;
      }
    }
    storage.CloseSection();
  }
}

std::optional<std::vector<std::pair<std::string, std::string>>> TrsRegData::ReadKeyStrings(
    const std::string& subKey) const {
  auto root = ql::reg::RootFromOrdinal(rootKey_);
  if (!root || rootPath_.empty()) return std::nullopt;
  try {
    ql::reg::TRegistryStore store(StoreFile(storePath_));
    ReportSetAside(store);
    const std::optional<TRegKey> key = store.OpenKey(*root, rootPath_ + "\\" + subKey);
    if (!key) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> values;
    for (const TRegValue& value : key->Values()) {
      if (value.type == ql::reg::kRegSz || value.type == ql::reg::kRegExpandSz)
        values.emplace_back(value.name, RegText(value.data));
    }
    return values;
  } catch (const ql::reg::ERegStoreError& e) {
    qWarning("Settings could not be read: %s", e.what());
    return std::nullopt;
  }
}

bool TrsRegData::WriteKeyStrings(const std::vector<TKeyStrings>& keys) const {
  auto root = ql::reg::RootFromOrdinal(rootKey_);
  if (!root || rootPath_.empty()) return false;
  const std::string file = StoreFile(storePath_);
  auto write = [&](ql::reg::TRegistryStore& store) {
    for (const TKeyStrings& entry : keys) {
      const std::optional<TRegKey> key = store.CreateKey(*root, rootPath_ + "\\" + entry.SubKey);
      if (!key) continue;
      for (const auto& [name, text] : entry.Values) key->SetString(name, text);
    }
  };
  // While settings are kept aside, these go with them.
  const bool aside = !MergeSideFile();
  try {
    if (!aside) {
      ql::reg::TRegOpenOptions options;
      options.busyWaitMs = busyWaitMs_;
      ql::reg::TRegistryStore store(file, options);
      ReportSetAside(store);
      ql::reg::TRegTransaction tx(store);
      write(store);
      tx.Commit();
      return true;
    }
  } catch (const ql::reg::ERegStoreBusy& e) {
    qWarning("Settings could not be saved yet: %s", e.what());
  } catch (const ql::reg::ERegStoreError& e) {
    qWarning("Settings could not be saved: %s", e.what());
    return false;
  }
  // Kept aside whole: the key as the store has it (readers are not blocked),
  // unless a save already put it there, and these values over it.
  try {
    ql::reg::TRegistryStore side(SideFile(file));
    ql::reg::TRegTransaction tx(side);
    if (!side.OpenKey(*root, rootPath_)) {
      ql::reg::TRegOpenOptions reading;
      reading.readOnly = true;
      ql::reg::TRegistryStore store(file, reading);
      ql::reg::TRegTransaction snapshot(store, ql::reg::TRegTransaction::TMode::Read);
      auto from = store.OpenKey(*root, rootPath_);
      auto to = side.CreateKey(*root, rootPath_);
      if (from && to) CopyTree(*from, *to);
      snapshot.Commit();
    }
    write(side);
    tx.Commit();
    return true;
  } catch (const ql::reg::ERegStoreError& e) {
    qWarning("Settings could not be kept aside: %s", e.what());
    return false;
  }
}

}  // namespace ql
