// Tests of the per-user registry store.
#include "qlRegistryStore.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace ql::reg;

namespace {

// Fixture for the store tests. Each test gets its own temporary directory as XDG_CONFIG_HOME, so
// the default store resolves to <dir>/quillon/registry.db (kept in path_) and no test reaches a
// real user's settings.
class RegistryStoreTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's of tmpl in place, so tmpl then names the created directory. setenv
  // with overwrite 1 must run before any TRegistryStore is built, because DefaultPath is expected
  // to follow it.
  void SetUp() override {
    char tmpl[] = "/tmp/qlregXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    path_ = dir_ + "/quillon/registry.db";
  }
  // The write-failure count and the set-aside hook are static, so they outlive a test. Passing -1
  // and a null hook here clears them even when an assertion ended the test early, before the test
  // could clear them itself.
  void TearDown() override {
    TRegistryStore::InjectWriteFailure(-1);
    TRegistryStore::SetBeforeSetAsideHookForTesting(nullptr);
    fs::remove_all(dir_);
  }
  // Reads the whole file as bytes. A missing file leaves the stream failed, and the result is then
  // an empty string.
  std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  std::string path_;
};

// Building a store with no path uses DefaultPath and creates both the folder and the file at once,
// before any key is written.
TEST_F(RegistryStoreTest, DefaultPathFollowsXdgConfigHomeAndFolderIsCreated) {
  EXPECT_EQ(TRegistryStore::DefaultPath(), path_);
  TRegistryStore store;
  EXPECT_EQ(store.Path(), path_);
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(RegistryStoreTest, NamesIgnoreAsciiCaseAndKeepFirstSpelling) {
  TRegistryStore store;
  // The second path matches the first two levels without regard to ASCII case and adds only the
  // third level, so the root still has one child, spelled as first created.
  auto key = store.CreateKey(TRegRoot::CurrentUser, "Software\\Corvane");
  ASSERT_TRUE(key);
  auto same = store.CreateKey(TRegRoot::CurrentUser, "SOFTWARE\\corvane\\Quillon");
  ASSERT_TRUE(same);
  auto root = store.OpenKey(TRegRoot::CurrentUser, "");
  EXPECT_EQ(root->SubKeyNames(), std::vector<std::string>{"Software"});
  EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "software")->SubKeyNames(),
            std::vector<std::string>{"Corvane"});

  ASSERT_TRUE(key->SetString("Height", "1"));
  ASSERT_TRUE(key->SetString("HEIGHT", "2"));
  // One value remains. It keeps the spelling of its first write ("Height") and holds the data of
  // the second ("2").
  auto values = key->Values();
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Height");
  EXPECT_EQ(key->ReadString("height"), "2");

  // Only ASCII letters fold: an accented e in two cases names two values.
  key->SetString("caf\xc3\xa9", "a");
  key->SetString("CAF\xc3\x89", "b");
  // The count is three: "Height" plus the two accented names, which differ in a non-ASCII byte and
  // so are not folded together.
  EXPECT_EQ(key->Values().size(), 3u);
  // Roots are separate trees.
  EXPECT_FALSE(store.OpenKey(TRegRoot::LocalMachine, "Software"));
}

TEST_F(RegistryStoreTest, UnusablePathsFail) {
  TRegistryStore store;
  // Every path with an empty component is refused: a doubled backslash, a leading or a trailing
  // backslash, or a lone backslash. Both creating and opening fail.
  for (const char* p : {"A\\\\B", "\\A", "A\\", "\\"}) {
    EXPECT_FALSE(store.CreateKey(TRegRoot::CurrentUser, p)) << p;
    EXPECT_FALSE(store.OpenKey(TRegRoot::CurrentUser, p)) << p;
  }
  EXPECT_FALSE(store.DeleteKey(TRegRoot::CurrentUser, ""));
  // Root ordinals outside the known roots give an empty result, and ordinal 1 is the current-user
  // root.
  EXPECT_FALSE(RootFromOrdinal(7));
  EXPECT_EQ(RootFromOrdinal(1), TRegRoot::CurrentUser);
  // '/' belongs to the name.
  auto k = store.CreateKey(TRegRoot::CurrentUser, "a/b");
  ASSERT_TRUE(k);
  EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "")->SubKeyNames(),
            std::vector<std::string>{"a/b"});
}

