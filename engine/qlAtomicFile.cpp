// Safe file writing (see qlAtomicFile.h): temporary files, their removal on
// fatal signals, flushing to disk and the rename into place.
#include "qlAtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "qlErrors.h"

namespace ql {
namespace {

std::atomic<long long> gWriteLimit{-1};
std::atomic<unsigned long long> gWrittenSinceLimit{0};
std::atomic<void (*)()> gAfterWrite{nullptr};
std::atomic<int> gRenameFailure{-1};
std::atomic<int> gRenames{0};
std::atomic<bool> gLinkFails{false};
std::atomic<void (*)(int)> gBeforeCommitRename{nullptr};

constexpr size_t kWriteChunk = size_t{1} << 20;
constexpr int kMaxLinkHops = 40;
constexpr const char kJournalPrefix[] = ".quillon-commit.";

// ---- removal of temporary files on fatal signals
//
// A slot names a folder and a token: every file in that folder whose name
// starts with '.' and contains "." + token is a temporary file of a live
// writer. The handler uses system calls only.

constexpr int kGuardSlots = 64;
constexpr size_t kTokenLength = 10;

struct TGuardSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 live
  char folder[PATH_MAX];
  char token[kTokenLength + 2];  // "." + token
};

TGuardSlot gSlots[kGuardSlots];
const int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<bool> gHandlerInstalled{false};

bool Contains(const char* name, const char* part) {
  const size_t n = std::strlen(part);
  for (const char* p = name; *p != '\0'; ++p) {
    if (std::strncmp(p, part, n) == 0) return true;
  }
  return false;
}

void RemoveGuardedFiles(const TGuardSlot& slot) {
  const int dir = ::open(slot.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char buf[8192];
  while (true) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      unsigned short reclen = 0;
      std::memcpy(&reclen, buf + at + 16, sizeof reclen);
      const char* name = buf + at + 19;
      if (name[0] == '.' && Contains(name, slot.token)) ::unlinkat(dir, name, 0);
      at += reclen;
    }
  }
  ::close(dir);
}

// A group being put into place: a fatal signal waits for it to finish (or
// to put the old files back), then ends the process.
std::atomic<int> gCommitting{0};
std::atomic<int> gDeferredSignal{0};

void OnFatalSignal(int sig) {
  if (gCommitting.load() > 0) {
    gDeferredSignal.store(sig);
    return;
  }
  RemoveTemporaryFilesNow();
  // End as the signal would have ended the process.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

void RemoveTemporaryFilesNow() noexcept {
  const int saved = errno;
  for (const TGuardSlot& slot : gSlots) {
    if (slot.state.load() == 2) RemoveGuardedFiles(slot);
  }
  errno = saved;
}

namespace {

void InstallHandler() {
  if (gHandlerInstalled.exchange(true)) return;
  for (int sig : kGuardedSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the program handles or ignores is left alone.
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = OnFatalSignal;
    sigemptyset(&act.sa_mask);
    for (int other : kGuardedSignals) sigaddset(&act.sa_mask, other);
    ::sigaction(sig, &act, nullptr);
  }
}

// Held around a group's commit: the guarded signals are blocked in this
// thread and deferred by the handler in any other, then delivered.
class TCommitGuard final {
 public:
  TCommitGuard() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kGuardedSignals) sigaddset(&block, sig);
    sigaddset(&block, SIGQUIT);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_);
    ++gCommitting;
  }
  ~TCommitGuard() {
    --gCommitting;
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    const int deferred = gDeferredSignal.exchange(0);
    if (deferred != 0 && gCommitting.load() == 0) OnFatalSignal(deferred);
  }
  TCommitGuard(const TCommitGuard&) = delete;
  TCommitGuard& operator=(const TCommitGuard&) = delete;

 private:
  sigset_t old_;
};

// Guards the temporary files of token in folder; -1 when every slot is taken
// (the files are then only removed by their writers).
int Guard(const std::string& folder, const std::string& token) {
  if (folder.size() >= PATH_MAX) return -1;
  InstallHandler();
  for (int i = 0; i < kGuardSlots; ++i) {
    int expected = 0;
    if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gSlots[i].folder, folder.c_str(), folder.size() + 1);
    gSlots[i].token[0] = '.';
    std::memcpy(gSlots[i].token + 1, token.c_str(), token.size() + 1);
    gSlots[i].state.store(2);
    return i;
  }
  return -1;
}

