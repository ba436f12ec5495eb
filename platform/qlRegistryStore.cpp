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
#include <sys/statvfs.h>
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
std::atomic<long> g_failAfterWrites{-1};
std::function<void()> g_beforeSetAside;

bool IsBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

// What every statement of one store needs: its path for messages and the
// wait for other writers, shared by SQLite's busy handler and the retries of
// busy results SQLite reports without waiting (a WAL index being rebuilt, a
// journal mode change, a lock upgrade), so that one wait has one bound.
struct TRegStoreContext {
  std::string path;
  std::chrono::milliseconds limit{kDefaultBusyWaitMs};
  std::function<void()> onWaiting;
  std::optional<std::chrono::steady_clock::time_point> since;
  bool said = false;

  void StartWait() {
    since.reset();
    said = false;
  }
  // Waits a little before the next attempt; false when the bound is reached.
  bool Wait(int attempt) {
    const auto now = std::chrono::steady_clock::now();
    if (!since) since = now;
    if (now - *since >= limit) return false;
    if (!said && onWaiting && now - *since >= std::chrono::seconds(1)) {
      said = true;
      onWaiting();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(attempt, 6), 50)));
    return true;
  }
};

namespace {

int OnBusy(void* context, int count) {
  return static_cast<TRegStoreContext*>(context)->Wait(count) ? 1 : 0;
}

// Runs `attempt` again while the database is busy, within the store's wait.
template <typename F>
int RetryWhileBusy(TRegStoreContext& context, F attempt) {
  context.StartWait();
  for (int n = 0;; ++n) {
    const int rc = attempt();
    if (!IsBusy(rc) || !context.Wait(n)) return rc;
  }
}

// The system's reason behind a failed result, in our words where SQLite has
// only its own: a full disk, an I/O error, a store that cannot be written.
std::string Reason(sqlite3* db, const TRegStoreContext& context, int rc) {
  const std::string& path = context.path;
  const int err = db != nullptr ? sqlite3_system_errno(db) : 0;
  switch (rc & 0xff) {
    case SQLITE_FULL:
      return std::strerror(ENOSPC);
    case SQLITE_READONLY: {
      if (err != 0) return std::strerror(err);
      struct statvfs fs {};
      const std::string folder = std::filesystem::path(path).parent_path().string();
      if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return std::strerror(EROFS);
      return std::strerror(EACCES);
    }
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return std::strerror(err != 0 ? err : EIO);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
      const long long ms = context.limit.count();
      return "another program has been writing it for more than " +
             (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds"
                             : std::to_string(ms) + " milliseconds");
    }
    default:
      if (err != 0) return std::strerror(err);
      return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  }
}

[[noreturn]] void ThrowResult(sqlite3* db, const TRegStoreContext& context, int rc) {
  if (IsBusy(rc))
    throw ERegStoreBusy("Registry store error: " + context.path + ": " + Reason(db, context, rc));
  throw ERegStoreError("Registry store error: " + context.path + ": " + Reason(db, context, rc));
}

// Opens a file of the store, creating it readable and writable by its owner
// only, whatever the umask; an existing file keeps its mode. -1 with errno
// set on failure.
int OpenPrivate(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    return fd;
  }
  if (errno != EEXIST) return -1;
  return ::open(path.c_str(), flags | O_CLOEXEC);
}

// Creates folder and its missing parents, each new one private to its owner
// (0700) whatever the umask; existing folders keep their modes.
void CreatePrivateFolders(const std::string& folder) {
  std::string path;
  std::size_t at = 0;
  while (at != std::string::npos) {
    const std::size_t slash = folder.find('/', at + 1);
    path = folder.substr(0, slash);
    at = slash;
    if (path.empty() || path == "/") continue;
    if (::mkdir(path.c_str(), 0700) == 0) {
      ::chmod(path.c_str(), 0700);
      continue;
    }
    const int err = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    throw ERegStoreError("Registry store error: cannot create folder " + path + ": " +
                         std::strerror(err == EEXIST ? ENOTDIR : err));
  }
}