// Parametrised over type tags, including ones with no named constant (0, 5, 11 and the largest
// 32-bit value), to show that the tag is stored as given and not checked against a list.
class RegistryTypeTagTest : public RegistryStoreTest,
                            public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RegistryTypeTagTest, EveryTagAndByteSurvivesReopening) {
  // The explicit length 9 keeps the embedded NUL bytes, which a C-string constructor would cut off
  // at the first one.
  const std::string data("\x00\x01 text\xff\x00", 9);
  {
    TRegistryStore store;
    auto key = store.CreateKey(TRegRoot::CurrentUser, "T");
    ASSERT_TRUE(key->SetValue("v", GetParam(), data));
    ASSERT_TRUE(key->SetValue("empty", GetParam(), ""));
  }
  // The first store is destroyed before this one opens the file, so the values are read back from
  // disk. Opening "t" and querying "V" also checks case-insensitive lookup, while the result keeps
  // the stored spelling "v".
  TRegistryStore store;
  auto key = store.OpenKey(TRegRoot::CurrentUser, "t");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->QueryValue("V"), (TRegValue{"v", GetParam(), data}));
  EXPECT_EQ(key->QueryValue("empty"), (TRegValue{"empty", GetParam(), ""}));
}

INSTANTIATE_TEST_SUITE_P(Tags, RegistryTypeTagTest,
                         ::testing::Values(0u, kRegSz, kRegExpandSz, kRegBinary, kRegDword, 5u,
                                           kRegMultiSz, 11u, 0xFFFFFFFFu));

TEST_F(RegistryStoreTest, EnumerationCountsAndLongestLengths) {
  TRegistryStore store;
  auto key = store.CreateKey(TRegRoot::CurrentUser, "K");
  key->SetValue("zeta", kRegDword, std::string("\x1e\0\0\0", 4));
  key->SetValue("a", kRegBinary, "123456789");
  key->SetValue("", kRegSz, std::string("x\0", 2));
  key->SetValue("ZETA", kRegDword, std::string("\x1f\0\0\0", 4));  // keeps its place
  key->CreateSubKey("beta");
  key->CreateSubKey("Alpha\\deeper");
  key->CreateSubKey("gamma-long-name");

  auto info = key->QueryInfo();
  ASSERT_TRUE(info);
  // Three values, because the "ZETA" write replaced "zeta". The longest lengths come from "zeta"
  // (4), "123456789" (9 bytes) and "gamma-long-name" (15). "Alpha\\deeper" adds only "Alpha" as a
  // direct child, so there are three subkeys.
  EXPECT_EQ(info->values, 3u);
  EXPECT_EQ(info->subKeys, 3u);
  EXPECT_EQ(info->maxValueNameLen, 4u);
  EXPECT_EQ(info->maxValueDataLen, 9u);
  EXPECT_EQ(info->maxSubKeyNameLen, 15u);

  // Values in the order of their first write; subkeys in name order.
  EXPECT_EQ(key->EnumValue(0)->name, "zeta");
  // Index 0 has the spelling and position of the first write, but the data of the later "ZETA"
  // write (0x1f).
  EXPECT_EQ(key->EnumValue(0)->data, std::string("\x1f\0\0\0", 4));
  EXPECT_EQ(key->EnumValue(1)->name, "a");
  EXPECT_EQ(key->EnumValue(2)->name, "");
  // An index past the last value or subkey gives an empty result rather than throwing.
  EXPECT_FALSE(key->EnumValue(3));
  EXPECT_EQ(key->EnumKey(0), "Alpha");
  EXPECT_EQ(key->EnumKey(1), "beta");
  EXPECT_EQ(key->EnumKey(2), "gamma-long-name");
  EXPECT_FALSE(key->EnumKey(3));

  // The delete matches without regard to case. The second call returns false because the value is
  // already gone.
  EXPECT_TRUE(key->DeleteValue("A"));
  EXPECT_FALSE(key->DeleteValue("a"));
  EXPECT_EQ(key->QueryInfo()->values, 2u);
  auto empty = store.CreateKey(TRegRoot::Users, "E");
  auto einfo = empty->QueryInfo();
  // A new key under another root reports zero for every count. Summing three of them checks all
  // three in one comparison.
  EXPECT_EQ(einfo->values + einfo->subKeys + einfo->maxValueDataLen, 0u);
}