void Unguard(int slot) {
  if (slot >= 0) gSlots[slot].state.store(0);
}

// ---- paths

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomToken() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}() ^
                                   (static_cast<unsigned long long>(::getpid()) << 32)};
  std::string token;
  for (size_t i = 0; i < kTokenLength; ++i) token += kChars[rng() % (sizeof kChars - 1)];
  return token;
}

// The rule the kernel applies to links in shared folders: a link inside a
// sticky folder that everyone may write is followed only by the link's owner
// or by the folder's owner; anyone else could have planted it there.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
  struct stat folder {};
  if (::stat(DirectoryOf(link).c_str(), &folder) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (!shared) return true;
  const uid_t me = ::geteuid();
  return linkStat.st_uid == me || linkStat.st_uid == folder.st_uid;
}

// The file a path names, symbolic links followed whether or not their last
// target exists; errno-style failure through err, with the link that was
// refused in refused (when given).
std::string FollowLinks(const std::string& path, int& err, std::string* refused = nullptr) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (!MayFollow(current, st)) {
      err = EACCES;
      if (refused != nullptr) *refused = current;
      return current;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) {
      err = errno;
      return current;
    }
    target.resize(static_cast<size_t>(n));
    if (target.empty() || target[0] != '/') target = DirectoryOf(current) + "/" + target;
    current = target;
  }
  err = ELOOP;
  return current;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd + "/" + path;
}

// A hard link as the backup of an old file; false with errno set (as on file
// systems without hard links, or through the test seam).
bool LinkForBackup(const std::string& target, const std::string& backup) {
  if (gLinkFails.load()) {
    errno = EPERM;
    return false;
  }
  return ::link(target.c_str(), backup.c_str()) == 0;
}

// Writes all of bytes, honouring the test limit; false (errno set) on failure.
bool WriteAll(int fd, const char* data, size_t n, unsigned long long& written) {
  const long long limit = gWriteLimit.load();
  while (n > 0) {
    size_t chunk = n;
    if (limit >= 0) {
      const unsigned long long used = gWrittenSinceLimit.load();
      const unsigned long long room =
          used >= static_cast<unsigned long long>(limit) ? 0 : limit - used;
      if (room < chunk) chunk = static_cast<size_t>(room);
      if (chunk == 0) {
        errno = ENOSPC;
        return false;
      }
    }
    const ssize_t r = ::write(fd, data, chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = ENOSPC;
      return false;
    }
    data += r;
    n -= static_cast<size_t>(r);
    written += static_cast<unsigned long long>(r);
    gWrittenSinceLimit += static_cast<unsigned long long>(r);
  }
  if (auto hook = gAfterWrite.load()) hook();
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // some file systems cannot sync a folder; the rename stands
  ::close(fd);
}

// Nearest existing ancestor folder of a folder that does not exist.
std::string ExistingAncestor(std::string folder) {
  struct stat st {};
  while (::stat(folder.c_str(), &st) != 0 && errno == ENOENT) {
    const std::string parent = DirectoryOf(folder);
    if (parent == folder) break;
    folder = parent;
  }
  return folder;
}

bool SameFile(const struct stat& st, const std::string& id) {
  return std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) == id;
}

// One journal record: a kind letter, then fields " <length>:<bytes>".
struct TJournalRecord {
  char kind = 0;
  std::vector<std::string> fields;
};

std::vector<TJournalRecord> ParseJournal(const std::string& text) {
  std::vector<TJournalRecord> out;
  size_t at = 0;
  while (at < text.size()) {
    TJournalRecord r;
    r.kind = text[at++];
    while (at < text.size() && text[at] == ' ') {
      const size_t colon = text.find(':', at + 1);
      if (colon == std::string::npos) return out;
      const unsigned long long len = std::strtoull(text.c_str() + at + 1, nullptr, 10);
      if (len > text.size() - colon - 1) return out;  // cut short by a kill
      r.fields.push_back(text.substr(colon + 1, len));
      at = colon + 1 + len;
    }
    if (at >= text.size() || text[at] != '\n') return out;  // cut short
    ++at;
    out.push_back(std::move(r));
  }
  return out;
}

