// The per-user registry store on SQLite (see qlRegistryStore.h).
//
// Layout: table `keys` (one row per key; the seven roots are the rows with
// ids 1..7, parent NULL) and table `vals` (one row per value). Each row keeps
// its name as first written and the name with ASCII letters folded to upper
// case, on which lookups and uniqueness work. Deleting a key cascades to its
// subkeys and values through the foreign keys.
#include "qlRegistryStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace ql::reg {

namespace {

constexpr int kApplicationId = 0x51524547;  // "QREG"
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;

std::atomic<long> g_failAfterWrites{-1};
std::function<void()> g_beforeSetAside;

bool IsBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs `attempt` again while the database is busy, for up to the busy
// timeout. SQLite's own busy handler covers most waits, but some (a WAL index
// being rebuilt, a journal mode change, a lock upgrade) report busy at once.
template <typename F>
int RetryWhileBusy(F attempt) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  int delayMs = 1;
  while (true) {
    const int rc = attempt();
    if (!IsBusy(rc) || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    delayMs = std::min(delayMs * 2, 50);
  }
}

// An exclusive flock on the store's lock file, held while a process checks
// the file, sets a damaged one aside and creates the schema.
class TOpenLock final {
 public:
  explicit TOpenLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      throw ERegStoreError("Registry store error: cannot open the lock file " + path + ": " +
                           std::strerror(errno));
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd_);
      throw ERegStoreError("Registry store error: cannot lock " + path + ": " + std::strerror(err));
    }
  }
  ~TOpenLock() { ::close(fd_); }  // closing releases the lock
  TOpenLock(const TOpenLock&) = delete;
  TOpenLock& operator=(const TOpenLock&) = delete;

 private:
  int fd_ = -1;
};

// Identity of the file at a path (device and inode); std::nullopt when none.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

std::string Fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// A prepared statement that finalises itself.
class TStmt final {
 public:
  TStmt(sqlite3* db, const char* sql) : db_(db) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
      throw ERegStoreError(std::string("Registry store error: ") + sqlite3_errmsg(db));
    }
  }
  ~TStmt() { sqlite3_finalize(stmt_); }
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;

  TStmt& Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  TStmt& Bind(int i, std::string_view v) {
    // A zero-length blob must not become NULL.
    sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // Runs one step: true when a row is ready, false when done. Constraint
  // failures are returned through `constraint` when asked for.
  bool Step(bool* constraint = nullptr) {
    int rc = SQLITE_OK;
    if (stepped_) {
      rc = sqlite3_step(stmt_);
    } else {
      // Busy can only be reported before the first row.
      rc = RetryWhileBusy([this] {
        const int r = sqlite3_step(stmt_);
        if (IsBusy(r)) sqlite3_reset(stmt_);
        return r;
      });
      stepped_ = true;
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (constraint != nullptr && (rc & 0xff) == SQLITE_CONSTRAINT) {
      *constraint = true;
      return false;
    }
    throw ERegStoreError(std::string("Registry store error: ") + sqlite3_errmsg(db_));
  }
  void Reset() {
    sqlite3_reset(stmt_);
    stepped_ = false;
  }
  std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Bytes(int col) const {
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p == nullptr ? std::string() : std::string(static_cast<const char*>(p), n);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool stepped_ = false;
};

std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Splits a key path at '\'; std::nullopt when a name is empty.
std::optional<std::vector<std::string_view>> SplitPath(std::string_view path) {
  std::vector<std::string_view> names;
  if (path.empty()) return names;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = path.find('\\', start);
    std::string_view name = path.substr(start, pos == std::string_view::npos ? pos : pos - start);
    if (name.empty()) return std::nullopt;
    names.push_back(name);
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return names;
}

constexpr std::string_view kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
constexpr std::string_view kRootShortNames[kRootCount] = {"HKCR", "HKCU", "HKLM", "HKU",
                                                          "HKPD", "HKCC", "HKDD"};

}  // namespace

// ---- roots and full paths ----

std::optional<TRegRoot> RootFromOrdinal(int ordinal) {
  if (ordinal < 0 || ordinal >= kRootCount) return std::nullopt;
  return static_cast<TRegRoot>(ordinal);
}

std::string_view RootName(TRegRoot root) {
  return kRootNames[static_cast<int>(root)];
}

std::optional<TRegRoot> ParseRootName(std::string_view name) {
  std::string folded = Fold(name);
  for (int i = 0; i < kRootCount; ++i) {
    if (folded == kRootNames[i] || folded == kRootShortNames[i]) return static_cast<TRegRoot>(i);
  }
  return std::nullopt;
}

std::optional<TRegFullPath> ParseFullPath(std::string_view fullPath) {
  std::size_t pos = fullPath.find('\\');
  std::optional<TRegRoot> root = ParseRootName(fullPath.substr(0, pos));
  if (!root) return std::nullopt;
  std::string rest =
      pos == std::string_view::npos ? std::string() : std::string(fullPath.substr(pos + 1));
  if (pos != std::string_view::npos && !SplitPath(rest)) return std::nullopt;
  return TRegFullPath{*root, rest};
}

// ---- store ----

std::string TRegistryStore::DefaultPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/quillon/registry.db";
}