TEST_F(RegistryStoreTest, DeleteSubKeyRemovesWholeSubtree) {
  TRegistryStore store;
  auto a = store.CreateKey(TRegRoot::CurrentUser, "A");
  auto c = store.CreateKey(TRegRoot::CurrentUser, "A\\B\\C");
  c->SetString("v", "1");
  store.CreateKey(TRegRoot::CurrentUser, "A\\B2");
  // Deleting "b" removes B together with its child C and C's value, and keeps the sibling B2.
  ASSERT_TRUE(a->DeleteSubKey("b"));
  EXPECT_FALSE(store.OpenKey(TRegRoot::CurrentUser, "A\\B\\C"));
  EXPECT_EQ(a->SubKeyNames(), std::vector<std::string>{"B2"});
  // A handle to a deleted key fails quietly.
  EXPECT_FALSE(c->QueryInfo());
  EXPECT_FALSE(c->SetString("w", "2"));
  EXPECT_FALSE(c->CreateSubKey("D"));
  // Deleting a subkey that no longer exists reports false.
  EXPECT_FALSE(a->DeleteSubKey("B"));
  // A new key never takes over the identity of the deleted one.
  store.CreateKey(TRegRoot::CurrentUser, "A\\B\\C");
  // Even after the same path is created again, the old handle c stays dead: it does not find the
  // new key by its path.
  EXPECT_FALSE(c->QueryInfo());

  // Deleting from the store root, with a lower-case name, removes A and everything below it, B2
  // included.
  EXPECT_TRUE(store.DeleteKey(TRegRoot::CurrentUser, "a"));
  EXPECT_FALSE(store.OpenKey(TRegRoot::CurrentUser, "A\\B2"));
}

TEST_F(RegistryStoreTest, TwoConnectionsShareTheFile) {
  TRegistryStore one;
  TRegistryStore two;
  one.CreateKey(TRegRoot::CurrentUser, "S")->SetString("x", "1");
  EXPECT_EQ(two.OpenKey(TRegRoot::CurrentUser, "S")->ReadString("x"), "1");
  {
    // Changes made inside a TRegTransaction on connection one stay invisible to connection two
    // until Commit runs.
    TRegTransaction tx(one);
    one.CreateKey(TRegRoot::CurrentUser, "S")->SetString("x", "2");
    // The other connection still sees the last committed state.
    EXPECT_EQ(two.OpenKey(TRegRoot::CurrentUser, "S")->ReadString("x"), "1");
    tx.Commit();
  }
  EXPECT_EQ(two.OpenKey(TRegRoot::CurrentUser, "S")->ReadString("x"), "2");
  {
    // The transaction ends through its destructor without Commit, so its write of "3" is undone.
    TRegTransaction tx(two);
    two.OpenKey(TRegRoot::CurrentUser, "S")->SetString("x", "3");
  }  // no Commit: rolled back
  EXPECT_EQ(one.OpenKey(TRegRoot::CurrentUser, "S")->ReadString("x"), "2");
}

