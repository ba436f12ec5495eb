// The storage core: names and paths, the sorted arrays and their ranges,
// reads and writes, Clear/ClearSection, notifications, the open/close/load/save
// lifecycle with the in-memory back end, and the bindings.
#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "rsEncryptor.h"
#include "rsMemoryData.h"
#include "rsStorage.h"

using namespace ql;

namespace {

// Names of the current section's keys, in array order.
std::vector<std::string> KeyNames(TrsStorage& s) {
  std::vector<std::string> names;
  int first, last;
  // GetKeyRange reports a half-open range [first, last) of the key array that belongs to the
  // current section, or false when that section has no keys, in which case the list stays empty.
  if (s.GetKeyRange(first, last))
    for (int i = first; i < last; ++i) names.push_back(s.KeyItems(i).Name);
  return names;
}

// Names of the current section's direct child sections, in array order, taken from the half-open
// range that GetSectionRange reports; empty when it reports false.
std::vector<std::string> ChildNames(TrsStorage& s) {
  std::vector<std::string> names;
  int first, last;
  if (s.GetSectionRange(first, last))
    for (int i = first; i < last; ++i) names.push_back(s.Sections(i).Name);
  return names;
}

// Records each notification's kind and text in arrival order; every notification these tests
// trigger must carry number 0, or the expectation fails.
class RecordingClient final : public TrsStorageClient {
 public:
  std::vector<std::pair<int, std::string>> seen;
  void StorageNotify(uint8_t kind, const std::string& text, int32_t number) override {
    EXPECT_EQ(number, 0);
    seen.emplace_back(kind, text);
  }
};

// Name order folds ASCII letters to one case before comparing bytes, so case alone never makes two
// names differ.
TEST(StorageNames, OrderFoldsOnlyAsciiLetters) {
  EXPECT_EQ(CompareNames("height", "HEIGHT"), 0);
  EXPECT_LT(CompareNames("a", "AB"), 0);
  EXPECT_LT(CompareNames("Z", "_"), 0);  // 'Z' < '_' after folding, while 'z' > '_' as bytes
  // Bytes outside ASCII are not folded, so these two names stay distinct.
  EXPECT_NE(CompareNames("\xC3\xA9", "\xC3\x89"), 0);
  // A proper prefix sorts first, so the empty name comes before every other name.
  EXPECT_LT(CompareNames("", "a"), 0);

  TrsStorage s;
  // Keys are written out of order; the key array is kept sorted by folded name, so "a1" precedes
  // "ab" because '1' is below every letter, and "_x" ends up last.
  for (const char* n : {"b", "_x", "A", "ab", "a1", "Z"}) s.WriteInteger(n, 1);
  EXPECT_EQ(KeyNames(s), (std::vector<std::string>{"A", "a1", "ab", "b", "Z", "_x"}));
}

// Leading, trailing and doubled leading separators, and backslashes, all resolve to one section;
// RootSection keeps the text as given while SectionPath reports the backslash-joined form.
TEST(StoragePaths, RootSectionSpellingsSelectTheSameSection) {
  for (const char* path : {"A/B", "/A/B", "A/B/", "\\A\\B", "A\\B\\", "//A/B"}) {
    SCOPED_TRACE(path);
    TrsStorage s;
    s.SetRootSection("A/B");
    s.WriteInteger("k", 7);
    s.SetRootSection(path);
    EXPECT_EQ(s.RootSection(), path);
    EXPECT_EQ(s.ReadInteger("k", 0), 7);
    // Only A and B exist, so resolving the other spellings created no sections.
    EXPECT_EQ(s.SectionCount(), 2);
    EXPECT_EQ(s.SectionPath(s.CurrentSection()), "A\\B");
  }
}

// A key path splits at its last separator: the part before it names the section and the part after
// it names the key.
TEST(StoragePaths, KeyNamesSplitAtTheLastSeparator) {
  TrsStorage s;
  s.WriteInteger("Height", 1);  // empty RootSection: a key of the root
  s.SetRootSection("Window");
  // The section part before the last separator is empty, so the key goes to the current section
  // Window, not to the root.
  s.WriteInteger("/Height", 2);  // still the current section
  // The section part "/Window" starts with a separator, so it resolves from the root and writes
  // the root's Window, not Window/Window.
  s.WriteInteger("/Window/Width", 3);
  s.WriteString("Window/", "empty name");  // key "" of Window below the current section
  s.SetRootSection("");
  EXPECT_EQ(s.ReadInteger("Height", 0), 1);
  EXPECT_EQ(s.ReadInteger("Window\\Height", 0), 2);
  EXPECT_EQ(s.ReadInteger("window/width", 0), 3);
  EXPECT_EQ(s.ReadString("Window/Window/", ""), "empty name");
  // KeyExists splits the path the same way, so a trailing backslash names the key "".
  EXPECT_TRUE(s.KeyExists("Window/Window\\"));
}

// Writes create every missing section on the path; reads, KeyExists, SectionExists and OpenSection
// create nothing.
TEST(StoragePaths, WritesCreateMissingSectionsAndReadsNever) {
  TrsStorage s;
  s.SetRootSection("R");
  s.WriteInteger("X/Y/Z", 42);
  EXPECT_TRUE(s.SectionExists("/R/X/Y"));
  EXPECT_EQ(s.ReadInteger("x/y/z", 0), 42);
  EXPECT_EQ(s.ReadString("M/N/k", "def"), "def");
  EXPECT_FALSE(s.SectionExists("M"));
  EXPECT_FALSE(s.KeyExists("M/N/k"));
  EXPECT_FALSE(s.OpenSection("Missing"));
  EXPECT_FALSE(s.SectionExists("Missing"));
  // A failed OpenSection leaves the RootSection text unchanged.
  EXPECT_EQ(s.RootSection(), "R");
  EXPECT_FALSE(s.SectionExists("/"));  // the root
}

// A section path containing an empty name between separators is rejected: writes are dropped,
// reads return the default and CreateSection fails.
TEST(StoragePaths, EmptyNamesMakeAPathUnusable) {
  TrsStorage s;
  // Baseline count, so the loop can be shown to leave no sections behind.
  const int sections = s.SectionCount();
  for (const char* bad : {"A//B", "A//B/k", "A//", "/A//"}) {
    SCOPED_TRACE(bad);
    s.WriteInteger(std::string(bad) + "/k", 1);
    EXPECT_EQ(s.ReadInteger(std::string(bad) + "/k", -1), -1);
    EXPECT_FALSE(s.CreateSection(std::string(bad) + "/C"));
  }
  EXPECT_EQ(s.SectionCount(), sections);
  EXPECT_EQ(s.KeyCount(), 0);
  s.SetRootSection("A//B");  // falls back to the root
  EXPECT_EQ(s.CurrentSection(), -1);
  // The current section falls back to the root (-1), but RootSection still returns the rejected
  // text.
  EXPECT_EQ(s.RootSection(), "A//B");
}

// Key lookup folds case, so a write under another spelling updates the existing key and keeps the
// first spelling.
TEST(StorageKeys, CaseOfTheFirstWriteIsKept) {
  TrsStorage s;
  s.WriteInteger("Height", 1);
  s.WriteInteger("HEIGHT", 2);
  ASSERT_EQ(s.KeyCount(), 1);
  EXPECT_EQ(s.KeyItems(0).Name, "Height");
  EXPECT_EQ(s.ReadInteger("height", 0), 2);
  // These names differ only in non-ASCII bytes, which are not folded, so two new keys are added
  // and the count becomes 3.
  s.WriteInteger("caf\xC3\xA9", 1);
  s.WriteInteger("CAF\xC3\x89", 2);
  EXPECT_EQ(s.KeyCount(), 3);
}

// Each Write replaces both the value and its kind, whatever kind the key held before.
TEST(StorageKeys, WritesReplaceTheKind) {
  TrsStorage s;
  s.WriteInteger("k", 5);
  s.WriteString("k", "text");
  EXPECT_EQ(s.KeyItems(0).Value.Kind(), vkString);
  s.WriteFloat("k", 1.5);
  EXPECT_EQ(s.KeyItems(0).Value.Kind(), vkFloat);
  s.WriteDateTime("k", 2.0);
  EXPECT_EQ(s.KeyItems(0).Value.Kind(), vkDateTime);
  s.WriteInt64("k", 1);
  EXPECT_EQ(s.KeyItems(0).Value.Kind(), vkInt64);
  s.WritePoint("k", {1, 2});
  EXPECT_EQ(s.KeyItems(0).Value.Point(), (TrsPoint{1, 2}));
  s.WriteBinary("k", "\0\1", 2);
  EXPECT_EQ(s.KeyItems(0).Value.Bytes(), std::string("\0\1", 2));
  // The buffer is positioned at byte 5 before the write.
  QBuffer in;
  in.setData("from stream");
  in.open(QIODevice::ReadOnly);
  in.seek(5);
  // Reading from the device still stores all 11 bytes of "from stream", so the value starts at the
  // device's beginning, not at its position.
  s.WriteBinary("k", &in);
  EXPECT_EQ(s.KeyItems(0).Value.Bytes(), "from stream");
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  // ReadBinary writes the stored bytes to the device and returns their count, here 11.
  EXPECT_EQ(s.ReadBinary("k", &out), 11);
  EXPECT_EQ(out.data(), "from stream");
  // A missing key returns 0.
  EXPECT_EQ(s.ReadBinary("missing", &out), 0);
  s.WriteInteger("k", 1);
  // A key whose kind is not binary also returns 0.
  EXPECT_EQ(s.ReadBinary("k", &out), 0);
}

// Asking for an integer from a binary value throws a TrsException with this exact message.
TEST(StorageKeys, ReadingABinaryAsIntegerRaisesCodeZero) {
  TrsStorage s;
  s.WriteBinary("bin", "\x01", 1);
  try {
    s.ReadInteger("bin", 0);
    FAIL();
  } catch (const TrsException& e) {
    EXPECT_STREQ(e.what(), "TrsStorage get key value error: Can't read value as integer type.");
  }
  // Text that does not parse whole as an integer throws TrsConvertError instead.
  s.WriteString("s", "12x");
  EXPECT_THROW(s.ReadInteger("s", 0), TrsConvertError);
  // Read as a string, the single binary byte comes back as the text "01".
  EXPECT_EQ(s.ReadString("bin", ""), "01");
}

// OpenSection appends the opened path to the RootSection text with a backslash; CloseSection
// removes the last section name and rebuilds the text.
TEST(StorageNavigation, OpenAndCloseSectionKeepRootSectionText) {
  TrsStorage s;
  s.CreateSection("A/B/C");
  EXPECT_FALSE(s.CloseSection());
  EXPECT_EQ(s.RootSection(), "");
  EXPECT_TRUE(s.OpenSection("A"));
  EXPECT_EQ(s.RootSection(), "A");
  EXPECT_TRUE(s.OpenSection("B/C"));
  // The opened text "B/C" is kept as written after the joining backslash.
  EXPECT_EQ(s.RootSection(), "A\\B/C");
  EXPECT_TRUE(s.CloseSection());
  EXPECT_EQ(s.RootSection(), "A\\B");
  EXPECT_EQ(s.SectionPath(s.CurrentSection()), "A\\B");
  // A trailing separator is ignored, so closing from A/B leaves "A".
  s.SetRootSection("A/B/");
  EXPECT_TRUE(s.CloseSection());
  EXPECT_EQ(s.RootSection(), "A");
  EXPECT_TRUE(s.CloseSection());
  EXPECT_EQ(s.RootSection(), "");
  EXPECT_EQ(s.CurrentSection(), -1);
}

// Section ids count up from 1 in creation order, while the section array is sorted by parent id
// and then by name.
TEST(StorageArrays, IdsParentsAndRanges) {
  TrsStorage s;
  s.SetRootSection("Main");
  s.WriteInteger("b", 1);
  s.WriteInteger("a", 2);
  s.CreateSection("Zeta");
  s.CreateSection("Alpha/Inner");
  // Ids follow creation; the array is sorted by parent id, then name.
  ASSERT_EQ(s.SectionCount(), 4);
  // Worked order: Main=1, Zeta=2, Alpha=3, Inner=4; Main sorts first under the root, Alpha before
  // Zeta under Main, and Inner last because its parent id is 3.
  EXPECT_EQ(s.Sections(0).Name, "Main");
  EXPECT_EQ(s.Sections(0).Id, 1);
  EXPECT_EQ(s.Sections(1).Name, "Alpha");
  EXPECT_EQ(s.Sections(1).Id, 3);
  EXPECT_EQ(s.Sections(2).Name, "Zeta");
  EXPECT_EQ(s.Sections(2).Id, 2);
  EXPECT_EQ(s.Sections(3).ParentId, 3);
  EXPECT_EQ(ChildNames(s), (std::vector<std::string>{"Alpha", "Zeta"}));
  EXPECT_EQ(KeyNames(s), (std::vector<std::string>{"a", "b"}));

  // Keys of other sections, before and after, leave the range on this run.
  s.WriteInteger("//before", 0);  // section path "/": the root
  s.WriteInteger("Zeta/after", 0);
  EXPECT_EQ(KeyNames(s), (std::vector<std::string>{"a", "b"}));
  int first, last;
  ASSERT_TRUE(s.GetKeyRange(first, last));
  // first is 1 because the root's key "before" occupies index 0 ahead of Main's keys.
  EXPECT_EQ(first, 1);
  s.DeleteKey("a");
  s.DeleteKey("//before");
  EXPECT_EQ(KeyNames(s), (std::vector<std::string>{"b"}));
  // DeleteKey folds case, so "B" removes "b", which leaves Main with no keys and an empty range.
  s.DeleteKey("B");
  EXPECT_FALSE(s.GetKeyRange(first, last));
  s.OpenSection("Alpha/Inner");
  // Inner has no child sections, so its range is empty.
  EXPECT_FALSE(s.GetSectionRange(first, last));
}

// The key array grows in the steps shown, shrinks again when most keys are deleted, and Clear
// releases both arrays.
TEST(StorageArrays, CapacityGrowsInStepsAndIsReleased) {
  TrsStorage s;
  std::vector<int> caps;
  for (int i = 0; i < 80; ++i) {
    s.WriteInteger("k" + std::to_string(1000 + i), i);
    if (caps.empty() || caps.back() != s.KeyCapacity()) caps.push_back(s.KeyCapacity());
  }
  // The steps between capacities are 8, 8, 8, 16, 16, 16, 18.
  EXPECT_EQ(caps, (std::vector<int>{8, 16, 24, 40, 56, 72, 90}));
  for (int i = 0; i < 70; ++i) s.DeleteKey("k" + std::to_string(1000 + i));
  EXPECT_EQ(s.KeyCount(), 10);
  // After 70 of 80 keys are deleted, the capacity drops below 40 while the ten remaining keys keep
  // their values.
  EXPECT_LT(s.KeyCapacity(), 40);
  EXPECT_EQ(s.ReadInteger("k1075", 0), 75);
  s.Clear();
  // Clear releases all storage, so both capacities return to 0.
  EXPECT_EQ(s.KeyCapacity(), 0);
  EXPECT_EQ(s.SectionCapacity(), 0);
}

// Clear calls OnKeyDeletion once per key, in array order, while KeyWrapper still holds that key's
// value; then it sends one nkClear notification, empties RootSection and restarts section ids.
TEST(StorageClear, ClearFiresDeletionPerKeyAndRenumbers) {
  TrsStorage s;
  RecordingClient client;
  // nkKeyDeletion is enabled, yet the seen list after Clear shows only nkClear.
  client.SetNotifyKinds(NotifyKindBit(nkClear) | NotifyKindBit(nkKeyDeletion));
  client.SetStorage(&s);
  s.SetRootSection("A");
  s.WriteInteger("x", 1);
  s.WriteInteger("/B/y", 2);
  std::vector<std::string> deleted;
  s.SetOnKeyDeletion([&](TrsStorage* sender, const std::string& key) {
    EXPECT_EQ(sender, &s);
    deleted.push_back(key + "=" + sender->KeyWrapper().AsString());
  });
  client.seen.clear();
  // Records start empty here, so only what Clear produces is compared.
  s.Clear();
  EXPECT_EQ(deleted, (std::vector<std::string>{"x=1", "y=2"}));
  EXPECT_EQ(client.seen, (std::vector<std::pair<int, std::string>>{{nkClear, ""}}));
  // After Clear, the section that the next CreateSection makes gets id 1 again.
  EXPECT_EQ(s.RootSection(), "");
  EXPECT_EQ(s.KeyCount(), 0);
  s.CreateSection("New");
  EXPECT_EQ(s.Sections(0).Id, 1);
}

// ClearSection removes the child sections and keys of the current section but keeps the section
// itself and everything outside it.
TEST(StorageClear, ClearSectionRemovesTheSubtreeOnly) {
  TrsStorage s;
  s.WriteInteger("keep", 1);
  s.WriteInteger("Other/keep", 1);
  s.SetRootSection("A");
  s.WriteInteger("k1", 1);
  s.WriteInteger("B/k2", 2);
  s.WriteInteger("B/C/k3", 3);
  s.WriteInteger("D/k4", 4);
  RecordingClient client;
  client.SetNotifyKinds(NotifyKindBit(nkClearSection) | NotifyKindBit(nkKeyDeletion));
  client.SetStorage(&s);
  std::vector<std::string> deleted;
  s.SetOnKeyDeletion([&](TrsStorage*, const std::string& key) { deleted.push_back(key); });
  s.ClearSection();
  // Children from the last to the first, each subtree before its parent's keys.
  EXPECT_EQ(deleted, (std::vector<std::string>{"k4", "k3", "k2", "k1"}));
  // The single nkClearSection notification carries the current path "A", and no per-key deletion
  // notifications are sent.
  EXPECT_EQ(client.seen, (std::vector<std::pair<int, std::string>>{{nkClearSection, "A"}}));
  EXPECT_TRUE(s.SectionExists("/A"));
  EXPECT_FALSE(s.SectionExists("/A/B"));
  // Other and A remain, together with the two "keep" keys.
  EXPECT_EQ(s.SectionCount(), 2);
  EXPECT_EQ(s.KeyCount(), 2);
  EXPECT_TRUE(KeyNames(s).empty());
  EXPECT_EQ(s.ReadInteger("/Other/keep", 0), 1);
  // The current section still works after being cleared, and new writes land in it.
  s.WriteInteger("again", 5);
  EXPECT_EQ(KeyNames(s), (std::vector<std::string>{"again"}));
}

// Kinds are used here by number; from the sequence below, 3 comes from CreateSection, 7 from
// SetRootSection, 8 from adding a key, 9 from deleting one, 6 from ClearSection and 1 from Clear.
TEST(StorageClients, NotificationKindsAndTexts) {
  TrsStorage s;
  RecordingClient all, onlyKeys;
  TrsNotifyKinds kinds = 0;
  // Kinds 4 and 5 are left out, so they go unrecorded.
  for (unsigned k : {1, 2, 3, 6, 7, 8, 9}) kinds |= NotifyKindBit(k);
  all.SetNotifyKinds(kinds);
  all.SetStorage(&s);
  onlyKeys.SetNotifyKinds(NotifyKindBit(nkKeyAdd));
  onlyKeys.SetStorage(&s);
  onlyKeys.SetStorage(&s);  // a second registration changes nothing

  // One kind 3 notification is sent for the deepest path, even though A is created as well.
  s.CreateSection("A/B");
  s.SetRootSection("A");
  s.WriteInteger("B/k", 1);
  s.WriteInteger("B/k", 2);  // existing key: no notification
  s.DeleteKey("B/k");
  s.OpenSection("B");  // no notification
  s.ClearSection();
  s.Clear();
  using Seen = std::vector<std::pair<int, std::string>>;
  // Each text is a section path in backslash form or a key name, and Clear's text is empty.
  EXPECT_EQ(all.seen, (Seen{{3, "A\\B"}, {7, "A"}, {8, "k"}, {9, "k"}, {6, "A\\B"}, {1, ""}}));
  EXPECT_EQ(onlyKeys.seen, (Seen{{8, "k"}}));

  all.seen.clear();
  // Disabling notifications mutes only this client, so the new key produces no record.
  all.SetNotifyEnabled(false);
  s.WriteInteger("x", 1);
  EXPECT_TRUE(all.seen.empty());
  all.SetNotifyEnabled(true);

  TrsMemoryData data;
  // Binding the memory back end lets Save store the tree and Load rebuild it.
  s.SetStorageData(&data);
  s.Save();
  all.seen.clear();
  s.Load();  // Clear, then the back end's writes silently, then kind 2
  EXPECT_EQ(all.seen, (Seen{{1, ""}, {2, ""}}));
}

// A client removes its registration when it is destroyed, and a destroyed storage resets each
// client's Storage to null.
TEST(StorageClients, BindingsAreDroppedOnDestruction) {
  auto client = std::make_unique<RecordingClient>();
  client->SetNotifyKinds(NotifyKindBit(nkKeyAdd));
  {
    TrsStorage s;
    client->SetStorage(&s);
    auto second = std::make_unique<RecordingClient>();
    second->SetStorage(&s);
    second.reset();  // unregisters itself
    EXPECT_EQ(s.Clients().Clients().size(), 1u);
    s.WriteInteger("k", 1);
  }
  // The storage went away first, so the client's binding was cleared.
  EXPECT_EQ(client->Storage(), nullptr);
  EXPECT_EQ(client->seen.size(), 1u);

  TrsStorage a, b;
  client->SetStorage(&a);
  // Moving a client to another storage removes its registration from the first.
  client->SetStorage(&b);
  EXPECT_TRUE(a.Clients().Clients().empty());
  EXPECT_EQ(b.Clients().Clients().size(), 1u);
}

// The fixture binds the storage to a memory back end and logs all eight before/after events, so
// tests can check that the back end's events nest inside the storage's.
class StorageLifecycle : public ::testing::Test {
 protected:
  TrsStorage storage;
  TrsMemoryData data;
  std::vector<std::string> events;
  void SetUp() override {
    storage.SetStorageData(&data);
    // Makes one logging callback per event name; what is captured by the inner lambda so each
    // entry keeps its own label.
    auto log = [this](const char* what) {
      return [this, what](QObject*) { events.push_back(what); };
    };
    storage.SetOnBeforeLoad(log("S.BeforeLoad"));
    storage.SetOnAfterLoad(log("S.AfterLoad"));
    storage.SetOnBeforeSave(log("S.BeforeSave"));
    storage.SetOnAfterSave(log("S.AfterSave"));
    data.SetOnBeforeLoad(log("D.BeforeLoad"));
    data.SetOnAfterLoad(log("D.AfterLoad"));
    data.SetOnBeforeSave(log("D.BeforeSave"));
    data.SetOnAfterSave(log("D.AfterSave"));
  }
};

// Open loads only when inactive, and Close saves only when active, so repeated calls do nothing.
TEST_F(StorageLifecycle, OpenLoadsOnceAndCloseSaves) {
  storage.Open();
  EXPECT_TRUE(storage.Active());
  storage.Open();
  EXPECT_EQ(data.LoadCount(), 1);
  storage.SetRootSection("formMain.Properties");
  storage.WriteString("RemoveDomains", "a.com,b.com");
  storage.WriteInteger("Height", 600);
  storage.Close();
  EXPECT_FALSE(storage.Active());
  EXPECT_EQ(data.SaveCount(), 1);
  EXPECT_EQ(storage.RootSection(), "formMain.Properties");  // restored after the save
  storage.Close();
  EXPECT_EQ(data.SaveCount(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"S.BeforeLoad", "D.BeforeLoad", "D.AfterLoad",
                                              "S.AfterLoad", "S.BeforeSave", "D.BeforeSave",
                                              "D.AfterSave", "S.AfterSave"}));