// Undoes what one journal's run left: the old files back in place, new files
// without an old one removed, temporary files and backups removed.
void Recover(const std::string& journal, int fd, TRecoveryReport& report) {
  std::string text;
  char buf[8192];
  ssize_t got = 0;
  while ((got = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
  bool unresolved = false;
  const std::vector<TJournalRecord> records = ParseJournal(text);
  for (const TJournalRecord& r : records) {
    if (r.kind != 'c' || r.fields.size() != 3) continue;
    const std::string& target = r.fields[0];
    const std::string& backup = r.fields[1];
    const std::string& tempId = r.fields[2];
    struct stat now {};
    const bool present = ::lstat(target.c_str(), &now) == 0;
    if (backup.empty()) {
      // There was no old file: a new one of this run goes.
      if (present && SameFile(now, tempId) && ::unlink(target.c_str()) == 0)
        report.restored.push_back(target);
      continue;
    }
    struct stat old {};
    if (::lstat(backup.c_str(), &old) != 0) continue;  // the old file was never touched
    if (present && now.st_dev == old.st_dev && now.st_ino == old.st_ino) {
      ::unlink(backup.c_str());  // the old file is in place
    } else if ((!present || SameFile(now, tempId)) &&
               ::rename(backup.c_str(), target.c_str()) == 0) {
      report.restored.push_back(target);
    } else {
      // Another program wrote the file since: its file and the backup stay.
      report.unresolved.push_back(target + " (its old content is in " + backup + ")");
      unresolved = true;
    }
  }
  for (const TJournalRecord& r : records) {
    if (r.kind == 't' && r.fields.size() == 1) ::unlink(r.fields[0].c_str());
  }
  if (!unresolved) ::unlink(journal.c_str());
}

}  // namespace

TRecoveryReport RecoverInterruptedCommits(const std::string& folder) {
  TRecoveryReport report;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return report;
  std::vector<std::string> journals;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, kJournalPrefix, std::strlen(kJournalPrefix)) == 0)
      journals.push_back(folder + "/" + e->d_name);
  }
  ::closedir(dir);
  for (const std::string& journal : journals) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // A journal whose run is still at work is locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) Recover(journal, fd, report);
    ::close(fd);
  }
  return report;
}

void SetLinkFailureForTesting(bool fail) {
  gLinkFails = fail;
}

void SetBeforeCommitRenameHookForTesting(void (*hook)(int nth)) {
  gBeforeCommitRename = hook;
}

void SetWriteLimitForTesting(long long maxBytes) {
  gWrittenSinceLimit = 0;
  gWriteLimit = maxBytes;
}

void SetAfterWriteHookForTesting(void (*hook)()) {
  gAfterWrite = hook;
}

void SetRenameFailureForTesting(int nth) {
  gRenames = 0;
  gRenameFailure = nth;
}

// ---- TAtomicFileWriter

TAtomicFileWriter::TAtomicFileWriter(const std::string& path)
    : TAtomicFileWriter(path, std::string()) {}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path, const std::string& token)
    : path_(path), token_(token) {
  int err = 0;
  std::string refused = path;
  target_ = FollowLinks(path, err, &refused);
  if (err != 0) throw EFileCreateError(refused, err);
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EFileCreateError(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw EFileCreateError(path, EINVAL);
    // The target must be writable by us, as a plain truncating open would require.
    if (::access(target_.c_str(), W_OK) != 0) throw EFileCreateError(path, errno);
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string folder = DirectoryOf(target_);
  if (token_.empty()) {
    RecoverInterruptedCommits(folder);
    token_ = RandomToken();
    ownToken_ = true;
    guardSlot_ = Guard(folder, token_);
  }
  // The name is guarded before the file exists, so a signal cannot leave it.
  for (int attempt = 0;; ++attempt) {
    temp_ = folder + "/." + BaseNameOf(target_) + "." + token_;
    if (attempt > 0) temp_ += std::to_string(attempt);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) break;
    const int e = errno;
    if (e != EEXIST || attempt >= 100) {
      temp_.clear();
      Unguard(guardSlot_);
      guardSlot_ = -1;
      throw EFileCreateError(path, e);
    }
  }
  if (::fchmod(fd_, mode) != 0) {
    // Not fatal: the file keeps the private mode it was created with.
  }
  buffer_.reserve(kWriteChunk);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  if (ownToken_) Unguard(guardSlot_);
}

void TAtomicFileWriter::Flush() {
  if (buffer_.empty()) return;
  if (!WriteAll(fd_, buffer_.data(), buffer_.size(), written_))
    throw EStreamWriteError(errno, path_);
  buffer_.clear();
  StartWriteBack();
}

