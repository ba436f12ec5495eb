// Safe file writing: an output goes to a hidden temporary file beside its
// target ("." + name + "." + a random token) and replaces the target by rename
// only when it was completely written and flushed to disk; the folder is
// flushed after the rename. An uncommitted writer removes its temporary file;
// so do SIGINT, SIGTERM and SIGHUP arriving while temporary files exist
// (when the program has not set its own handler), before the process ends by
// the signal as it would have.
//
// Links: a symbolic link is followed (link chains too) and the file it names
// is written, whether or not that file exists yet; the link stays a link.
// As the kernel does for its own opens, a link inside a sticky folder that
// everyone may write (a shared temporary folder) is followed only when it
// belongs to the user or to the folder's owner; any other is refused with
// "Cannot create file <link>: Permission denied", naming that link. A
// file with several hard links is replaced by a new file under this one name,
// and the other names keep the old content.
//
// Failures: "Cannot create file %s" when the target cannot be created or
// replaced, "Stream write error" when writing, flushing or closing fails; both
// followed by ": " and the system's reason when there is one.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// One output file.
class TAtomicFileWriter final {
 public:
  // Checks the target and creates the temporary file.
  explicit TAtomicFileWriter(const std::string& path);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  // Writes what is buffered, flushes the temporary file to disk and closes it;
  // the target is not touched yet.
  void Finish();
  // Finish, then replace the target and flush the folder.
  void Commit();

  const std::string& Path() const { return path_; }

 private:
  friend class TAtomicFileGroup;
  TAtomicFileWriter(const std::string& path, const std::string& token);
  void Flush();
  void StartWriteBack();
  void Rename();

  std::string path_;    // as given (named in messages)
  std::string target_;  // the file actually replaced (links followed)
  std::string temp_;
  std::string token_;
  int fd_ = -1;
  int guardSlot_ = -1;
  std::string buffer_;
  unsigned long long written_ = 0;
  unsigned long long writeBackFrom_ = 0;  // written_ when StartWriteBack last started some
  bool ownToken_ = false;
  bool committed_ = false;
};

// Several output files replaced together: each is written in full to its
// temporary file first; Commit renames them into place only when every one was
// written. On a failure before Commit no target is touched and every
// temporary file is removed.
//
// All or none, also against signals and kills: a journal in the first file's
// folder (".quillon-commit." + token, locked while the run lives) names the
// temporary files and, before Commit touches anything, every target with its
// backup. The backup of an old file is a hard link, or where the file system
// has none, the old file itself renamed; an old file is never removed without
// its backup. SIGINT, SIGTERM, SIGHUP and SIGQUIT wait while the files are put
// into place (or the old ones back), then end the process as they would have.
// After a SIGKILL, the next writer in that folder (a group or a single file)
// finds the journal, puts the old files back and removes what the killed run
// left (RecoverInterruptedCommits).
class TAtomicFileGroup final {
 public:
  TAtomicFileGroup();
  ~TAtomicFileGroup();
  TAtomicFileGroup(const TAtomicFileGroup&) = delete;
  TAtomicFileGroup& operator=(const TAtomicFileGroup&) = delete;

  // Writes the whole content of one output.
  void Add(const std::string& path, std::string_view bytes);
  void Commit();

 private:
  void OpenJournal(const std::string& folder, const std::string& firstPath);
  void JournalRecord(char kind, std::initializer_list<std::string> fields);

  std::string token_;
  std::string journal_;  // empty once the commit is complete
  int journalFd_ = -1;
  bool keepJournal_ = false;  // a backup could not be put back
  std::vector<int> guardSlots_;
  std::vector<std::string> guardedFolders_;
  std::vector<std::unique_ptr<TAtomicFileWriter>> files_;
};

// Removes the temporary files of every writer in progress in this process,
// as a fatal signal does; for a signal handler that ends the process (only
// system calls, safe there).
void RemoveTemporaryFilesNow() noexcept;

// What RecoverInterruptedCommits did: the files put back as they were before
// a killed run, and those it left because another program wrote them since.
struct TRecoveryReport {
  std::vector<std::string> restored;
  std::vector<std::string> unresolved;
};

// Finishes the commits of killed runs in folder (their journals, whose runs
// no longer hold them): old files back, their temporary files and backups
// removed. A journal whose run is alive is left alone.
TRecoveryReport RecoverInterruptedCommits(const std::string& folder);

// Throws "Cannot create file %s: <reason>" unless path could be written now
// (its folder, or the nearest existing ancestor folder when createFolders is
// set, is writable and the target, if any, is a writable regular file).
void CheckCanCreate(const std::string& path, bool createFolders = false);

// Test seams. SetWriteLimitForTesting: when set, the writes that follow (of
// any file) can write this many bytes in all, then fail with ENOSPC (a disk
// that fills up); negative switches it off. SetAfterWriteHookForTesting:
// runs after every block written to a temporary file. SetRenameFailureForTesting:
// the rename of the n-th (0-based) file to be put into place fails.
void SetWriteLimitForTesting(long long maxBytes);
void SetAfterWriteHookForTesting(void (*hook)());
void SetRenameFailureForTesting(int nth);
// SetLinkFailureForTesting: hard links fail (EPERM), as on file systems
// without them. SetBeforeCommitRenameHookForTesting: runs before the n-th
// (0-based) file of a group is renamed into place.
void SetLinkFailureForTesting(bool fail);
void SetBeforeCommitRenameHookForTesting(void (*hook)(int nth));

}  // namespace ql