  // A second storage on the same stored tree reads it back.
  TrsStorage other;
  data.Root();  // the stored tree lives in the back end
  other.SetStorageData(&data);
  EXPECT_EQ(storage.StorageData(), nullptr);  // a back end serves one storage
  // SetActive(true) loads like Open, and the loaded storage starts at the root.
  other.SetActive(true);
  EXPECT_EQ(other.RootSection(), "");
  other.SetRootSection("formMain.Properties");
  EXPECT_EQ(other.ReadString("RemoveDomains", ""), "a.com,b.com");
  EXPECT_EQ(other.ReadInteger("Height", 0), 600);
}

// With no options, soSaveOnClose is absent, so deactivating skips the save.
TEST_F(StorageLifecycle, CloseWithoutSaveOnCloseOnlyDeactivates) {
  storage.SetOptions({});
  storage.SetActive(true);
  storage.WriteInteger("k", 1);
  storage.SetActive(false);
  EXPECT_FALSE(storage.Active());
  EXPECT_EQ(data.SaveCount(), 0);
  EXPECT_EQ(storage.ReadInteger("k", 0), 1);  // the tree stays in memory
}

// Without a back end, Load still fires the storage's own events and empties the tree, and Save
// fires its events while storing nothing.
TEST_F(StorageLifecycle, LoadWithoutBackEndFiresEventsAndEmpties) {
  storage.SetStorageData(nullptr);
  // Unbinding also clears the back end's link to the storage.
  EXPECT_EQ(data.Storage(), nullptr);
  storage.WriteInteger("k", 1);
  events.clear();
  storage.Load();
  EXPECT_EQ(events, (std::vector<std::string>{"S.BeforeLoad", "S.AfterLoad"}));
  EXPECT_EQ(storage.KeyCount(), 0);
  events.clear();
  storage.Save();
  EXPECT_EQ(events, (std::vector<std::string>{"S.BeforeSave", "S.AfterSave"}));
}