TEST_F(RegistryStoreTest, AWriterWaitsForAnotherConnectionsTransaction) {
  TRegistryStore holder;
  holder.CreateKey(TRegRoot::CurrentUser, "S");
  std::promise<void> locked;
  // The worker writes "first" inside an open transaction and then signals, so the waiter's write
  // starts while that transaction still holds the file. The 300 ms sleep keeps it held long enough
  // for the waiter to block.
  std::thread other([&] {
    TRegTransaction tx(holder);
    holder.OpenKey(TRegRoot::CurrentUser, "S")->SetString("x", "first");
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    tx.Commit();
  });
  locked.get_future().wait();
  TRegistryStore waiter;
  // Blocks on the busy timeout until the other transaction commits.
  EXPECT_TRUE(waiter.OpenKey(TRegRoot::CurrentUser, "S")->SetString("x", "second"));
  other.join();
  // "second" wins because the waiter's write only happens after "first" has committed.
  EXPECT_EQ(holder.OpenKey(TRegRoot::CurrentUser, "S")->ReadString("x"), "second");
}

TEST_F(RegistryStoreTest, FailureInTheMiddleOfASaveKeepsThePreviousContent) {
  {
    TRegistryStore store;
    auto k = store.CreateKey(TRegRoot::CurrentUser, "Software\\Q");
    // This first store writes the baseline content and closes, so the baseline is on disk before
    // the failing save starts.
    k->SetString("a", "old");
    k->CreateSubKey("Sub")->SetString("b", "old");
  }
  {
    TRegistryStore store;
    TRegistryStore::InjectWriteFailure(3);
    auto save = [&] {
      TRegTransaction tx(store);
      auto k = store.OpenKey(TRegRoot::CurrentUser, "Software\\Q");
      k->DeleteSubKey("Sub");
      k->DeleteValue("a");
      k->SetString("a", "new");
      k->SetString("b", "new");  // fails here
      tx.Commit();
    };
    // The injected failure comes out of the lambda as ERegStoreError before Commit runs. The
    // transaction's destructor then has to undo the delete of Sub and the replacement of "a".
    EXPECT_THROW(save(), ERegStoreError);
    // The store stays usable after the failure.
    EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "Software\\Q")->ReadString("a"), "old");
  }
  // A fresh store rereads the file, showing that the rollback reached the disk and not only the
  // failed connection.
  TRegistryStore store;
  auto k = store.OpenKey(TRegRoot::CurrentUser, "Software\\Q");
  EXPECT_EQ(k->ReadString("a"), "old");
  EXPECT_FALSE(k->QueryValue("b"));
  EXPECT_EQ(k->OpenSubKey("Sub")->ReadString("b"), "old");
}

// Kinds of damage: 0 is plain text, 1 is a real store with its later bytes overwritten, 2 is a
// valid SQLite database that another program made.
class RegistryDamageTest : public RegistryStoreTest, public ::testing::WithParamInterface<int> {};

