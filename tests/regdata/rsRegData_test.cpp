// The registry back end: value mapping in both directions, root path, load and
// save through the store, progress, failure and restart behaviour.
#include "rsRegData.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "qlRegistryStore.h"
#include "rsStorage.h"

using namespace ql;

namespace fs = std::filesystem;
using ql::reg::TRegistryStore;
using ql::reg::TRegRoot;
using ql::reg::TRegValue;

namespace {

// Little-endian encoding of the low `bytes` bytes of v. For example, Le(480, 4) gives E0 01 00 00.
std::string Le(uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}
// A 10-byte record: a 2-byte kind code followed by an 8-byte payload, both little-endian. Kinds
// with no registry type of their own are stored this way.
std::string Record(uint16_t code, uint64_t payload) {
  return Le(code, 2) + Le(payload, 8);
}
// The raw bit pattern of the double, so float payloads compare exactly.
uint64_t Bits(double d) {
  return std::bit_cast<uint64_t>(d);
}
// x goes in the low 32 bits and y in the high 32 bits, each as its two's-complement word. (3, -4)
// gives 0xFFFFFFFC00000003. Casting x through uint32_t first keeps its sign bits out of the high
// half.
uint64_t PointPayload(int32_t x, int32_t y) {
  return static_cast<uint32_t>(x) | (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}

// The default root path the tests bind to under the current-user root.
constexpr const char* kQuillonPath = "Software\\Corvane\\Quillon";

// A storage bound to a registry back end; the storage goes first on
// destruction, so a save on the way out still reaches the back end.
struct Bound {
  std::unique_ptr<TrsRegData> data = std::make_unique<TrsRegData>();
  std::unique_ptr<TrsStorage> storage = std::make_unique<TrsStorage>();
  // Binding is done only through a raw pointer to data, so data must outlive storage.
  explicit Bound(const std::string& path = kQuillonPath, TrsRegRootKey root = rkCurrentUser) {
    data->SetRootKey(root);
    data->SetRootPath(path);
    storage->SetStorageData(data.get());
  }
  // Resetting storage here runs its destructor, including any save it makes on closing, while data
  // is still alive. The reverse declaration order of the members would destroy them in the same
  // order.
  ~Bound() { storage.reset(); }
};

// Fixture for the back-end tests: a private XDG_CONFIG_HOME, so that storePath_ is where a default
// TRegistryStore and the back end put the file.
class RegDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlregdataXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    storePath_ = dir_ + "/quillon/registry.db";
  }
  void TearDown() override {
    // The injected write failure is static, so it is cleared after every test.
    TRegistryStore::InjectWriteFailure(-1);
    fs::remove_all(dir_);
  }
  // The kind and payload of a key of the current section, or kind -1.
  static std::pair<int, TrsValue> KeyOf(TrsStorage& s, const std::string& name) {
    // The false argument looks the key up without creating it. A missing key gives kind -1 and an
    // empty value.
    int i = s.FindKey(name, false);
    if (i < 0) return {-1, TrsValue()};
    return {s.KeyItems(i).Value.Kind(), s.KeyItems(i).Value};
  }
  std::string dir_;
  std::string storePath_;
};

// ---- writing table

struct WriteCase {
  // kind and payload (or bytes, for strings and binaries) make the stored value. written says
  // whether RegValueFromKey yields a registry value, and type and data are the expected registry
  // type and bytes.
  const char* label;
  uint16_t kind;
  uint64_t payload;
  std::string bytes;  // kinds 1 and 2
  bool written;
  uint32_t type;
  std::string data;
};

// Google Test prints a parameter through this overload, so a failing case shows its label instead
// of raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.label;
}

class RegWriteTableTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RegWriteTableTest, StoredKindBecomesTypedRegistryValue) {
  const WriteCase& c = GetParam();
  TrsKeyItem key;
  key.Name = "Name";
  // Strings and binaries carry bytes, and every other kind carries a raw 8-byte payload.
  if (c.kind == vkString || c.kind == vkBinary) {
    key.Value.SetBytes(c.kind, c.bytes);
  } else {
    key.Value.SetRaw(c.kind, c.payload);
  }
  auto v = RegValueFromKey(key);
  ASSERT_EQ(v.has_value(), c.written);
  if (!c.written) return;
  EXPECT_EQ(v->name, "Name");
  EXPECT_EQ(v->type, c.type);
  EXPECT_TRUE(v->data == c.data);
}

// Strings gain a trailing NUL, except the empty string. Integer, boolean and kind 10 become type 4
// with four bytes. Float, currency, date-time, point and int64 become type-3 records with codes 4,
// 5, 6, 8 and 9. Point (3, -4) is 08 00, then 03 00 00 00, then FC FF FF FF. The empty kind and
// kind 11 write nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RegWriteTableTest,
    ::testing::Values(WriteCase{"Empty", vkEmpty, 0, "", false, 0, ""},
                      WriteCase{"String", vkString, 0, "abc", true, 1, std::string("abc\0", 4)},
                      WriteCase{"EmptyString", vkString, 0, "", true, 1, ""},
                      WriteCase{"Binary", vkBinary, 0, std::string("\0\xff", 2), true, 3,
                                std::string("\0\xff", 2)},
                      WriteCase{"Integer", vkInteger, 0xfffffffe, "", true, 4, "\xfe\xff\xff\xff"},
                      WriteCase{"Float", vkFloat, Bits(1.5), "", true, 3, Record(4, Bits(1.5))},
                      WriteCase{"Currency", vkCurrency, 125000, "", true, 3, Record(5, 125000)},
                      WriteCase{"DateTime", vkDateTime, Bits(45000.25), "", true, 3,
                                Record(6, Bits(45000.25))},
                      WriteCase{"Boolean", vkBoolean, 1, "", true, 4, Le(1, 4)},
                      WriteCase{"Point", vkPoint, PointPayload(3, -4), "", true, 3,
                                std::string("\x08\x00\x03\x00\x00\x00\xfc\xff\xff\xff", 10)},
                      WriteCase{"Int64", vkInt64, (1ull << 32) + 1, "", true, 3,
                                std::string("\x09\x00\x01\x00\x00\x00\x01\x00\x00\x00", 10)},
                      WriteCase{"Kind10", vkDword, 7, "", true, 4, Le(7, 4)},
                      WriteCase{"Unknown", 11, 7, "", false, 0, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- reading table

struct ReadCase {
  // kind -1 means StoreRegValue returns false and no key is made.
  const char* label;
  uint32_t type;
  std::string data;
  int kind;  // -1: skipped
  uint64_t payload;
  std::string bytes;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.label;
}

class RegReadTableTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RegReadTableTest, RegistryValueBecomesStoredKind) {
  const ReadCase& c = GetParam();
  TrsStorage storage;
  bool stored = StoreRegValue(storage, TRegValue{"Name", c.type, c.data});
  EXPECT_EQ(stored, c.kind >= 0);
  int i = storage.FindKey("Name", false);
  if (c.kind < 0) {
    EXPECT_EQ(i, -1);
    return;
  }
  ASSERT_GE(i, 0);
  const TrsValue& v = storage.KeyItems(i).Value;
  EXPECT_EQ(v.Kind(), c.kind);
  if (c.kind == vkString || c.kind == vkBinary) {
    EXPECT_TRUE(v.Bytes() == c.bytes) << v.Bytes();
  } else {
    EXPECT_EQ(v.Payload(), c.payload);
  }
}

// Strings are cut at their first NUL and then trimmed of surrounding whitespace. Expandable
// strings stay unexpanded. A type-3 value becomes a typed kind only when it is exactly 10 bytes
// with a known code: currency 125000 becomes float 12.5 (divided by 10000). Other codes or lengths
// stay binary with every byte kept. Types 0, 5, 7 and 11 are skipped.
INSTANTIATE_TEST_SUITE_P(
    Types, RegReadTableTest,
    ::testing::Values(
        ReadCase{"StringTrimmed", 1, std::string(" abc\t\0", 6), vkString, 0, "abc"},
        ReadCase{"StringUpToFirstZero", 1, std::string("x\0yz\0", 5), vkString, 0, "x"},
        ReadCase{"EmptyString", 1, "", vkString, 0, ""},
        ReadCase{"ExpandNotExpanded", 2, std::string("%HOME%\\x\0", 9), vkString, 0, "%HOME%\\x"},
        ReadCase{"Dword", 4, "\x1e\x00\x00\x00", vkInteger, 30, ""},
        ReadCase{"DwordNegative", 4, "\xff\xff\xff\xff", vkInteger, 0xffffffff, ""},
        ReadCase{"DwordWithoutData", 4, "", vkInteger, 0, ""},
        ReadCase{"FloatRecord", 3, Record(4, Bits(2.75)), vkFloat, Bits(2.75), ""},
        ReadCase{"CurrencyRecordBecomesFloat", 3, Record(5, 125000), vkFloat, Bits(12.5), ""},
        ReadCase{"DateTimeRecord", 3, Record(6, Bits(1.5)), vkDateTime, Bits(1.5), ""},
        ReadCase{"PointRecord", 3, Record(8, PointPayload(3, -4)), vkPoint, PointPayload(3, -4),
                 ""},
        ReadCase{"Int64Record", 3, Record(9, (1ull << 32) + 1), vkInt64, (1ull << 32) + 1, ""},
        ReadCase{"OtherCodeIsBinary", 3, Record(7, 1), vkBinary, 0, Record(7, 1)},
        ReadCase{"NineBytesIsBinary", 3, Record(4, 1).substr(0, 9), vkBinary, 0,
                 Record(4, 1).substr(0, 9)},
        ReadCase{"ElevenBytesIsBinary", 3, Record(4, 1) + "x", vkBinary, 0, Record(4, 1) + "x"},
        ReadCase{"EmptyBinary", 3, "", vkBinary, 0, ""},
        ReadCase{"MultiStringSkipped", 7, std::string("a\0\0", 3), -1, 0, ""},
        ReadCase{"NoneSkipped", 0, "x", -1, 0, ""},
        ReadCase{"BigEndianSkipped", 5, Le(1, 4), -1, 0, ""},
        ReadCase{"HigherSkipped", 11, Le(1, 8), -1, 0, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- properties

TEST(RegDataProperties, RootKeyDefaultAndRootPathNormalisation) {
  TrsRegData data;
  // A new back end starts at the local-machine root. Root handles are 0x80000000 plus the root's
  // ordinal for ordinals 0 to 6, and 0 for anything else.
  EXPECT_EQ(data.RootKey(), rkLocalMachine);
  EXPECT_EQ(RegRootHandle(rkClassesRoot), 0x80000000u);
  EXPECT_EQ(RegRootHandle(rkCurrentUser), 0x80000001u);
  EXPECT_EQ(RegRootHandle(rkDynData), 0x80000006u);
  EXPECT_EQ(RegRootHandle(7), 0u);
  // Leading and trailing '/' and '\\' are all stripped, and separators inside the path are kept as
  // they are. A path made only of separators becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"/Software\\Corvane\\Quillon\\\\", "Software\\Corvane\\Quillon"},
      {"\\/a/b\\c/", "a/b\\c"},
      {"/\\//", ""},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) {
    data.SetRootPath(in);
    EXPECT_EQ(data.RootPath(), out) << in;
  }
  // Also through the published property.
  data.setProperty("RootPath", QString("\\\\x\\"));
  EXPECT_EQ(data.RootPath(), "x");
  data.setProperty("RootKey", 1);
  EXPECT_EQ(data.RootKey(), rkCurrentUser);
}

// ---- load and save through the store

TEST_F(RegDataTest, EmptyRootPathTouchesNothing) {
  Bound b("");
  b.storage->WriteString("a", "1");
  b.storage->Save();
  // With an empty root path, Save and Load never touch the store, so no file appears. Load still
  // empties the in-memory tree, which loses the key written before.
  b.storage->Load();
  EXPECT_FALSE(fs::exists(storePath_));
  EXPECT_EQ(b.storage->KeyCount(), 0);
}

TEST_F(RegDataTest, MissingKeyLoadsEmptyAndTheNextSaveCreatesIt) {
  Bound b;
  // A root key that does not exist yet loads as an empty tree instead of failing.
  EXPECT_NO_THROW(b.storage->Load());
  EXPECT_EQ(b.storage->KeyCount(), 0);
  b.storage->WriteInteger("formMain.Properties/Height", 480);
  b.storage->Save();
  TRegistryStore store;
  auto key =
      store.OpenKey(TRegRoot::CurrentUser, "Software\\Corvane\\Quillon\\formMain.Properties");
  ASSERT_TRUE(key);
  // The section becomes a subkey, and the integer is stored as type 4 with four little-endian
  // bytes (480 is E0 01 00 00).
  EXPECT_EQ(key->QueryValue("Height"), (TRegValue{"Height", 4, Le(480, 4)}));
}

TEST_F(RegDataTest, EveryKindRoundTripsThroughTheStore) {
  {
    Bound b;
    TrsStorage& s = *b.storage;
    s.WriteString("S/str", "  padded text\t");
    s.WriteString("S/empty", "");
    s.WriteBinary("S/bin", "\x00\x01\x02", 3);
    // A binary whose bytes happen to form a valid float record reads back as a float, because the
    // stored form cannot tell the two apart.
    s.WriteBinary("S/looksFloat", Record(4, Bits(0.5)).data(), 10);
    s.WriteInteger("S/int", -7);
    s.WriteFloat("S/float", 3.25);
    s.WriteDateTime("S/dt", 45000.75);
    s.WritePoint("S/pt", TrsPoint{3, -4});
    s.WriteInt64("S/i64", -(1ll << 40));
    s.FindKey("S/cur", true);
    s.KeyWrapper().SetCurrency(TrsCurrency{125000});
    s.FindKey("S/bool", true);
    s.KeyWrapper().SetBoolean(true);
    s.FindKey("S/k10", true);
    // Kind 10 is set through the raw value, since it is written with the integer registry type.
    s.KeyWrapper().Value().SetRaw(vkDword, 99);
    s.FindKey("S/never", true);  // kind 0
    s.WriteInteger("S/Deep/er/x", 1);
    s.CreateSection("EmptySection");
    s.Save();
  }
  Bound b;
  TrsStorage& s = *b.storage;
  s.Load();
  // The section name "s" and the path "deep/er/x" find keys written as "S" and "Deep/er/x",
  // because lookup through the store ignores case.
  ASSERT_TRUE(s.OpenSection("s"));
  EXPECT_EQ(s.ReadString("str", "?"), "padded text");
  EXPECT_EQ(KeyOf(s, "empty").first, vkString);
  EXPECT_EQ(KeyOf(s, "bin").second.Bytes(), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(KeyOf(s, "looksFloat").first, vkFloat);
  EXPECT_EQ(s.ReadInteger("int", 0), -7);
  EXPECT_EQ(KeyOf(s, "float").second.Double(), 3.25);
  EXPECT_EQ(KeyOf(s, "dt").first, vkDateTime);
  EXPECT_EQ(KeyOf(s, "dt").second.Double(), 45000.75);
  EXPECT_EQ(KeyOf(s, "pt").second.Point(), (TrsPoint{3, -4}));
  EXPECT_EQ(KeyOf(s, "i64").second.Int64(), -(1ll << 40));
  // The kinds that do not round trip: currency reads back as float 12.5, and boolean and kind 10
  // read back as integers. Kind 0 was never written.
  EXPECT_EQ(KeyOf(s, "cur").first, vkFloat);
  EXPECT_EQ(KeyOf(s, "cur").second.Double(), 12.5);
  EXPECT_EQ(KeyOf(s, "bool").first, vkInteger);
  EXPECT_EQ(KeyOf(s, "bool").second.Int32(), 1);
  EXPECT_EQ(KeyOf(s, "k10").first, vkInteger);
  EXPECT_EQ(KeyOf(s, "k10").second.Int32(), 99);
  EXPECT_EQ(KeyOf(s, "never").first, -1);
  EXPECT_EQ(s.ReadInteger("deep/er/x", 0), 1);
  s.CloseSection();
  // Without soSaveEmptySection, a section with no keys is not written at all.
  EXPECT_FALSE(s.SectionExists("EmptySection"));
}

TEST_F(RegDataTest, EmptySectionIsKeptWithSaveEmptySection) {
  {
    Bound b;
    // soSaveEmptySection makes an empty section (here nested in another empty one) a subkey of its
    // own.
    b.storage->SetOptions(soSaveOnClose | soSaveEmptySection);
    b.storage->CreateSection("Empty/Inner");
    b.storage->Save();
  }
  Bound b;
  b.storage->Load();
  EXPECT_TRUE(b.storage->SectionExists("Empty/Inner"));
}

TEST_F(RegDataTest, SaveReplacesEverythingUnderTheKeyIncludingForeignValues) {
  {
    TRegistryStore store;
    auto key = store.CreateKey(TRegRoot::CurrentUser, kQuillonPath);
    key->SetValue("multi", ql::reg::kRegMultiSz, std::string("a\0b\0\0", 5));
    key->CreateSubKey("tbrStandard")->SetString("Rev", "2000");
    key->CreateSubKey("Old\\Deeper")->SetString("x", "1");
  }
  Bound b;
  b.storage->Load();
  // The multi-string value is skipped on load. Since a save replaces everything under the key, it
  // is deleted at the next save.
  EXPECT_FALSE(b.storage->KeyExists("multi"));
  EXPECT_EQ(b.storage->ReadString("tbrStandard/Rev", ""), "2000");
  b.storage->DeleteKey("Old/Deeper/x");
  b.storage->Save();

  TRegistryStore store;
  auto key = store.OpenKey(TRegRoot::CurrentUser, kQuillonPath);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->QueryValue("multi"));
  // Old still has its (empty) child section, so Old is written; Deeper is not.
  EXPECT_EQ(key->SubKeyNames(), (std::vector<std::string>{"Old", "tbrStandard"}));
  EXPECT_TRUE(key->OpenSubKey("Old")->SubKeyNames().empty());
  EXPECT_EQ(key->OpenSubKey("tbrStandard")->ReadString("Rev"), "2000");
}

TEST_F(RegDataTest, TheStorageThatSavesLastDecides) {
  Bound one;
  Bound two;
  // Both load before either saves. Each Save writes its own whole tree, so the later save drops
  // what the earlier one added.
  one.storage->Load();
  two.storage->Load();
  one.storage->WriteString("A/x", "one");
  two.storage->WriteString("B/y", "two");
  one.storage->Save();
  two.storage->Save();
  Bound reader;
  reader.storage->Load();
  EXPECT_FALSE(reader.storage->SectionExists("A"));
  EXPECT_EQ(reader.storage->ReadString("B/y", ""), "two");
  one.storage->Save();
  reader.storage->Load();
  EXPECT_EQ(reader.storage->ReadString("A/x", ""), "one");
  EXPECT_FALSE(reader.storage->SectionExists("B"));
}

TEST_F(RegDataTest, ProgressOfFourValues) {
  std::vector<int> reports;
  {
    Bound b;
    b.data->SetOnProgress([&](TrsStorageData*, int32_t p) { reports.push_back(p); });
    b.storage->WriteInteger("a", 1);
    b.storage->WriteString("b", "x");
    b.storage->WriteInteger("S/c", 2);
    b.storage->WriteFloat("S/T/d", 1.0);
    b.storage->Save();
    // The save reports 0 first and then a step after each of the four values: 100 / 4 = 25 per
    // value. Sections are not counted.
    EXPECT_EQ(reports, (std::vector<int>{0, 25, 50, 75, 100}));
  }
  reports.clear();
  Bound b;
  b.data->SetOnProgress([&](TrsStorageData*, int32_t p) { reports.push_back(p); });
  b.storage->Load();
  // The load reports only after each value, with no 0 at the start, and ProgressTotal keeps the
  // value count.
  EXPECT_EQ(reports, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(b.data->ProgressTotal(), 4);
}

TEST_F(RegDataTest, SettingsSurviveAProcessRestart) {
  {
    Bound b;
    b.storage->SetActive(true);
    b.storage->Open();
    // The root section makes later reads and writes relative to "formMain.Properties". Close
    // writes the tree to the store.
    b.storage->SetRootSection("formMain.Properties");
    b.storage->WriteString("RemoveDomains", "example.com,\"a b.org\"");
    b.storage->WriteInteger("Height", 600);
    b.storage->Close();
    // Toolbar positions are written directly after the storage's save.
    TRegistryStore store;
    store.CreateKey(TRegRoot::CurrentUser, "Software\\Corvane\\Quillon\\tbrMenuBar")
        ->SetString("DockRow", "1");
  }
  ASSERT_TRUE(fs::exists(storePath_));
  Bound b;
  b.storage->Open();
  b.storage->SetRootSection("formMain.Properties");
  EXPECT_EQ(b.storage->ReadString("RemoveDomains", ""), "example.com,\"a b.org\"");
  EXPECT_EQ(b.storage->ReadInteger("Height", 0), 600);
  // The leading '/' makes the path start from the top section rather than from the root section.
  EXPECT_EQ(b.storage->ReadString("/tbrMenuBar/DockRow", ""), "1");
  b.storage->Close();
  // Other roots and paths are separate.
  Bound other(kQuillonPath, rkLocalMachine);
  other.storage->Load();
  EXPECT_EQ(other.storage->KeyCount(), 0);
}

TEST_F(RegDataTest, FailureHalfWayThroughASaveKeepsTheLastCompleteSave) {
  {
    Bound b;
    b.storage->WriteString("S/a", "old");
    b.storage->WriteString("T/b", "old");
    b.storage->Save();
  }
  Bound b;
  b.storage->Load();
  b.storage->WriteString("S/a", "new");
  b.storage->WriteString("S/c", "new");
  // Save swallows the failure: no exception comes out, and the storage's root section is reset to
  // "".
  TRegistryStore::InjectWriteFailure(4);  // after emptying the key, during the writing
  EXPECT_NO_THROW(b.storage->Save());
  EXPECT_EQ(b.storage->RootSection(), "");

  Bound reader;
  reader.storage->Load();
  EXPECT_EQ(reader.storage->ReadString("S/a", ""), "old");
  EXPECT_EQ(reader.storage->ReadString("T/b", ""), "old");
  // The reader still sees the last complete save, so the failed save left no half-written state
  // behind.
  EXPECT_FALSE(reader.storage->KeyExists("S/c"));
  // The next save goes through.
  b.storage->Save();
  reader.storage->Load();
  EXPECT_EQ(reader.storage->ReadString("S/c", ""), "new");
}

// The window's settings are saved whatever the contention: while another
// program holds the store for longer than the save waits (a large import),
// they are kept beside it, read from there, and merged at the next start.
TEST_F(RegDataTest, ASaveWhileAnotherProgramHoldsTheStoreIsKeptAndMergedLater) {
  {
    Bound old;
    old.storage->WriteString("formMain.Properties/Height", "100");
    old.storage->WriteString("gone/x", "1");
    old.storage->Save();
  }
  // holder keeps a transaction open, so the store stays busy for longer than the 300 ms the save
  // waits.
  TRegistryStore holder(storePath_);
  auto tx = std::make_unique<ql::reg::TRegTransaction>(holder);
  Bound b;
  b.data->SetBusyWaitMs(300);
  b.storage->WriteString("formMain.Properties/Height", "480");
  b.storage->WriteString("formMain.Properties/RemoveText", "spam");
  EXPECT_NO_THROW(b.storage->Save());
  EXPECT_EQ(b.storage->RootSection(), "");
  // Key strings written while the store is busy go beside it as well, into the ".unsaved" file.
  EXPECT_TRUE(b.data->WriteKeyStrings({{"tbrStandard", {{"Rev", "2000"}}}}));
  EXPECT_TRUE(fs::exists(storePath_ + ".unsaved"));
  {
    // Still held: a load reads what was kept aside.
    Bound early;
    early.data->SetBusyWaitMs(300);
    early.storage->Load();
    EXPECT_EQ(early.storage->ReadString("formMain.Properties/Height", ""), "480");
  }
  tx.reset();  // the other program is done

  Bound next;
  next.storage->Load();
  // After the holder lets go, the next load merges the kept-aside tree into the store. The file
  // beside it is then removed.
  EXPECT_EQ(next.storage->ReadString("formMain.Properties/Height", ""), "480");
  EXPECT_EQ(next.storage->ReadString("formMain.Properties/RemoveText", ""), "spam");
  EXPECT_EQ(next.storage->ReadString("tbrStandard/Rev", ""), "2000");
  // The kept-aside tree replaces the stored one as a whole, so "gone/x" from the older save does
  // not come back.
  EXPECT_FALSE(next.storage->KeyExists("gone/x"));
  EXPECT_FALSE(fs::exists(storePath_ + ".unsaved"));
  TRegistryStore store(storePath_);
  auto key =
      store.OpenKey(TRegRoot::CurrentUser, std::string(kQuillonPath) + "\\formMain.Properties");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("Height"), "480");
}

TEST_F(RegDataTest, DamagedStoreLoadsEmptyIsKeptAsideAndTheNextSaveStartsAfresh) {
  fs::create_directories(dir_ + "/quillon");
  // 5000 bytes of one repeated value are not a database, so the store treats the file as damaged.
  std::ofstream(storePath_, std::ios::binary) << std::string(5000, '\x5a');
  Bound b;
  EXPECT_NO_THROW(b.storage->Load());
  EXPECT_EQ(b.storage->KeyCount(), 0);
  b.storage->WriteInteger("Height", 5);
  b.storage->Save();
  Bound reader;
  reader.storage->Load();
  EXPECT_EQ(reader.storage->ReadInteger("Height", 0), 5);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir_ + "/quillon")) {
    if (e.path().filename().string().rfind("registry.db.corrupt-", 0) == 0) {
      ++kept;
      // The set-aside file keeps all 5000 damaged bytes unchanged.
      EXPECT_EQ(fs::file_size(e.path()), 5000u);
    }
  }
  EXPECT_EQ(kept, 1);
}

}  // namespace