// Every value kind must round-trip through Save and Load, including a string with an embedded NUL
// byte and a key created with no value.
TEST_F(StorageLifecycle, EveryKindSurvivesSaveAndLoad) {
  storage.WriteString("s", std::string("a\0b", 3));
  storage.WriteBinary("b", "\0\xFF", 2);
  storage.WriteInteger("i", -5);
  storage.WriteFloat("f", 0.1);
  storage.WriteDateTime("d", 45000.25);
  storage.WritePoint("p", {-1, 2});
  storage.WriteInt64("l", int64_t{1} << 40);
  // FindKey with true creates the key and makes it current for KeyWrapper.
  storage.FindKey("cur", true);
  storage.KeyWrapper().SetCurrency({125000});
  storage.FindKey("bool", true);
  storage.KeyWrapper().SetBoolean(true);
  storage.FindKey("dw", true);
  // Stores a dword directly through the raw setter.
  storage.KeyWrapper().Value().SetRaw(vkDword, 0xFFFFFFFF);
  storage.FindKey("empty", true);
  storage.WriteInteger("Deep/Er/k", 1);
  storage.CreateSection("Empty");
  std::vector<std::pair<std::string, TrsValue>> before;
  for (int i = 0; i < storage.KeyCount(); ++i)
    before.emplace_back(storage.KeyItems(i).Name, storage.KeyItems(i).Value);

  storage.Save();
  storage.Load();
  std::vector<std::pair<std::string, TrsValue>> after;
  for (int i = 0; i < storage.KeyCount(); ++i)
    after.emplace_back(storage.KeyItems(i).Name, storage.KeyItems(i).Value);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(storage.SectionExists("Empty"));  // empty sections need soSaveEmptySection
  EXPECT_TRUE(storage.SectionExists("Deep/Er"));

  storage.CreateSection("Empty");
  storage.SetOptions(soSaveOnClose | soSaveEmptySection);
  storage.Save();
  storage.Load();
  EXPECT_TRUE(storage.SectionExists("Empty"));
}