TEST_P(RegistryDamageTest, DamagedFileIsKeptAsideAndReplaced) {
  fs::create_directories(dir_ + "/quillon");
  std::string original;
  if (GetParam() == 0) {
    std::ofstream(path_, std::ios::binary) << "this is not a database, just some text\n";
  } else if (GetParam() == 1) {
    // A real store with its pages overwritten in the middle.
    {
      TRegistryStore store;
      auto k = store.CreateKey(TRegRoot::CurrentUser, "K");
      // 200 values of 100 bytes each make the file larger than 8192 bytes, so the overwrite below
      // damages more than one 4096-byte stretch.
      for (int i = 0; i < 200; ++i) k->SetString("v" + std::to_string(i), std::string(100, 'x'));
    }
    std::string bytes = ReadFile(path_);
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes are left as they were, and each later byte becomes the low byte of i*7.
    // The file still starts like a real store but is garbage after that.
    for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  } else {
    // Some other program's database under our name.
    std::string cmd = "sqlite3 '" + path_ + "' 'CREATE TABLE t(x); INSERT INTO t VALUES(1);'";
    // Kind 2 needs the sqlite3 command-line shell, so the case is skipped where that shell is
    // missing.
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "sqlite3 shell not available";
  }
  // The damaged bytes are captured here so the set-aside copy can be compared with them byte for
  // byte.
  original = ReadFile(path_);

  {
    TRegistryStore store;
    ASSERT_FALSE(store.SetAsidePath().empty());
    // rfind with position 0 is a starts-with test: the set-aside file must be named path_ +
    // ".corrupt-" followed by a suffix.
    EXPECT_EQ(store.SetAsidePath().rfind(path_ + ".corrupt-", 0), 0u);
    EXPECT_TRUE(ReadFile(store.SetAsidePath()) == original);  // unchanged
    // The replacement store starts empty: nothing of the damaged file is read into it.
    EXPECT_FALSE(store.OpenKey(TRegRoot::CurrentUser, "K"));
    store.CreateKey(TRegRoot::CurrentUser, "K")->SetString("fresh", "1");
  }
  TRegistryStore store;
  // The second open finds the healthy replacement, so it sets nothing aside, and it reads the key
  // the first open wrote.
  EXPECT_TRUE(store.SetAsidePath().empty());
  EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "K")->ReadString("fresh"), "1");
  int kept = 0;
  for (auto& e : fs::directory_iterator(dir_ + "/quillon")) {
    // Names containing "-wal" are not counted, so only the main set-aside file adds to the count,
    // which must be exactly one.
    if (e.path().filename().string().rfind("registry.db.corrupt-", 0) == 0 &&
        e.path().string().find("-wal") == std::string::npos) {
      ++kept;
    }
  }
  EXPECT_EQ(kept, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegistryDamageTest, ::testing::Values(0, 1, 2));

// Two connections open the same store at the same moment and each writes its
// own value: both succeed and both values are kept, whatever lay at the path.
enum class TStartFile { Missing, Empty, Damaged };

// The parameter chooses what lies at the store path before the two connections race to open it.
class RegistryRaceTest : public RegistryStoreTest,
                         public ::testing::WithParamInterface<TStartFile> {};

