// The in-memory back end: the reference walk of the back-end interface.
#include "rsMemoryData.h"

#include <stdexcept>

namespace ql {

TrsMemoryData::TrsMemoryData(QObject* owner) : TrsStorageData(owner) {}

TrsMemoryData::~TrsMemoryData() {
  ReleaseStorage();
}

namespace {

// Counts the values of the node and, recursively, of every child node below it, so the root gives
// the size of the whole stored tree.
int CountValues(const TrsMemoryData::Node& node) {
  int n = static_cast<int>(node.Values.size());
  for (const auto& child : node.Children) n += CountValues(*child.second);
  return n;
}

}  // namespace

int TrsMemoryData::ValueCount() const {
  return CountValues(root_);
}

void TrsMemoryData::DoLoad() {
  TrsStorage* storage = Storage();
  if (!storage) return;
  ++loads_;
  // The progress total is set only when a progress handler exists, which spares the full tree
  // count when nobody listens.
  if (OnProgress()) SetProgressTotal(ValueCount());
  LoadNode(root_);
}

void TrsMemoryData::LoadNode(const Node& node) {
  TrsStorage* storage = Storage();
  for (const auto& [name, value] : node.Values) {
    // The flag is tested before each value and cleared on the first test, so exactly one load
    // throws, after the earlier values are already written; a tree without values never throws and
    // leaves the flag set.
    if (failNext_) {
      failNext_ = false;
      throw std::runtime_error("memory back end: load failed");
    }
    switch (value.Kind()) {
      case vkString:
        storage->WriteString(name, value.Bytes());
        break;
      case vkBinary:
        storage->WriteBinary(name, value.Bytes().data(),
                             static_cast<int64_t>(value.Bytes().size()));
        break;
      case vkInteger:
        storage->WriteInteger(name, value.Int32());
        break;
      case vkFloat:
        storage->WriteFloat(name, value.Double());
        break;
      case vkDateTime:
        storage->WriteDateTime(name, value.Double());
        break;
      case vkPoint:
        storage->WritePoint(name, value.Point());
        break;
      case vkInt64:
        storage->WriteInt64(name, value.Int64());
        break;
      default:
        // Kinds without a write operation of their own keep kind and payload.
        if (storage->FindKey(name, true) >= 0) storage->KeyWrapper().Value() = value;
        break;
    }
    SetProgressCount(ProgressCount() + 1);
    DoProgress();
  }
  for (const auto& [name, child] : node.Children) {
    // The section is created, then opened; when opening fails, the whole child subtree is skipped.
    storage->CreateSection(name);
    if (storage->OpenSection(name)) {
      LoadNode(*child);
      storage->CloseSection();
    }
  }
}

void TrsMemoryData::DoSave() {
  TrsStorage* storage = Storage();
  if (!storage) return;
  ++saves_;
  // The stored tree is emptied before the walk, so a save that throws midway leaves root_ holding
  // only what was copied up to that point.
  root_ = Node();
  SetProgressTotal(storage->KeyCount());
  DoProgress();
  SaveSection(root_);
}

void TrsMemoryData::SaveSection(Node& node) {
  TrsStorage* storage = Storage();
  int first = 0, last = 0;
  // Copies the keys of the section that is currently open, indices first to last exclusive, in the
  // storage's order.
  if (storage->GetKeyRange(first, last)) {
    for (int i = first; i < last; ++i) {
      if (failNext_) {
        failNext_ = false;
        throw std::runtime_error("memory back end: save failed");
      }
      const TrsKeyItem& key = storage->KeyItems(i);
      node.Values.emplace_back(key.Name, key.Value);
      SetProgressCount(ProgressCount() + 1);
      DoProgress();
    }
  }
  if (!storage->GetSectionRange(first, last)) return;
  // Names first: opening and closing sections keeps indices, but copying
  // them keeps the walk independent of that.
  std::vector<std::string> names;
  for (int i = first; i < last; ++i) names.push_back(storage->Sections(i).Name);
  for (const std::string& name : names) {
    if (!storage->OpenSection(name)) continue;
    int kf, kl, sf, sl;
    const bool hasKeys = storage->GetKeyRange(kf, kl);
    const bool hasChildren = storage->GetSectionRange(sf, sl);
    // An empty section is dropped unless soSaveEmptySection is set; a section whose only children
    // are empty still counts as having children and is kept.
    if (hasKeys || hasChildren || storage->Options().testFlag(soSaveEmptySection)) {
      auto child = std::make_unique<Node>();
      // The recursion runs while the section is open, so its key and section ranges are the ones
      // of this child.
      SaveSection(*child);
      node.Children.emplace_back(name, std::move(child));
    }
    storage->CloseSection();
  }
}

}  // namespace ql