// Save reports progress 0 first and then a step after each of the four keys (25 each), while Load
// reports only the per-key steps; Load also calls OnKeyAdd once per key.
TEST_F(StorageLifecycle, LoadRunsKeyAddPerKeyAndProgress) {
  for (const char* k : {"a", "b", "S/c", "S/T/d"}) storage.WriteInteger(k, 1);
  std::vector<int> progress;
  data.SetOnProgress([&](TrsStorageData* sender, int32_t percent) {
    EXPECT_EQ(sender, &data);
    progress.push_back(percent);
  });
  storage.Save();
  EXPECT_EQ(progress, (std::vector<int>{0, 25, 50, 75, 100}));
  progress.clear();
  int added = 0;
  storage.SetOnKeyAdd([&](TrsStorage*, const std::string&) { ++added; });
  storage.Load();
  EXPECT_EQ(added, 4);
  // Load leaves the storage at the root.
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(storage.RootSection(), "");
  EXPECT_EQ(storage.CurrentSection(), -1);
}

// When the back end fails during a load, the exception reaches the caller, the storage stays
// inactive and S.AfterLoad never fires.
TEST_F(StorageLifecycle, FailedLoadLeavesTheStorageInactive) {
  storage.WriteInteger("a", 1);
  storage.WriteInteger("b", 2);
  storage.Save();
  // Makes the back end's next operation throw std::runtime_error.
  data.SetFailNext(true);
  events.clear();
  EXPECT_THROW(storage.Open(), std::runtime_error);
  EXPECT_FALSE(storage.Active());
  // The back end still fires its own AfterLoad before the failure propagates.
  EXPECT_EQ(events, (std::vector<std::string>{"S.BeforeLoad", "D.BeforeLoad", "D.AfterLoad"}));
  // Notifications were resumed.
  EXPECT_TRUE(storage.Clients().Enabled());
}