TRegistryStore::TRegistryStore(std::string path) : path_(std::move(path)) {
  Open();
}

TRegistryStore::~TRegistryStore() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void TRegistryStore::Fail(const char* what) const {
  throw ERegStoreError(std::string("Registry store error: ") + what + " (" + path_ + ")");
}

void TRegistryStore::Exec(const char* sql) {
  char* err = nullptr;
  int rc = RetryWhileBusy([&] {
    sqlite3_free(err);
    err = nullptr;
    return sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  });
  if (rc != SQLITE_OK) {
    std::string msg = err != nullptr ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw ERegStoreError("Registry store error: " + msg + " (" + path_ + ")");
  }
}

void TRegistryStore::Open() {
  std::filesystem::path file(path_);
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) Fail(("cannot create folder " + file.parent_path().string()).c_str());
  }
  // Every process checks, sets aside and creates under the same lock, so no
  // one judges a store while another is half way through creating it.
  TOpenLock lock(path_ + ".lock");
  for (int attempt = 0;; ++attempt) {
    const auto checked = FileIdentity(path_);
    try {
      OpenFile();
      return;
    } catch (const ERegStoreError&) {
      int rc = db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_OK;
      bool damaged = db_ == nullptr ? false : (IsDamage(rc) || !setAside_.empty());
      if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
      }
      if (!damaged || attempt >= 2) throw;
      setAside_.clear();
      if (checked) SetAside(checked->first, checked->second);
      // Then open what is at the path now: a fresh file, or the file that
      // replaced the damaged one meanwhile (checked again).
    }
  }
}

// Opens the file and prepares the schema. A damaged or foreign file raises
// with setAside_ set to "?" (or with a damage error code on the handle).
void TRegistryStore::OpenFile() {
  int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (db_ != nullptr && !IsDamage(rc)) {
      sqlite3_close_v2(db_);
      db_ = nullptr;
    }
    throw ERegStoreError("Registry store error: " + msg + " (" + path_ + ")");
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The file is judged from one consistent snapshot.
  std::int64_t appId = 0;
  std::int64_t tables = 0;
  {
    TRegTransaction snapshot(*this, TRegTransaction::TMode::Read);
    try {
      {
        TStmt check(db_, "PRAGMA quick_check");
        if (!check.Step() || check.Bytes(0) != "ok") {
          setAside_ = "?";
          Fail("damaged store");
        }
      }
      {
        TStmt q(db_, "PRAGMA application_id");
        if (q.Step()) appId = q.Int(0);
      }
      {
        TStmt q(db_, "SELECT count(*) FROM sqlite_schema");
        if (q.Step()) tables = q.Int(0);
      }
    } catch (const ERegStoreError&) {
      // Judged before the rollback replaces the error code.
      if (IsDamage(sqlite3_extended_errcode(db_))) setAside_ = "?";
      throw;
    }
    snapshot.Commit();
  }
  if (appId != kApplicationId && (appId != 0 || tables != 0)) {
    setAside_ = "?";
    Fail("not a registry store");
  }
  // Only a file known to be ours is changed.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA foreign_keys=ON");
  if (appId == 0) {
    TRegTransaction tx(*this);
    Exec(
        "CREATE TABLE IF NOT EXISTS keys("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
        " name BLOB NOT NULL, fold BLOB NOT NULL);"
        "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
        "CREATE TABLE IF NOT EXISTS vals("
        " id INTEGER PRIMARY KEY,"
        " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
        " name BLOB NOT NULL, fold BLOB NOT NULL,"
        " type INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);"
        "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
        " (1, NULL, x'', x''), (2, NULL, x'', x''), (3, NULL, x'', x''), (4, NULL, x'', x''),"
        " (5, NULL, x'', x''), (6, NULL, x'', x''), (7, NULL, x'', x'');");
    Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
    Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    tx.Commit();
  }
}