TEST_P(RegistryRaceTest, TwoConnectionsOpeningAtOnceBothKeepTheirValues) {
  // The race is repeated over 25 rounds because the interleaving of the two threads differs from
  // one run to the next.
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove_all(dir_ + "/quillon");
    fs::create_directories(dir_ + "/quillon");
    if (GetParam() == TStartFile::Empty) std::ofstream(path_, std::ios::binary).flush();
    if (GetParam() == TStartFile::Damaged) {
      std::ofstream(path_, std::ios::binary) << "this is not a database, just some text\n";
    }
    std::atomic<int> ready{0};
    // Each thread counts itself in and spins until both have arrived. This makes the two
    // constructors start as close together as possible.
    auto writer = [&](int who) {
      ++ready;
      while (ready.load() < 2) {
      }
      // Each thread opens its own connection on the explicit path, so both go through the open and
      // damage-check steps on their own.
      TRegistryStore store(path_);
      TRegTransaction tx(store);
      store.CreateKey(TRegRoot::CurrentUser, "Software\\Q")
          ->SetString("v" + std::to_string(who), "x");
      tx.Commit();
    };
    auto one = std::async(std::launch::async, writer, 1);
    auto two = std::async(std::launch::async, writer, 2);
    ASSERT_NO_THROW(one.get()) << "round " << round;
    ASSERT_NO_THROW(two.get()) << "round " << round;
    TRegistryStore store(path_);
    auto key = store.OpenKey(TRegRoot::CurrentUser, "Software\\Q");
    ASSERT_TRUE(key) << "round " << round;
    EXPECT_EQ(key->ReadString("v1"), "x") << "round " << round;
    EXPECT_EQ(key->ReadString("v2"), "x") << "round " << round;
    int asides = 0;
    for (auto& e : fs::directory_iterator(dir_ + "/quillon")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("registry.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos)
        ++asides;
    }
    // A set-aside is expected only when the start file is damaged. It must then be exactly one,
    // even though both connections may have seen the damage. A missing or empty file must never be
    // judged damaged.
    EXPECT_EQ(asides, GetParam() == TStartFile::Damaged ? 1 : 0) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(StartFiles, RegistryRaceTest,
                         ::testing::Values(TStartFile::Missing, TStartFile::Empty,
                                           TStartFile::Damaged));

TEST_F(RegistryStoreTest, OnlyTheFileJudgedDamagedIsMovedAside) {
  fs::create_directories(dir_ + "/quillon");
  std::ofstream(path_, std::ios::binary) << "this is not a database, just some text\n";
  // Another program puts a healthy store in its place between the check and
  // the set-aside.
  const std::string healthy = dir_ + "/healthy.db";
  // The temporary store is destroyed at the end of this statement, so the healthy file is closed
  // before the hook moves it.
  TRegistryStore(healthy).CreateKey(TRegRoot::CurrentUser, "K")->SetString("kept", "1");
  // The hook runs just before the damaged file would be moved. It swaps a healthy store into
  // place, so the move must apply only to the file that was judged damaged.
  TRegistryStore::SetBeforeSetAsideHookForTesting([&] { fs::rename(healthy, path_); });
  TRegistryStore store;
  EXPECT_TRUE(store.SetAsidePath().empty());
  auto key = store.OpenKey(TRegRoot::CurrentUser, "K");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("kept"), "1");
}

// Deleting works level by level, so no depth is too deep to remove.
TEST_F(RegistryStoreTest, DeletesATreeOfAnyDepth) {
  for (int depth : {1, 1500, 5000}) {
    TRegistryStore store;
    std::string path = "Deep";
    // The loop adds depth-1 extra levels, so the leaf sits exactly depth levels below the root (1,
    // 1500 and 5000).
    for (int i = 1; i < depth; ++i) path += "\\k";
    auto leaf = store.CreateKey(TRegRoot::CurrentUser, path);
    ASSERT_TRUE(leaf) << depth;
    leaf->SetString("v", "leaf");
    store.CreateKey(TRegRoot::CurrentUser, "Deep")->SetString("v", "top");
    store.CreateKey(TRegRoot::CurrentUser, "Kept")->SetString("v", "1");
    ASSERT_TRUE(store.DeleteKey(TRegRoot::CurrentUser, "Deep")) << depth;
    EXPECT_FALSE(store.OpenKey(TRegRoot::CurrentUser, "Deep")) << depth;
    EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "Kept")->ReadString("v"), "1");
    // Through a parent key too.
    store.CreateKey(TRegRoot::CurrentUser, path);
    // Deleting through a root handle's DeleteSubKey must handle the same depth as deleting through
    // the store.
    EXPECT_TRUE(store.OpenKey(TRegRoot::CurrentUser, "")->DeleteSubKey("Deep")) << depth;
    EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "")->SubKeyNames(),
              std::vector<std::string>{"Kept"});
  }
}

TEST_F(RegistryStoreTest, RootNamesAndFullPaths) {
  EXPECT_EQ(RootName(TRegRoot::CurrentUser), "HKEY_CURRENT_USER");
  EXPECT_EQ(ParseRootName("hkcu"), TRegRoot::CurrentUser);
  EXPECT_EQ(ParseRootName("HKEY_DYN_DATA"), TRegRoot::DynData);
  EXPECT_FALSE(ParseRootName("HKEY_NOWHERE"));
  auto p = ParseFullPath("HKEY_LOCAL_MACHINE\\Software\\X");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->root, TRegRoot::LocalMachine);
  EXPECT_EQ(p->path, "Software\\X");
  EXPECT_EQ(ParseFullPath("HKEY_USERS")->path, "");
  EXPECT_FALSE(ParseFullPath("HKEY_USERS\\a\\\\b"));
  EXPECT_FALSE(ParseFullPath("Software\\X"));
}