// A failed save on Close throws, keeps the storage active and leaves RootSection as it was,
// without firing S.AfterSave.
TEST_F(StorageLifecycle, FailedSaveKeepsTheStorageActive) {
  storage.Open();
  storage.WriteInteger("a", 1);
  storage.SetRootSection("Somewhere");
  data.SetFailNext(true);
  events.clear();
  EXPECT_THROW(storage.Close(), std::runtime_error);
  EXPECT_TRUE(storage.Active());
  EXPECT_EQ(storage.RootSection(), "Somewhere");
  EXPECT_EQ(events, (std::vector<std::string>{"S.BeforeSave", "D.BeforeSave", "D.AfterSave"}));
  // Only the next operation fails, so retrying the Close saves and deactivates.
  storage.Close();
  EXPECT_FALSE(storage.Active());
}

// Between BeginInit and EndInit, SetActive(true) only records the state; the load runs at EndInit,
// after the back end is set.
TEST_F(StorageLifecycle, InitBracketDefersTheLoad) {
  storage.WriteInteger("k", 1);
  storage.Save();
  TrsStorage late;
  late.BeginInit();
  // The state is recorded as active even though nothing has been loaded yet.
  late.SetActive(true);
  EXPECT_TRUE(late.Active());
  late.SetStorageData(&data);
  EXPECT_EQ(late.KeyCount(), 0);
  late.EndInit();
  EXPECT_EQ(late.ReadInteger("k", 0), 1);
}