namespace {

// Runs fn on a thread with a small stack (256 KiB): a walk that recursed once
// per level of a deep tree would overflow it.
void OnSmallStack(const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // A lambda without captures converts to the plain function pointer that pthread_create needs.
  // The std::function's address travels as the void* argument, and const_cast only makes it fit
  // that type.
  auto call = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)), 0);
  // Joining before returning keeps fn alive for as long as the thread uses it.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST_F(RegDataTest, DeepTreesLoadAndSaveWithoutRecursion) {
  // 3000 levels below the root path: the first 512 are read, the rest is
  // left out (and goes with the next save, like anything the storage does
  // not hold).
  {
    TRegistryStore store(storePath_);
    std::string path = kQuillonPath;
    for (int level = 1; level <= 3000; ++level) {
      path += "\\k";
      // Values are written only at levels 100, 512, 513 and 3000. The levels between them exist
      // only as keys on the way.
      if (level == 100 || level == 512 || level == 513 || level == 3000) {
        store.CreateKey(TRegRoot::CurrentUser, path)->SetString("at", std::to_string(level));
      }
    }
  }
  Bound b;
  OnSmallStack([&] { b.storage->Load(); });
  std::string section;
  // The section path is built with backslash separators, one "k" for each level.
  for (int level = 1; level <= 100; ++level) section += "k\\";
  EXPECT_EQ(b.storage->ReadString(section + "at", "-"), "100");
  for (int level = 101; level <= 512; ++level) section += "k\\";
  EXPECT_EQ(b.storage->ReadString(section + "at", "-"), "512");
  // Level 513 is below the 512-level limit, so its value was not read.
  EXPECT_EQ(b.storage->ReadString(section + "k\\at", "-"), "-");

  OnSmallStack([&] { b.storage->Save(); });
  TRegistryStore store(storePath_);
  std::string path = kQuillonPath;
  for (int level = 1; level <= 512; ++level) path += "\\k";
  auto deepest = store.OpenKey(TRegRoot::CurrentUser, path);
  ASSERT_TRUE(deepest);
  EXPECT_EQ(deepest->ReadString("at"), "512");
  // The save writes only what was loaded, so the key at level 512 has no subkeys left and the
  // deeper levels are gone.
  EXPECT_TRUE(deepest->SubKeyNames().empty());
}