// ---- private files, our own messages, read-only stores, waiting for writers

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // Only the permission and special bits (07777) are kept. A failed stat gives 0, so a missing
  // file fails the comparison instead of the test crashing.
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(RegistryStoreTest, ANewStoreIsPrivateWhateverTheUmask) {
  // Under umask 022, new folders and files would normally get 0755 and 0644. The store must still
  // make them 0700 and 0600.
  const mode_t old = ::umask(022);
  const std::string nested = dir_ + "/a/b/registry.db";
  {
    TRegistryStore store(nested);
    store.CreateKey(TRegRoot::CurrentUser, "X")->SetString("v", "secret");
    EXPECT_EQ(ModeOf(dir_ + "/a"), 0700u);
    EXPECT_EQ(ModeOf(dir_ + "/a/b"), 0700u);
    // The companion files next to the store ("-wal", "-shm", ".lock") must be private as well.
    for (const char* suffix : {"", "-wal", "-shm", ".lock"})
      EXPECT_EQ(ModeOf(nested + suffix), 0600u) << suffix;
  }
  // An existing store keeps the modes its owner gave it.
  ::chmod(nested.c_str(), 0640);
  ::chmod((dir_ + "/a/b").c_str(), 0750);
  { TRegistryStore again(nested); }
  // Reopening must not reset modes that were changed after creation.
  EXPECT_EQ(ModeOf(nested), 0640u);
  EXPECT_EQ(ModeOf(dir_ + "/a/b"), 0750u);
  ::umask(old);
}

// Runs f in a child process as an unprivileged user; its exit code.
int RunAsNobody(const std::function<int()>& f) {
  // The group is changed before the user, because once the user is switched the process can no
  // longer change its group. Exit 99 means the switch failed, 98 means f threw, and any other code
  // is f's own result.
  const pid_t child = fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(99);
    try {
      _exit(f());
    } catch (...) {
      _exit(98);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that did not exit normally, for example one killed by a signal, yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryStoreTest, FailuresNameThePathAndTheSystemsReason) {
  // A folder that cannot be made.
  { std::ofstream(dir_ + "/file") << "x"; }
  try {
    // A regular file stands where a folder is needed. The message must name that file and give the
    // system's reason text.
    TRegistryStore store(dir_ + "/file/quillon/registry.db");
    ADD_FAILURE();
  } catch (const ERegStoreError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Registry store error: cannot create folder " + dir_ + "/file: Not a directory");
  }
  // A full disk under the store.
  const std::string small = dir_ + "/small";
  fs::create_directory(small);
  // A 128 KiB tmpfs can only be mounted by root. Everywhere else the full-disk half of the test is
  // skipped.
  if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "needs root to mount a small file system";
  const std::string path = small + "/registry.db";
  try {
    TRegistryStore store(path);
    auto key = store.CreateKey(TRegRoot::CurrentUser, "X");
    TRegTransaction tx(store);
    // 1000 values of 4096 bytes in one transaction far exceed 128 KiB, so a write runs out of
    // space.
    for (int i = 0; i < 1000; ++i)
      key->SetValue("v" + std::to_string(i), kRegBinary, std::string(4096, 'x'));
    tx.Commit();
    ADD_FAILURE();
  } catch (const ERegStoreError& e) {
    EXPECT_EQ(std::string(e.what()), "Registry store error: " + path + ": No space left on device");
  }
  ::umount(small.c_str());
}

TEST_F(RegistryStoreTest, AStoreThatCannotBeWrittenCanStillBeRead) {
  // Root is needed because RunAsNobody switches the child's user and group.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  {
    TRegistryStore store;
    store.CreateKey(TRegRoot::CurrentUser, "X")->SetString("v", "kept");
  }
  ::chmod(dir_.c_str(), 0755);
  ::chmod((dir_ + "/quillon").c_str(), 0755);
  ::chmod(path_.c_str(), 0644);
  const std::string path = path_;
  // Opened with readOnly, the store serves reads from a file the child may not write. The child
  // returns 0 only when the value reads back.
  EXPECT_EQ(RunAsNobody([path] {
              TRegOpenOptions options;
              options.readOnly = true;
              TRegistryStore store(path, options);
              auto key = store.OpenKey(TRegRoot::CurrentUser, "X");
              return key && key->ReadString("v") == "kept" ? 0 : 1;
            }),
            0);
  // Without readOnly, opening or writing must throw an error that names the path and says
  // "Permission denied". The child returns 1 when nothing threw and 2 when the message is wrong.
  EXPECT_EQ(RunAsNobody([path] {
              try {
                TRegistryStore store(path);
                store.CreateKey(TRegRoot::CurrentUser, "X")->SetString("v", "changed");
              } catch (const ERegStoreError& e) {
                const std::string what = e.what();
                if (what.find(path) != std::string::npos &&
                    what.find(": Permission denied") != std::string::npos)
                  return 0;
                std::fprintf(stderr, "%s\n", e.what());
                return 2;
              }
              return 1;
            }),
            0);
}