// Has the system start putting what was written since the last time on disk,
// every few megabytes, so that the fsync at the end has little left to wait
// for. Only a hint: a failure here shows at the fsync.
void TAtomicFileWriter::StartWriteBack() {
  constexpr unsigned long long kStep = 8ULL << 20;
  if (written_ - writeBackFrom_ < kStep) return;
  ::sync_file_range(fd_, static_cast<off_t>(writeBackFrom_),
                    static_cast<off_t>(written_ - writeBackFrom_), SYNC_FILE_RANGE_WRITE);
  writeBackFrom_ = written_;
}

void TAtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) throw EStreamWriteError(EBADF, path_);
  if (buffer_.size() + bytes.size() > kWriteChunk) {
    Flush();
    if (bytes.size() >= kWriteChunk) {
      if (!WriteAll(fd_, bytes.data(), bytes.size(), written_))
        throw EStreamWriteError(errno, path_);
      StartWriteBack();
      return;
    }
  }
  buffer_.append(bytes);
}

void TAtomicFileWriter::Finish() {
  if (fd_ < 0) return;
  Flush();
  std::string().swap(buffer_);
  // On disk before it can replace anything: a power cut must not leave an
  // empty file where the old one was.
  if (::fsync(fd_) != 0) throw EStreamWriteError(errno, path_);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw EStreamWriteError(errno, path_);
}

void TAtomicFileWriter::Rename() {
  const int nth = gRenames++;
  if (gRenameFailure.load() == nth) throw EFileCreateError(path_, EIO);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) throw EFileCreateError(path_, errno);
  committed_ = true;
}

void TAtomicFileWriter::Commit() {
  Finish();
  Rename();
  SyncFolder(DirectoryOf(target_));
}

// ---- TAtomicFileGroup

TAtomicFileGroup::TAtomicFileGroup() : token_(RandomToken()) {}

TAtomicFileGroup::~TAtomicFileGroup() {
  files_.clear();  // removes the temporary files not put into place
  if (!journal_.empty() && !keepJournal_) ::unlink(journal_.c_str());
  if (journalFd_ >= 0) ::close(journalFd_);
  for (int slot : guardSlots_) Unguard(slot);
}

void TAtomicFileGroup::Add(const std::string& path, std::string_view bytes) {
  // Guard the target's folder before the temporary file is created there.
  int err = 0;
  const std::string folder = DirectoryOf(FollowLinks(path, err));
  bool guarded = false;
  for (const std::string& f : guardedFolders_) guarded = guarded || f == folder;
  if (!guarded) {
    RecoverInterruptedCommits(folder);
    guardedFolders_.push_back(folder);
    guardSlots_.push_back(Guard(folder, token_));
  }
  auto writer = std::unique_ptr<TAtomicFileWriter>(new TAtomicFileWriter(path, token_));
  // Named in the journal before anything is written, so that the next run
  // finds it if this one is killed.
  if (journalFd_ < 0) OpenJournal(folder, path);
  JournalRecord('t', {Absolute(writer->temp_)});
  writer->Write(bytes);
  writer->Finish();
  files_.push_back(std::move(writer));
}

void TAtomicFileGroup::OpenJournal(const std::string& folder, const std::string& firstPath) {
  // "." + token in the name: the signal handler removes it with the
  // temporary files.
  const std::string path = folder + "/" + kJournalPrefix + token_;
  journalFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (journalFd_ < 0) throw EFileCreateError(firstPath, errno);
  journal_ = path;
  // Held while this run lives: the next run knows by the lock whether the
  // journal's writer is still at work.
  ::flock(journalFd_, LOCK_EX);
}

void TAtomicFileGroup::JournalRecord(char kind, std::initializer_list<std::string> fields) {
  std::string line(1, kind);
  for (const std::string& f : fields) line += " " + std::to_string(f.size()) + ":" + f;
  line += "\n";
  unsigned long long ignored = 0;
  if (!WriteAll(journalFd_, line.data(), line.size(), ignored))
    throw EStreamWriteError(errno, journal_);
}