// The window saving its settings while quillon-reg imports into the same new
// (or damaged) store: both writes are kept.
class RegDataRaceTest : public RegDataTest, public ::testing::WithParamInterface<bool> {};

// The parameter chooses whether a damaged text file lies at the store path before the race.
// Fifteen rounds vary the interleaving.
TEST_P(RegDataRaceTest, WindowSaveAndImportAtOnceBothKeepTheirValues) {
  for (int round = 0; round < 15; ++round) {
    fs::remove_all(dir_ + "/quillon");
    fs::create_directories(dir_ + "/quillon");
    if (GetParam()) std::ofstream(storePath_) << "not a database at all\n";
    Bound window;
    // Each round writes a different height, so no round can pass on a value left over from an
    // earlier one.
    window.storage->WriteInteger("formMain.Properties\\Height", 400 + round);
    std::atomic<int> ready{0};
    auto import = std::async(std::launch::async, [&] {
      ++ready;
      while (ready.load() < 2) {
      }
      TRegistryStore store(storePath_);
      ql::reg::TRegTransaction tx(store);
      store.CreateKey(TRegRoot::CurrentUser, "Software\\Other")->SetString("v", "imported");
      tx.Commit();
    });
    // The main thread joins the import thread's spin barrier, so the window save and the import
    // start together.
    ++ready;
    while (ready.load() < 2) {
    }
    window.storage->Save();
    ASSERT_NO_THROW(import.get()) << "round " << round;
    TRegistryStore store(storePath_);
    auto other = store.OpenKey(TRegRoot::CurrentUser, "Software\\Other");
    ASSERT_TRUE(other) << "round " << round;
    EXPECT_EQ(other->ReadString("v"), "imported") << "round " << round;
    auto form =
        store.OpenKey(TRegRoot::CurrentUser, std::string(kQuillonPath) + "\\formMain.Properties");
    ASSERT_TRUE(form) << "round " << round;
    // Both writers' keys must be present: the import's value and the window's section with its
    // height.
    EXPECT_TRUE(form->QueryValue("Height")) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(NewOrDamaged, RegDataRaceTest, ::testing::Bool());

}  // namespace
