// The per-user registry store: a hierarchical key/value store kept in one
// SQLite file, taking the place of a system registry on this platform.
//
// Contract:
// - Seven predefined roots (TRegRoot, ordinals 0..6). Below each root lies a
//   tree of keys; a key holds named, typed values and named subkeys.
// - A key path is a list of key names joined by '\'. An empty path names the
//   root itself; an empty name inside a path ("A\\B", a leading or trailing
//   '\') makes the path unusable. '/' is an ordinary character of a name.
// - Key and value names are byte strings compared without regard to the case
//   of the ASCII letters a-z only; a name keeps the letters of its first
//   write. The empty value name is the key's default value.
// - A value is a type tag (kRegSz 1, kRegExpandSz 2, kRegBinary 3, kRegDword 4;
//   any other 32-bit tag is stored and returned as given) and its bytes.
// - Values enumerate in the order they were first written; subkeys enumerate
//   in name order (ASCII letters folded).
// - Deleting a key removes everything below it. Handles to a deleted key stay
//   valid objects; every operation on them reports failure.
// - Ordinary failures (a missing key or value, an unusable path, a deleted
//   key) are reported as false / std::nullopt. Failures of the store itself
//   (I/O errors, a database locked for longer than the busy wait, an
//   injected test failure) throw ERegStoreError, whose message names the
//   store's path and the system's reason ("Registry store error: <path>: No
//   space left on device").
// - Several processes may use one file at once (WAL journal, busy timeout,
//   and a retry while SQLite reports busy without waiting). Opening checks,
//   sets aside and creates the file under an exclusive flock on
//   "<path>.lock", so two processes opening a new or damaged store at once
//   both end with the same healthy store.
//   Outside a TRegTransaction every write is its own transaction; inside one,
//   all writes become visible together on Commit and vanish if the
//   transaction object is destroyed without Commit (or the process dies).
// - A file that is damaged or not a store never stops the program: opening
//   moves it aside (same folder, name + ".corrupt-<UTC timestamp>"), keeps it,
//   and starts with an empty store. Only the file that was judged damaged is
//   moved (same device and inode); a file that replaced it meanwhile is
//   judged anew.
// - A TRegKey refers to its TRegistryStore, which must outlive it. One store
//   object and its keys are used from one thread at a time.
#pragma once

#include <sys/types.h>
#include <cstddef>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace ql::reg {

// Predefined roots, ordinals 0..6; the settings library names them
// TrsRegRootKey, rkClassesRoot .. rkDynData (rsRegData.h).
enum class TRegRoot : std::uint8_t {
  ClassesRoot = 0,
  CurrentUser = 1,
  LocalMachine = 2,
  Users = 3,
  PerformanceData = 4,
  CurrentConfig = 5,
  DynData = 6,
};
inline constexpr int kRootCount = 7;

// The store's limits, one set for all its users. Key and value names hold at
// most kMaxNameChars characters (counted by NameChars); the store enforces
// it: creating a key or writing a value under a longer name fails (nullopt,
// false). Key paths are read and imported at most kMaxKeyDepth levels deep
// below their root: the settings back end reads no deeper and quillon-reg
// refuses deeper paths in a file.
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxNameChars = 255;

// The characters of a name: UTF-8 sequences, every byte that starts none
// counting as one.
std::size_t NameChars(std::string_view name);

// The root of an ordinal, std::nullopt outside 0..6.
std::optional<TRegRoot> RootFromOrdinal(int ordinal);
// "HKEY_CURRENT_USER" and so on.
std::string_view RootName(TRegRoot root);
// Accepts the full names and the usual short forms (HKCR, HKCU, HKLM, HKU,
// HKCC), ASCII letters in any case.
std::optional<TRegRoot> ParseRootName(std::string_view name);
// Splits "HKEY_CURRENT_USER\Software\X" into root and path ("Software\X").
struct TRegFullPath {
  TRegRoot root;
  std::string path;
};
std::optional<TRegFullPath> ParseFullPath(std::string_view fullPath);

// Value type tags.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

class ERegStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Another program kept the store locked for longer than the busy wait.
class ERegStoreBusy final : public ERegStoreError {
 public:
  using ERegStoreError::ERegStoreError;
};

struct TRegValue {
  std::string name;
  std::uint32_t type = kRegNone;
  std::string data;  // the bytes as stored
  bool operator==(const TRegValue&) const = default;
};

// Counts and longest lengths (in bytes) of one key, for sizing buffers.
struct TRegKeyInfo {
  std::size_t subKeys = 0;
  std::size_t values = 0;
  std::size_t maxSubKeyNameLen = 0;
  std::size_t maxValueNameLen = 0;
  std::size_t maxValueDataLen = 0;
};

class TRegistryStore;
struct TRegStoreContext;

// How long a store waits for another program that is writing it, unless told.
inline constexpr int kDefaultBusyWaitMs = 10000;

struct TRegOpenOptions {
  // Only reads: nothing is created or changed, and a store that cannot be
  // written (a read-only file, folder or file system) can still be read. A
  // store that does not exist yet is created as for writing.
  bool readOnly = false;
  // The longest wait for another program's write, in milliseconds; beyond it
  // the operation fails with "...: another program has been writing it for
  // more than N seconds".
  int busyWaitMs = kDefaultBusyWaitMs;
  // Called once per wait that has lasted a second, to say what is waited for.
  std::function<void()> onWaiting;
};