// Destroying an open storage saves through its back end and unbinds it.
TEST(StorageBinding, DestroyedStorageSavesThroughItsBackEnd) {
  TrsMemoryData data;
  {
    TrsStorage s;
    s.SetStorageData(&data);
    s.Open();
    s.WriteInteger("Width", 800);
  }
  EXPECT_EQ(data.Storage(), nullptr);
  EXPECT_EQ(data.SaveCount(), 1);
  // The stored root holds the single value written before destruction.
  ASSERT_EQ(data.Root().Values.size(), 1u);
  EXPECT_EQ(data.Root().Values[0].first, "Width");

  // Owned by one parent, storage created first: the storage goes first and saves.
  auto owner = std::make_unique<QObject>();
  auto* s = new TrsStorage(owner.get());
  auto* d = new TrsMemoryData(owner.get());
  s->SetStorageData(d);
  s->Open();
  s->WriteInteger("Height", 1);
  int saves = -1;
  // destroyed is emitted while s is being torn down, so SaveCount at that point shows whether the
  // save reached d before d was deleted.
  QObject::connect(s, &QObject::destroyed, [&] { saves = d->SaveCount(); });
  owner.reset();
  EXPECT_EQ(saves, 1);
}

// When the back end is destroyed, the storage's pointer is cleared, so a later Close has nothing
// to save.
TEST(StorageBinding, DestroyedBackEndIsDropped) {
  TrsStorage s;
  auto data = std::make_unique<TrsMemoryData>();
  s.SetStorageData(data.get());
  s.Open();
  data.reset();
  EXPECT_EQ(s.StorageData(), nullptr);
  s.WriteInteger("k", 1);
  EXPECT_NO_THROW(s.Close());  // nothing left to save to

  TrsMemoryData shared;
  TrsStorage a, b;
  a.SetStorageData(&shared);
  // A back end serves only one storage: binding it to b unbinds it from a.
  b.SetStorageData(&shared);
  EXPECT_EQ(a.StorageData(), nullptr);
  EXPECT_EQ(shared.Storage(), &b);
}