TEST_F(RegistryStoreTest, AWriterWaitsForAnotherWithinItsBoundAndSaysSo) {
  TRegistryStore holder;
  holder.CreateKey(TRegRoot::CurrentUser, "X");
  // The transaction is held through a unique_ptr, so reset ends it at a chosen moment without
  // Commit.
  auto tx = std::make_unique<TRegTransaction>(holder);
  std::atomic<int> said{0};
  TRegOpenOptions options;
  options.busyWaitMs = 60000;
  // onWaiting is called once per wait, not once per retry, so after 1.5 s of waiting the counter
  // must read 1.
  options.onWaiting = [&said] { ++said; };
  auto waiting = std::async(std::launch::async, [&] {
    TRegistryStore store(path_, options);
    return store.CreateKey(TRegRoot::CurrentUser, "X")->SetString("v", "after");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tx.reset();  // the holder lets go
  EXPECT_TRUE(waiting.get());
  EXPECT_EQ(said.load(), 1);
  // Beyond the bound the writer gives up and says why.
  tx = std::make_unique<TRegTransaction>(holder);
  // The holder has opened a new transaction and never lets go inside the try, so the 200 ms bound
  // runs out and the message names that bound.
  options.busyWaitMs = 200;
  options.onWaiting = nullptr;
  try {
    TRegistryStore store(path_, options);
    store.CreateKey(TRegRoot::CurrentUser, "X")->SetString("v", "never");
    ADD_FAILURE();
  } catch (const ERegStoreError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Registry store error: " + path_ +
                  ": another program has been writing it for more than 200 milliseconds");
  }
}

// One set of limits: names of at most 255 characters (of any byte length).
TEST_F(RegistryStoreTest, TheStoreEnforcesItsNameLimit) {
  TRegistryStore store;
  std::string longest;
  // Each copy is a two-byte UTF-8 character, so the name has 255 characters in 510 bytes. The
  // limit is counted in characters, not bytes.
  for (std::size_t i = 0; i < kMaxNameChars; ++i) longest += "\xc3\xa9";
  EXPECT_EQ(NameChars(longest), 255u);
  auto key = store.CreateKey(TRegRoot::CurrentUser, "A\\" + longest);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->SetString(longest, "x"));
  // One more character makes 256, and both a key and a value with that name are refused. So are
  // 256 plain ASCII bytes.
  EXPECT_FALSE(store.CreateKey(TRegRoot::CurrentUser, "A\\" + longest + "e"));
  EXPECT_FALSE(key->SetString(longest + "e", "x"));
  EXPECT_FALSE(store.OpenKey(TRegRoot::CurrentUser, "A")->CreateSubKey(std::string(256, 'k')));
  // The refused calls leave nothing behind: no partial key, and still only the one value.
  EXPECT_EQ(store.OpenKey(TRegRoot::CurrentUser, "A")->SubKeyNames(),
            std::vector<std::string>{longest});
  EXPECT_EQ(key->Values().size(), 1u);
}

}  // namespace