void TAtomicFileGroup::Commit() {
  // Catchable signals wait until every part is new or every part is old
  // again; the handler then removes what is left and ends the process.
  const TCommitGuard holdSignals;
  const size_t n = files_.size();
  // A second name of every target that exists, so that a rename failing half
  // way can put the earlier targets back: a hard link, or where the file
  // system has none, the old file itself renamed (it is put back or replaced
  // by the new part at once). The journal names them before any is made.
  std::vector<std::string> backups(n);
  std::vector<bool> existed(n, false);
  for (size_t i = 0; i < n; ++i) {
    const TAtomicFileWriter& w = *files_[i];
    struct stat st {};
    existed[i] = ::lstat(w.target_.c_str(), &st) == 0;
    struct stat temp {};
    ::stat(w.temp_.c_str(), &temp);
    if (existed[i]) backups[i] = w.temp_ + ".old";
    JournalRecord('c', {Absolute(w.target_), existed[i] ? Absolute(backups[i]) : std::string(),
                        std::to_string(temp.st_dev) + "." + std::to_string(temp.st_ino)});
  }
  if (::fsync(journalFd_) != 0) throw EStreamWriteError(errno, journal_);
  SyncFolder(DirectoryOf(journal_));

  std::vector<bool> backedUp(n, false);    // the backup file exists
  std::vector<bool> movedAside(n, false);  // ... and is the old file itself
  // Puts the old files of the first upTo parts back (removes the new ones
  // that had no old file); a backup that cannot be put back is kept, and so
  // is the journal that names it.
  auto putBack = [&](size_t upTo) {
    for (size_t j = 0; j < upTo; ++j) {
      const std::string& target = files_[j]->target_;
      if (!existed[j]) {
        ::unlink(target.c_str());
      } else if (::rename(backups[j].c_str(), target.c_str()) == 0) {
        backedUp[j] = false;
      } else {
        keepJournal_ = true;
      }
    }
  };
  auto dropBackups = [&] {
    for (size_t j = 0; j < n; ++j) {
      if (backedUp[j] && !movedAside[j]) ::unlink(backups[j].c_str());
    }
  };
  for (size_t i = 0; i < n; ++i) {
    if (!existed[i]) continue;
    const TAtomicFileWriter& w = *files_[i];
    if (LinkForBackup(w.target_, backups[i])) {
      backedUp[i] = true;
      continue;
    }
    int err = errno;
    if (err != EEXIST) {
      if (::rename(w.target_.c_str(), backups[i].c_str()) == 0) {
        backedUp[i] = movedAside[i] = true;
        continue;
      }
      err = errno;
    }
    // No backup, no change: what was moved aside goes back.
    for (size_t j = 0; j < i; ++j) {
      if (movedAside[j] && ::rename(backups[j].c_str(), files_[j]->target_.c_str()) == 0)
        backedUp[j] = movedAside[j] = false;
    }
    for (size_t j = 0; j < i; ++j) keepJournal_ = keepJournal_ || movedAside[j];
    dropBackups();
    throw EFileCreateError(w.path_, err);
  }
  for (size_t i = 0; i < n; ++i) {
    if (auto hook = gBeforeCommitRename.load()) hook(static_cast<int>(i));
    try {
      files_[i]->Rename();
      movedAside[i] = false;  // the new part took its place; the backup stays
    } catch (...) {
      // The old files still moved aside (this one and those after it) go back.
      for (size_t j = i; j < n; ++j) {
        if (!movedAside[j]) continue;
        if (::rename(backups[j].c_str(), files_[j]->target_.c_str()) == 0)
          backedUp[j] = movedAside[j] = false;
        else
          keepJournal_ = true;
      }
      putBack(i);
      dropBackups();
      throw;
    }
  }
  for (const std::string& folder : guardedFolders_) SyncFolder(folder);
  // Every part is in place: the journal goes first, then the backups.
  ::unlink(journal_.c_str());
  journal_.clear();
  SyncFolder(guardedFolders_.front());
  dropBackups();
}

// ---- checks

void CheckCanCreate(const std::string& path, bool createFolders) {
  int err = 0;
  std::string refused = path;
  const std::string target = FollowLinks(path, err, &refused);
  if (err != 0) throw EFileCreateError(refused, err);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EFileCreateError(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw EFileCreateError(path, EINVAL);
    if (::access(target.c_str(), W_OK) != 0) throw EFileCreateError(path, errno);
  }
  std::string folder = DirectoryOf(target);
  if (createFolders) folder = ExistingAncestor(folder);
  if (::stat(folder.c_str(), &st) != 0) throw EFileCreateError(path, errno);
  if (!S_ISDIR(st.st_mode)) throw EFileCreateError(path, ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) throw EFileCreateError(path, errno);
}

}  // namespace ql