// Logs each hook call so the test can check where the hooks fall around the back end's events.
class CountingEncryptor final : public TrsEncryptor {
 public:
  std::vector<std::string>* log = nullptr;
  void Encrypt() override { log->push_back("Encrypt"); }
  void Decrypt() override { log->push_back("Decrypt"); }
};

// While active, the encryptor runs Encrypt before the back end saves and Decrypt after it; on
// Load, Decrypt runs after the back end loads.
TEST(StorageBinding, EncryptorHooksWrapTheBackEnd) {
  std::vector<std::string> log;
  TrsStorage s;
  TrsMemoryData data;
  s.SetStorageData(&data);
  data.SetOnBeforeSave([&](QObject*) { log.push_back("Save"); });
  data.SetOnBeforeLoad([&](QObject*) { log.push_back("Load"); });
  auto enc = std::make_unique<CountingEncryptor>();
  enc->log = &log;
  s.SetEncryptor(enc.get());
  EXPECT_EQ(enc->Storage(), &s);
  s.Save();
  s.Load();
  // Worked sequence: Save gives Encrypt, Save, Decrypt; Load gives Load, Decrypt.
  EXPECT_EQ(log, (std::vector<std::string>{"Encrypt", "Save", "Decrypt", "Load", "Decrypt"}));
  log.clear();
  enc->SetActive(false);
  s.Save();
  // An inactive encryptor is skipped entirely.
  EXPECT_EQ(log, (std::vector<std::string>{"Save"}));
  enc->SetActive(true);
  data.SetFailNext(true);
  s.WriteInteger("k", 1);
  log.clear();
  EXPECT_THROW(s.Save(), std::runtime_error);
  // Decrypt still runs after a save that throws.
  EXPECT_EQ(log, (std::vector<std::string>{"Encrypt", "Save", "Decrypt"}));
  enc.reset();
  // Destroying the encryptor clears the storage's pointer to it.
  EXPECT_EQ(s.Encryptor(), nullptr);
}

