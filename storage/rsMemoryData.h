// TrsMemoryData: a back end that keeps the stored tree in memory.
//
// Serves tests and shows what a back end does: Save copies the bound storage's
// whole tree (sections, keys with kind and payload) into its own tree, Load
// puts that tree back into the storage through CreateSection, OpenSection,
// CloseSection and the typed writes. Empty sections are kept only with
// soSaveEmptySection. Values are restored by kind; kind 0 is kept as an empty
// key, kind 10 as a 32-bit number, kinds 5 and 7 as themselves. Progress is
// reported per value in both directions.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rsStorage.h"

namespace ql {

class TrsMemoryData final : public TrsStorageData {
  Q_OBJECT

 public:
  // One stored section: its values (in name order) and child sections.
  struct Node {
    std::vector<std::pair<std::string, TrsValue>> Values;
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> Children;
  };

  explicit TrsMemoryData(QObject* owner = nullptr);
  ~TrsMemoryData() override;

  const Node& Root() const { return root_; }
  Node& Root() { return root_; }
  // Number of values in the stored tree.
  int ValueCount() const;
  // Makes the next Load or Save raise (after doing part of its work).
  void SetFailNext(bool fail) { failNext_ = fail; }
  int LoadCount() const { return loads_; }
  int SaveCount() const { return saves_; }

 protected:
  void DoLoad() override;
  void DoSave() override;

 private:
  void LoadNode(const Node& node);
  void SaveSection(Node& node);

  Node root_;
  bool failNext_ = false;
  int loads_ = 0;
  int saves_ = 0;
};

}  // namespace ql