// An open key. Default-constructed and moved-from keys are closed.
class TRegKey final {
 public:
  TRegKey() = default;
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  TRegKey(TRegKey&& other) noexcept;
  TRegKey& operator=(TRegKey&& other) noexcept;
  ~TRegKey() = default;

  bool IsOpen() const { return store_ != nullptr; }
  void Close();

  // Subkeys by relative path (same rules as key paths; empty = this key).
  std::optional<TRegKey> OpenSubKey(std::string_view path) const;
  std::optional<TRegKey> CreateSubKey(std::string_view path) const;
  // Removes the direct subkey `name` with everything below it.
  bool DeleteSubKey(std::string_view name) const;

  std::optional<TRegKeyInfo> QueryInfo() const;
  // Enumeration by index (0-based); std::nullopt past the end.
  std::optional<std::string> EnumKey(std::size_t index) const;
  std::optional<TRegValue> EnumValue(std::size_t index) const;
  // All at once, in enumeration order.
  std::vector<std::string> SubKeyNames() const;
  std::vector<TRegValue> Values() const;

  std::optional<TRegValue> QueryValue(std::string_view name) const;
  // Creates the value or replaces its type and data (the name keeps the
  // letters of its first write).
  bool SetValue(std::string_view name, std::uint32_t type, std::string_view data) const;
  bool DeleteValue(std::string_view name) const;

  // Conveniences for text values: SetString writes kRegSz with the text and
  // one 0 byte; ReadString reads a kRegSz or kRegExpandSz value up to its
  // first 0 byte (std::nullopt for a missing value or another type).
  bool SetString(std::string_view name, std::string_view text) const;
  std::optional<std::string> ReadString(std::string_view name) const;

 private:
  friend class TRegistryStore;
  TRegKey(TRegistryStore* store, std::int64_t id) : store_(store), id_(id) {}
  TRegistryStore* store_ = nullptr;
  std::int64_t id_ = 0;
};

class TRegistryStore final {
 public:
  // $XDG_CONFIG_HOME/quillon/registry.db, or ~/.config/quillon/registry.db
  // when XDG_CONFIG_HOME is unset, empty or relative.
  static std::string DefaultPath();

  // Opens the store file, creating it and its folder when missing: new
  // folders private to the user (0700), the store's files readable and
  // writable by the user only (0600), whatever the umask; an existing store
  // keeps its modes. Throws ERegStoreError only when no usable store can be
  // opened or created there.
  explicit TRegistryStore(std::string path = DefaultPath(), TRegOpenOptions options = {});
  ~TRegistryStore();
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  const std::string& Path() const { return path_; }
  // Where a damaged file found while opening was moved; empty when none.
  const std::string& SetAsidePath() const { return setAside_; }

  // Opens an existing key; std::nullopt when it (or a key on the way) is missing.
  std::optional<TRegKey> OpenKey(TRegRoot root, std::string_view path);
  // Opens the key, creating it and every missing key on the way.
  std::optional<TRegKey> CreateKey(TRegRoot root, std::string_view path);
  // Removes the key with everything below it; false when it is missing or
  // `path` is empty (a root cannot be deleted).
  bool DeleteKey(TRegRoot root, std::string_view path);

  // Test seam: after `writes` further successful writes (through any store
  // object of this process), the next write throws ERegStoreError.
  // A negative number switches the seam off.
  static void InjectWriteFailure(long writes);
  // Test seam: runs just before a file judged damaged is moved aside (null
  // switches it off).
  static void SetBeforeSetAsideHookForTesting(std::function<void()> hook);

 private:
  friend class TRegKey;
  friend class TRegTransaction;
  void Open();
  void OpenFile();
  void SetAside(dev_t device, ino_t inode);
  bool DeleteTree(std::int64_t id);
  void Exec(const char* sql);
  [[noreturn]] void Fail(const char* what) const;
  void BeforeWrite();

  std::optional<std::int64_t> FindChild(std::int64_t parent, std::string_view name);
  std::optional<std::int64_t> ResolvePath(std::int64_t start, std::string_view path, bool create);
  bool KeyExists(std::int64_t id);

  std::string path_;
  std::string setAside_;
  bool readOnly_ = false;
  bool immutable_ = false;  // read alone, without the shared index
  std::unique_ptr<TRegStoreContext> context_;
  sqlite3* db_ = nullptr;
  int txDepth_ = 0;
};

// One transaction on a store (RAII). The outermost one takes the write lock
// at once (for writing) or reads one consistent snapshot (for reading);
// nested ones become savepoints. Destruction without Commit rolls back.
class TRegTransaction final {
 public:
  enum class TMode { Write, Read };
  explicit TRegTransaction(TRegistryStore& store, TMode mode = TMode::Write);
  ~TRegTransaction();
  TRegTransaction(const TRegTransaction&) = delete;
  TRegTransaction& operator=(const TRegTransaction&) = delete;
  void Commit();

 private:
  TRegistryStore& store_;
  int depth_;
  bool done_ = false;
};

}  // namespace ql::reg