// Lookups must resolve to the current item after Clear reuses ids, after the current section
// changes, and after sections are inserted before a looked-up one.
TEST(StorageLookups, RememberedLookupsNeverReturnStaleItems) {
  TrsStorage s;
  s.WriteInteger("A/k", 1);
  EXPECT_EQ(s.ReadInteger("A/k", 0), 1);
  s.Clear();
  s.WriteInteger("B/k", 2);  // gets the id A had
  // A was cleared, so reading through its path must not find B's key, even though B now has A's
  // old id.
  EXPECT_EQ(s.ReadInteger("A/k", 0), 0);
  EXPECT_EQ(s.ReadInteger("B/k", 0), 2);
  s.WriteInteger("X/A/k", 3);
  s.SetRootSection("X");
  EXPECT_EQ(s.ReadInteger("A/k", 0), 3);  // relative to the new current section
  s.SetRootSection("");
  EXPECT_EQ(s.ReadInteger("A/k", 0), 0);
  // Sections inserted before the remembered one.
  s.WriteInteger("Z/k", 4);
  EXPECT_EQ(s.ReadInteger("Z/k", 0), 4);
  // C and D sort before Z, so Z moves to a later array index, and the next read must still find
  // it.
  s.CreateSection("C");
  s.CreateSection("D");
  EXPECT_EQ(s.ReadInteger("Z/k", 0), 4);
  s.DeleteKey("Z/k");
  EXPECT_FALSE(s.KeyExists("Z/k"));
}

}  // namespace