// Moves the damaged file (and its journal) aside under a new name, but only
// when the file at the path is still the one that was judged damaged.
void TRegistryStore::SetAside(dev_t device, ino_t inode) {
  if (g_beforeSetAside) g_beforeSetAside();
  const auto now = FileIdentity(path_);
  if (!now || now->first != device || now->second != inode) return;  // replaced meanwhile
  std::string target = path_ + ".corrupt-" + UtcStamp();
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(target, ec); ++n) {
    target = path_ + ".corrupt-" + UtcStamp() + "-" + std::to_string(n);
  }
  std::filesystem::rename(path_, target, ec);
  if (ec) {
    // Another process may have moved it already; if the file is still there
    // nothing can be done safely.
    std::error_code again;
    if (std::filesystem::exists(path_, again) || again) {
      Fail(("cannot move the damaged store aside: " + ec.message()).c_str());
    }
    return;
  }
  setAside_ = target;
  // The journal belongs to the damaged file; the shared-memory index is rebuilt.
  std::error_code ignored;
  if (std::filesystem::exists(path_ + "-wal", ignored)) {
    std::filesystem::rename(path_ + "-wal", target + "-wal", ignored);
  }
  std::filesystem::remove(path_ + "-shm", ignored);
}

void TRegistryStore::SetBeforeSetAsideHookForTesting(std::function<void()> hook) {
  g_beforeSetAside = std::move(hook);
}

void TRegistryStore::InjectWriteFailure(long writes) {
  g_failAfterWrites = writes;
}

void TRegistryStore::BeforeWrite() {
  long left = g_failAfterWrites.load();
  if (left < 0) return;
  if (left == 0) {
    g_failAfterWrites = -1;
    Fail("injected write failure");
  }
  g_failAfterWrites = left - 1;
}