// An exclusive flock on the store's lock file, held while a process checks
// the file, sets a damaged one aside and creates the schema.
class TOpenLock final {
 public:
  // A reader that can neither create nor open the lock file goes without it
  // (when mayGoWithout): it changes nothing, and a store is created whole in
  // one transaction.
  TOpenLock(const std::string& path, bool mayGoWithout) {
    fd_ = OpenPrivate(path, O_RDWR);
    if (fd_ < 0 && mayGoWithout) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && mayGoWithout) return;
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
  ~TOpenLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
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
  TStmt(TRegStoreContext& context, sqlite3* db, const char* sql) : context_(context), db_(db) {
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) ThrowResult(db, context_, rc);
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
      rc = RetryWhileBusy(context_, [this] {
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
    ThrowResult(db_, context_, rc);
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
  TRegStoreContext& context_;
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

std::size_t NameChars(std::string_view name) {
  std::size_t n = 0;
  for (char c : name) {
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  }
  return n;
}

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

TRegistryStore::TRegistryStore(std::string path, TRegOpenOptions options)
    : path_(std::move(path)),
      readOnly_(options.readOnly),
      context_(std::make_unique<TRegStoreContext>()) {
  context_->path = path_;
  context_->limit = std::chrono::milliseconds(options.busyWaitMs);
  context_->onWaiting = std::move(options.onWaiting);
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
  int rc = RetryWhileBusy(*context_, [&] {
    sqlite3_free(err);
    err = nullptr;
    return sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  });
  sqlite3_free(err);
  if (rc != SQLITE_OK) ThrowResult(db_, *context_, rc);
}

void TRegistryStore::Open() {
  // A reader of a store that does not exist yet creates it as a writer would,
  // so that it finds the roots.
  if (readOnly_ && ::access(path_.c_str(), F_OK) != 0) readOnly_ = false;
  std::filesystem::path file(path_);
  if (!readOnly_ && file.has_parent_path()) CreatePrivateFolders(file.parent_path().string());
  // Every process checks, sets aside and creates under the same lock, so no
  // one judges a store while another is half way through creating it.
  TOpenLock lock(path_ + ".lock", readOnly_);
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
      if (readOnly_ && !damaged && !immutable_ && attempt == 0) {
        // A reader that may not make the shared index beside a store it cannot
        // write reads the file alone, when no journal holds changes for it.
        struct stat wal {};
        if (::stat((path_ + "-wal").c_str(), &wal) != 0 || wal.st_size == 0) {
          immutable_ = true;
          continue;
        }
      }
      if (!damaged || attempt >= 2 || readOnly_) throw;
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
  if (!readOnly_) {
    // SQLite gives its journal and index files the mode of the store file.
    const int fd = OpenPrivate(path_, O_RDWR);
    if (fd < 0) {
      const int err = errno;
      throw ERegStoreError("Registry store error: cannot open " + path_ + ": " +
                           std::strerror(err));
    }
    ::close(fd);
  }
  const int flags = readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  int rc = SQLITE_OK;
  if (immutable_) {
    std::string uri = "file:";
    for (const char c : path_) {
      if (c == '?' || c == '#' || c == '%') {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
        uri += hex;
      } else {
        uri += c;
      }
    }
    uri += "?immutable=1";
    rc = sqlite3_open_v2(uri.c_str(), &db_, flags | SQLITE_OPEN_URI, nullptr);
  } else {
    rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  }
  if (rc != SQLITE_OK) {
    if (db_ != nullptr && !IsDamage(rc)) {
      const std::string reason = Reason(db_, *context_, rc);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw ERegStoreError("Registry store error: cannot open " + path_ + ": " + reason);
    }
    ThrowResult(db_, *context_, rc);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, OnBusy, context_.get());
  // The file is judged from one consistent snapshot.
  std::int64_t appId = 0;
  std::int64_t tables = 0;
  {
    TRegTransaction snapshot(*this, TRegTransaction::TMode::Read);
    try {
      {
        TStmt check(*context_, db_, "PRAGMA quick_check");
        if (!check.Step() || check.Bytes(0) != "ok") {
          setAside_ = "?";
          Fail("damaged store");
        }
      }
      {
        TStmt q(*context_, db_, "PRAGMA application_id");
        if (q.Step()) appId = q.Int(0);
      }
      {
        TStmt q(*context_, db_, "SELECT count(*) FROM sqlite_schema");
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
  // A reader changes nothing; an empty file reads as a store without keys.
  if (readOnly_) return;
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
  TStmt q(*context_, db_, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  q.Bind(1, parent).Bind(2, Fold(name));
  if (q.Step()) return q.Int(0);
  return std::nullopt;
}

bool TRegistryStore::KeyExists(std::int64_t id) {
  TStmt q(*context_, db_, "SELECT 1 FROM keys WHERE id = ?1");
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
  for (std::string_view name : *names) {
    if (NameChars(name) > kMaxNameChars) return std::nullopt;
  }
  TRegTransaction tx(*this);
  for (std::string_view name : *names) {
    auto child = FindChild(id, name);
    if (!child) {
      BeforeWrite();
      TStmt ins(*context_, db_, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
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
    TStmt q(*context_, db_,
            "WITH RECURSIVE sub(id, depth) AS (SELECT id, 0 FROM keys WHERE id = ?1"
            " UNION ALL SELECT k.id, sub.depth + 1 FROM keys k JOIN sub ON k.parent = sub.id)"
            " SELECT id FROM sub ORDER BY depth DESC");
    q.Bind(1, id);
    while (q.Step()) ids.push_back(q.Int(0));
  }
  if (ids.empty()) return false;
  BeforeWrite();
  TStmt del(*context_, db_, "DELETE FROM keys WHERE id = ?1");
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
    TStmt q(*store_->context_, store_->db_,
            "SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1");
    q.Bind(1, id_);
    q.Step();
    info.subKeys = static_cast<std::size_t>(q.Int(0));
    info.maxSubKeyNameLen = static_cast<std::size_t>(q.Int(1));
  }
  {
    TStmt q(*store_->context_, store_->db_,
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
  TStmt q(*store_->context_, store_->db_,
          "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, name LIMIT 1 OFFSET ?2");
  q.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index));
  if (q.Step()) return q.Bytes(0);
  return std::nullopt;
}

std::optional<TRegValue> TRegKey::EnumValue(std::size_t index) const {
  if (store_ == nullptr) return std::nullopt;
  TStmt q(*store_->context_, store_->db_,
          "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
  q.Bind(1, id_).Bind(2, static_cast<std::int64_t>(index));
  if (!q.Step()) return std::nullopt;
  return TRegValue{q.Bytes(0), static_cast<std::uint32_t>(q.Int(1)), q.Bytes(2)};
}

std::vector<std::string> TRegKey::SubKeyNames() const {
  std::vector<std::string> out;
  if (store_ == nullptr) return out;
  TStmt q(*store_->context_, store_->db_,
          "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, name");
  q.Bind(1, id_);
  while (q.Step()) out.push_back(q.Bytes(0));
  return out;
}

std::vector<TRegValue> TRegKey::Values() const {
  std::vector<TRegValue> out;
  if (store_ == nullptr) return out;
  TStmt q(*store_->context_, store_->db_,
          "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
  q.Bind(1, id_);
  while (q.Step()) {
    out.push_back(TRegValue{q.Bytes(0), static_cast<std::uint32_t>(q.Int(1)), q.Bytes(2)});
  }
  return out;
}

std::optional<TRegValue> TRegKey::QueryValue(std::string_view name) const {
  if (store_ == nullptr) return std::nullopt;
  TStmt q(*store_->context_, store_->db_,
          "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  q.Bind(1, id_).Bind(2, Fold(name));
  if (!q.Step()) return std::nullopt;
  return TRegValue{q.Bytes(0), static_cast<std::uint32_t>(q.Int(1)), q.Bytes(2)};
}

bool TRegKey::SetValue(std::string_view name, std::uint32_t type, std::string_view data) const {
  if (store_ == nullptr || NameChars(name) > kMaxNameChars) return false;
  store_->BeforeWrite();
  TStmt q(*store_->context_, store_->db_,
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
  TStmt q(*store_->context_, store_->db_, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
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