std::optional<std::int64_t> TRegistryStore::FindChild(std::int64_t parent, std::string_view name) {
  TStmt q(db_, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  q.Bind(1, parent).Bind(2, Fold(name));
  if (q.Step()) return q.Int(0);
  return std::nullopt;
}

bool TRegistryStore::KeyExists(std::int64_t id) {
  TStmt q(db_, "SELECT 1 FROM keys WHERE id = ?1");
  q.Bind(1, id);
  return q.Step();
}

std::optional<std::int64_t> TRegistryStore::ResolvePath(std::int64_t start, std::string_view path,
                                                        bool create) {
  auto names = SplitPath(path);
  if (!names) return std::nullopt;
  if (!KeyExists(start)) return std::nullopt;
  std::int64_t id = start;
  if (!create) {
    for (std::string_view name : *names) {
      auto child = FindChild(id, name);
      if (!child) return std::nullopt;
      id = *child;
    }
    return id;
  }
  TRegTransaction tx(*this);
  for (std::string_view name : *names) {
    auto child = FindChild(id, name);
    if (!child) {
      BeforeWrite();
      TStmt ins(db_, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
      ins.Bind(1, id).Bind(2, name).Bind(3, Fold(name));
      ins.Step();
      child = sqlite3_last_insert_rowid(db_);
    }
    id = *child;
  }
  tx.Commit();
  return id;
}

std::optional<TRegKey> TRegistryStore::OpenKey(TRegRoot root, std::string_view path) {
  auto id = ResolvePath(static_cast<int>(root) + 1, path, false);
  if (!id) return std::nullopt;
  return TRegKey(this, *id);
}

std::optional<TRegKey> TRegistryStore::CreateKey(TRegRoot root, std::string_view path) {
  auto id = ResolvePath(static_cast<int>(root) + 1, path, true);
  if (!id) return std::nullopt;
  return TRegKey(this, *id);
}

bool TRegistryStore::DeleteKey(TRegRoot root, std::string_view path) {
  if (path.empty()) return false;
  auto id = ResolvePath(static_cast<int>(root) + 1, path, false);
  if (!id) return false;
  return DeleteTree(*id);
}

// Removes a key and its subtree children first, so that no deletion cascades
// further than one level, however deep the tree.
bool TRegistryStore::DeleteTree(std::int64_t id) {
  TRegTransaction tx(*this);
  std::vector<std::int64_t> ids;
  {
    TStmt q(db_,
            "WITH RECURSIVE sub(id, depth) AS (SELECT id, 0 FROM keys WHERE id = ?1"
            " UNION ALL SELECT k.id, sub.depth + 1 FROM keys k JOIN sub ON k.parent = sub.id)"
            " SELECT id FROM sub ORDER BY depth DESC");
    q.Bind(1, id);
    while (q.Step()) ids.push_back(q.Int(0));
  }
  if (ids.empty()) return false;
  BeforeWrite();
  TStmt del(db_, "DELETE FROM keys WHERE id = ?1");
  for (std::int64_t each : ids) {
    del.Reset();
    del.Bind(1, each);
    del.Step();
  }
  tx.Commit();
  return true;
}

// ---- keys ----

TRegKey::TRegKey(TRegKey&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), id_(std::exchange(other.id_, 0)) {}

TRegKey& TRegKey::operator=(TRegKey&& other) noexcept {
  if (this != &other) {
    store_ = std::exchange(other.store_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void TRegKey::Close() {
  store_ = nullptr;
  id_ = 0;
}

std::optional<TRegKey> TRegKey::OpenSubKey(std::string_view path) const {
  if (store_ == nullptr) return std::nullopt;
  auto id = store_->ResolvePath(id_, path, false);
  if (!id) return std::nullopt;
  return TRegKey(store_, *id);
}

std::optional<TRegKey> TRegKey::CreateSubKey(std::string_view path) const {
  if (store_ == nullptr) return std::nullopt;
  auto id = store_->ResolvePath(id_, path, true);
  if (!id) return std::nullopt;
  return TRegKey(store_, *id);
}

bool TRegKey::DeleteSubKey(std::string_view name) const {
  if (store_ == nullptr || name.empty()) return false;
  auto id = store_->ResolvePath(id_, name, false);
  if (!id) return false;
  return store_->DeleteTree(*id);
}

std::optional<TRegKeyInfo> TRegKey::QueryInfo() const {
  if (store_ == nullptr) return std::nullopt;
  TRegTransaction tx(*store_, TRegTransaction::TMode::Read);
  if (!store_->KeyExists(id_)) return std::nullopt;
  TRegKeyInfo info;
  {
    TStmt q(store_->db_,
            "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1");
    q.Bind(1, id_);
    q.Step();
    info.subKeys = static_cast<std::size_t>(q.Int(0));
    info.maxSubKeyNameLen = static_cast<std::size_t>(q.Int(1));
  }
  {
    TStmt q(store_->db_,
            "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0)"
            " FROM vals WHERE key = ?1");
    q.Bind(1, id_);
    q.Step();
    info.values = static_cast<std::size_t>(q.Int(0));
    info.maxValueNameLen = static_cast<std::size_t>(q.Int(1));
    info.maxValueDataLen = static_cast<std::size_t>(q.Int(2));
  }
  tx.Commit();
  return info;
}

std::optional<std::string> TRegKey::EnumKey(std::size_t index) const {
  if (store_ == nullptr) return std::nullopt;
  TStmt q(store_->db_,
          "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, name LIMIT 1 OFFSET ?2");
  q.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index));
  if (q.Step()) return q.Bytes(0);
  return std::nullopt;
}

std::optional<TRegValue> TRegKey::EnumValue(std::size_t index) const {
  if (store_ == nullptr) return std::nullopt;
  TStmt q(store_->db_,
          "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  q.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index));
  if (!q.Step()) return std::nullopt;
  return TRegValue{q.Bytes(0), static_cast<std::uint32_t>(q.Int(1)), q.Bytes(2)};
}

std::vector<std::string> TRegKey::SubKeyNames() const {
  std::vector<std::string> out;
  if (store_ == nullptr) return out;
  TStmt q(store_->db_, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, name");
  q.Bind(1, id_);
  while (q.Step()) out.push_back(q.Bytes(0));
  return out;
}

std::vector<TRegValue> TRegKey::Values() const {
  std::vector<TRegValue> out;
  if (store_ == nullptr) return out;
  TStmt q(store_->db_, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
  q.Bind(1, id_);
  while (q.Step()) {
    out.push_back(TRegValue{q.Bytes(0), static_cast<std::uint32_t>(q.Int(1)), q.Bytes(2)});
  }
  return out;
}

std::optional<TRegValue> TRegKey::QueryValue(std::string_view name) const {
  if (store_ == nullptr) return std::nullopt;
  TStmt q(store_->db_, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  q.Bind(1, id_).Bind(2, Fold(name));
  if (!q.Step()) return std::nullopt;
  return TRegValue{q.Bytes(0), static_cast<std::uint32_t>(q.Int(1)), q.Bytes(2)};
}

bool TRegKey::SetValue(std::string_view name, std::uint32_t type, std::string_view data) const {
  if (store_ == nullptr) return false;
  store_->BeforeWrite();
  TStmt q(store_->db_,
          "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
          " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  q.Bind(1, id_).Bind(2, name).Bind(3, Fold(name)).Bind(4, static_cast<std::int64_t>(type));
  q.Bind(5, data);
  bool constraint = false;
  q.Step(&constraint);
  return !constraint;  // a deleted key fails its foreign key
}

bool TRegKey::DeleteValue(std::string_view name) const {
  if (store_ == nullptr) return false;
  store_->BeforeWrite();
  TStmt q(store_->db_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  q.Bind(1, id_).Bind(2, Fold(name));
  q.Step();
  return sqlite3_changes(store_->db_) > 0;
}

bool TRegKey::SetString(std::string_view name, std::string_view text) const {
  std::string data(text);
  data.push_back('\0');
  return SetValue(name, kRegSz, data);
}

std::optional<std::string> TRegKey::ReadString(std::string_view name) const {
  auto v = QueryValue(name);
  if (!v || (v->type != kRegSz && v->type != kRegExpandSz)) return std::nullopt;
  std::size_t nul = v->data.find('\0');
  return nul == std::string::npos ? v->data : v->data.substr(0, nul);
}

// ---- transactions ----

TRegTransaction::TRegTransaction(TRegistryStore& store, TMode mode)
    : store_(store), depth_(store.txDepth_) {
  if (depth_ == 0) {
    store_.Exec(mode == TMode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
  } else {
    store_.Exec(("SAVEPOINT rs" + std::to_string(depth_)).c_str());
  }
  ++store_.txDepth_;
}

TRegTransaction::~TRegTransaction() {
  if (done_) return;
  --store_.txDepth_;
  std::string sql = depth_ == 0 ? std::string("ROLLBACK")
                                : "ROLLBACK TO rs" + std::to_string(depth_) + "; RELEASE rs" +
                                      std::to_string(depth_);
  sqlite3_exec(store_.db_, sql.c_str(), nullptr, nullptr, nullptr);
}

void TRegTransaction::Commit() {
  if (done_) return;
  if (depth_ == 0) {
    store_.Exec("COMMIT");
  } else {
    store_.Exec(("RELEASE rs" + std::to_string(depth_)).c_str());
  }
  done_ = true;
  --store_.txDepth_;
}

}  // namespace ql::reg
