// Faults while writing files: a disk that fills up, a rename that fails, an
// obstacle in the way, signals that end the process, links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlErrors.h"
#include "qlListFiles.h"
#include "qlProgress.h"
#include "qlSplitList.h"

namespace fs = std::filesystem;

namespace {

class Folder final {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "ql-atomic-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  // Every entry with its content ("<dir>" for a folder, "-> x" for a link).
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) {
      const std::string name = e.path().filename().string();
      if (e.is_symlink()) {
        out[name] = "-> " + fs::read_symlink(e.path()).string();
      } else if (e.is_directory()) {
        out[name] = "<dir>";
      } else {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out[name] = s.str();
      }
    }
    return out;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void FillNumbered(ql::TAddressList& list, int count) {
  for (int i = 0; i < count; ++i) list.Add("someone" + std::to_string(i) + "@example.com");
}

class SeamReset final {
 public:
  ~SeamReset() {
    ql::SetWriteLimitForTesting(-1);
    ql::SetRenameFailureForTesting(-1);
    ql::SetAfterWriteHookForTesting(nullptr);
    ql::SetLinkFailureForTesting(false);
    ql::SetBeforeCommitRenameHookForTesting(nullptr);
  }
};

// ---- a split that fails replaces no part and leaves no temporary file

struct SplitFault {
  const char* name;
  // Prepares the fault in the folder; returns the part it concerns (1-based).
  std::function<void(const Folder&)> arrange;
  const char* text;     // the message's text, then "<folder>/p"
  std::string message;  // and this
  bool needsNonRoot = false;
};

void PrintTo(const SplitFault& f, std::ostream* os) {
  *os << f.name;
}

class SplitFaultTable : public ::testing::TestWithParam<SplitFault> {};

TEST_P(SplitFaultTable, NoPartIsReplacedAndNoTemporaryFileStays) {
  if (GetParam().needsNonRoot && geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  SeamReset reset;
  for (bool earlierSplit : {true, false}) {
    Folder dir;
    if (earlierSplit) {
      for (int i = 1; i <= 4; ++i)
        dir.Put("p" + std::to_string(i) + ".adr", "old " + std::to_string(i) + "\r\n");
    }
    GetParam().arrange(dir);
    const auto before = dir.Contents();
    ql::TAddressList emails;
    FillNumbered(emails, 4000);
    ql::TNullProgress progress;
    try {
      ql::SplitList(emails, 4, 1000, false, "p", dir.path().string(), progress);
      ADD_FAILURE() << "expected a failure";
    } catch (const ql::EEngineError& e) {
      EXPECT_EQ(std::string(e.what()), GetParam().text + dir.Path("p") + GetParam().message)
          << earlierSplit;
    }
    ql::SetWriteLimitForTesting(-1);
    ql::SetRenameFailureForTesting(-1);
    EXPECT_EQ(dir.Contents(), before) << earlierSplit;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SplitFaultTable,
    ::testing::Values(
        // Each part holds 1000 lines of about 25 bytes: the disk fills up in part 3.
        SplitFault{"DiskFullInPart3", [](const Folder&) { ql::SetWriteLimitForTesting(60000); },
                   "Stream write error: ", "3.adr: No space left on device"},
        SplitFault{"FolderInTheWayOfPart3",
                   [](const Folder& d) {
                     fs::remove(d.Path("p3.adr"));
                     fs::create_directory(d.Path("p3.adr"));
                   },
                   "Cannot create file ", "3.adr: Is a directory"},
        SplitFault{"RenameOfPart3Fails", [](const Folder&) { ql::SetRenameFailureForTesting(2); },
                   "Cannot create file ", "3.adr: Input/output error"},
        // On file systems without hard links the old parts are kept by another means.
        SplitFault{"RenameOfPart3FailsWithoutHardLinks",
                   [](const Folder&) {
                     ql::SetLinkFailureForTesting(true);
                     ql::SetRenameFailureForTesting(2);
                   },
                   "Cannot create file ", "3.adr: Input/output error"},
        SplitFault{"ReadOnlyPart2",
                   [](const Folder& d) {
                     d.Put("p2.adr", "read only\r\n");
                     chmod(d.Path("p2.adr").c_str(), 0444);
                   },
                   "Cannot create file ", "2.adr: Permission denied", true}));

// Messages of the full disk name the file; "Stream write error" stays first.
TEST(AtomicFile, AFullDiskNamesTheFileAndTheReason) {
  SeamReset reset;
  Folder dir;
  ql::SetWriteLimitForTesting(100);
  ql::TAddressList emails;
  FillNumbered(emails, 4000);
  ql::TNullProgress progress;
  try {
    ql::SplitList(emails, 4, 1000, false, "p", dir.path().string(), progress);
    FAIL();
  } catch (const ql::EStreamWriteError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Stream write error: " + dir.Path("p1.adr") + ": No space left on device");
  }
  EXPECT_TRUE(dir.Contents().empty());
}

// ---- a single save

struct SaveFault {
  const char* name;
  std::function<void(const Folder&)> arrange;
  bool createError;    // "Cannot create file", else "Stream write error"
  std::string reason;  // after the file's path
};

void PrintTo(const SaveFault& f, std::ostream* os) {
  *os << f.name;
}

class SaveFaultTable : public ::testing::TestWithParam<SaveFault> {};

TEST_P(SaveFaultTable, TheOldFileStaysAndNoTemporaryFileIsLeft) {
  SeamReset reset;
  Folder dir;
  dir.Put("list.adr", "old\r\n");
  GetParam().arrange(dir);
  const auto before = dir.Contents();
  try {
    ql::TAddressList emails;
    FillNumbered(emails, 50000);
    ql::SaveListFile(dir.Path("list.adr"), false, emails);
    FAIL();
  } catch (const ql::EEngineError& e) {
    const std::string text =
        GetParam().createError ? "Cannot create file " : "Stream write error: ";
    EXPECT_EQ(std::string(e.what()), text + dir.Path("list.adr") + GetParam().reason);
  }
  EXPECT_EQ(dir.Contents(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTable,
    ::testing::Values(SaveFault{"DiskFullAtOnce",
                                [](const Folder&) { ql::SetWriteLimitForTesting(0); }, false,
                                ": No space left on device"},
                      SaveFault{"DiskFullAfterAMegabyte",
                                [](const Folder&) { ql::SetWriteLimitForTesting(1 << 20); }, false,
                                ": No space left on device"},
                      SaveFault{"RenameFails",
                                [](const Folder&) { ql::SetRenameFailureForTesting(0); }, true,
                                ": Input/output error"}));

// ---- links

TEST(AtomicFile, LinksAreFollowedAndStayLinks) {
  struct Case {
    const char* name;
    bool targetExists;
    bool relative;
    bool chain;
  };
  for (const Case& c : {Case{"live", true, false, false}, Case{"dangling", false, false, false},
                        Case{"relative dangling", false, true, false},
                        Case{"chain to dangling", false, true, true}}) {
    Folder dir;
    fs::create_directory(dir.Path("sub"));
    const std::string real = dir.Path("sub/real.adr");
    if (c.targetExists) dir.Put("sub/real.adr", "old\r\n");
    fs::create_symlink(c.relative ? fs::path("sub/real.adr") : fs::path(real), dir.Path("link1"));
    const std::string link = c.chain ? dir.Path("link2") : dir.Path("link1");
    if (c.chain) fs::create_symlink("link1", link);
    ql::TAddressList list;
    list.Add("new");
    list.SaveToFile(link);
    EXPECT_TRUE(fs::is_symlink(link)) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir.Path("link1"))) << c.name;
    std::ifstream in(real, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "new\r\n") << c.name;
    EXPECT_EQ(fs::directory_iterator(dir.Path("sub"))->path().filename(), "real.adr") << c.name;
  }
  // A loop of links cannot be written.
  Folder dir;
  fs::create_symlink("b", dir.Path("a"));
  fs::create_symlink("a", dir.Path("b"));
  ql::TAddressList list;
  try {
    list.SaveToFile(dir.Path("a"));
    FAIL();
  } catch (const ql::EFileCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file " + dir.Path("a") + ": Too many levels of symbolic links");
  }
}

// A link in a sticky folder that everyone may write (the shared temporary
// folder) is followed only by its owner or the folder's owner, as the kernel
// does: another user's link there must not make us replace our own files.
TEST(AtomicFile, LinksInSharedFoldersAreFollowedOnlyAsTheKernelWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to a second user";
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"another user's link in a shared folder", 01777, 0, kOther, false},
      {"my own link in a shared folder", 01777, 0, 0, true},
      {"the folder owner's link", 01777, kOther, kOther, true},
      {"another user's link in a folder that is not sticky", 0777, 0, kOther, true},
      {"another user's link in a sticky folder only its owner writes", 01755, 0, kOther, true},
  };
  using TWrite = std::function<void(const std::string&)>;
  const std::pair<const char*, TWrite> writers[] = {
      {"save", [](const std::string& p) { ql::WriteFileAtomically(p, "new\r\n"); }},
      {"group",
       [](const std::string& p) {
         ql::TAtomicFileGroup g;
         g.Add(p, "new\r\n");
         g.Commit();
       }},
      {"check", [](const std::string& p) { ql::CheckCanCreate(p); }},
  };
  for (const Case& c : cases) {
    for (const auto& [how, write] : writers) {
      Folder dir;
      fs::create_directory(dir.Path("private"));
      const std::string victim = dir.Put("private/victim.adr", "mine\r\n");
      fs::create_directory(dir.Path("shared"));
      ASSERT_EQ(::chown(dir.Path("shared").c_str(), c.folderOwner, 0), 0);
      ASSERT_EQ(::chmod(dir.Path("shared").c_str(), c.folderMode), 0);
      const std::string link = dir.Path("shared/report.adr");
      fs::create_symlink(victim, link);
      ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, 0), 0);
      const std::string what = std::string(c.name) + " (" + how + ")";
      if (c.followed) {
        EXPECT_NO_THROW(write(link)) << what;
        continue;
      }
      try {
        write(link);
        ADD_FAILURE() << what;
      } catch (const ql::EFileCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + link + ": Permission denied")
            << what;
      }
      std::ifstream in(victim, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      EXPECT_EQ(s.str(), "mine\r\n") << what;
      EXPECT_EQ(fs::directory_iterator(dir.Path("private"))->path().filename(), "victim.adr")
          << what;
      EXPECT_TRUE(fs::is_symlink(link)) << what;
    }
  }
}

TEST(AtomicFile, AHardLinkedFileIsReplacedUnderThisNameOnly) {
  Folder dir;
  dir.Put("a.adr", "old\r\n");
  fs::create_hard_link(dir.Path("a.adr"), dir.Path("b.adr"));
  ql::WriteFileAtomically(dir.Path("a.adr"), "new\r\n");
  EXPECT_EQ((dir.Contents()),
            (std::map<std::string, std::string>{{"a.adr", "new\r\n"}, {"b.adr", "old\r\n"}}));
}

// ---- the check before a long job

TEST(AtomicFile, CheckCanCreate) {
  Folder dir;
  dir.Put("file", "x");
  fs::create_directory(dir.Path("folder"));
  EXPECT_NO_THROW(ql::CheckCanCreate(dir.Path("new.adr")));
  EXPECT_NO_THROW(ql::CheckCanCreate(dir.Path("file")));
  EXPECT_NO_THROW(ql::CheckCanCreate(dir.Path("a/b/c.adr"), true));
  const std::pair<std::string, std::string> refused[] = {
      {dir.Path("a/b/c.adr"), ": No such file or directory"},
      {dir.Path("folder"), ": Is a directory"},
      {dir.Path("file/x.adr"), ": Not a directory"}};
  for (const auto& [path, reason] : refused) {
    try {
      ql::CheckCanCreate(path);
      ADD_FAILURE() << path;
    } catch (const ql::EFileCreateError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file " + path + reason);
    }
  }
  EXPECT_THROW(ql::CheckCanCreate(dir.Path("file/x/y.adr"), true), ql::EFileCreateError);
  EXPECT_EQ(dir.Contents().size(), 2u);  // the check creates nothing
}

// ---- signals: the temporary files go with the process

int gSignal = 0;
void RaiseSignal() {
  ::raise(gSignal);
}

struct SignalCase {
  int signal;
  bool split;
};

class SignalTable : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTable, ASignalWhileWritingLeavesNoTemporaryFile) {
  Folder dir;
  dir.Put("p1.adr", "old\r\n");
  const auto before = dir.Contents();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second block written ends the process (the first part is then
    // complete in a split, half written in a save).
    static int blocks = 0;
    gSignal = GetParam().signal;
    ql::SetAfterWriteHookForTesting([] {
      if (++blocks == 2) RaiseSignal();
    });
    ql::TAddressList emails;
    FillNumbered(emails, 200000);
    ql::TNullProgress progress;
    if (GetParam().split) {
      ql::SplitList(emails, 4, 50000, false, "p", dir.path().string(), progress);
    } else {
      ql::SaveListFile(dir.Path("p1.adr"), false, emails);
    }
    _exit(0);  // the signal did not end the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  }
  EXPECT_EQ(dir.Contents(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTable,
                         ::testing::Values(SignalCase{SIGINT, false}, SignalCase{SIGTERM, false},
                                           SignalCase{SIGHUP, false}, SignalCase{SIGINT, true},
                                           SignalCase{SIGTERM, true}, SignalCase{SIGHUP, true}));

// ---- signals and kills while the parts of a split are put into place

struct CommitCase {
  int signal;  // sent before the rename of part `at` (0-based)
  int at;
  bool linkFails;  // backups without hard links
};

void PrintTo(const CommitCase& c, std::ostream* os) {
  *os << strsignal(c.signal) << " before rename " << c.at << (c.linkFails ? " without links" : "");
}

class CommitSignalTable : public ::testing::TestWithParam<CommitCase> {};

// Parts 1-3 exist, part 4 is new. A catchable signal lets the commit finish
// (every part new) before it ends the process; after a kill the next writer
// in the folder puts every old part back and removes the killed run's files.
TEST_P(CommitSignalTable, NoMixOfNewAndOldParts) {
  const CommitCase c = GetParam();
  Folder dir;
  for (int i = 1; i <= 3; ++i) dir.Put("p" + std::to_string(i) + ".adr", "old\r\n");
  const auto before = dir.Contents();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static int at = 0;
    at = c.at;
    gSignal = c.signal;
    ql::SetLinkFailureForTesting(c.linkFails);
    ql::SetBeforeCommitRenameHookForTesting([](int nth) {
      if (nth == at) RaiseSignal();
    });
    ql::TAddressList emails;
    FillNumbered(emails, 4);
    ql::TNullProgress progress;
    ql::SplitList(emails, 4, 1, false, "p", dir.path().string(), progress);
    _exit(0);  // the signal did not end the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), c.signal);
  if (c.signal != SIGKILL) {
    std::map<std::string, std::string> allNew;
    for (int i = 1; i <= 4; ++i)
      allNew["p" + std::to_string(i) + ".adr"] =
          "someone" + std::to_string(i - 1) + "@example.com\r\n";
    EXPECT_EQ(dir.Contents(), allNew);
    return;
  }
  // The next save in that folder puts things right first.
  ql::WriteFileAtomically(dir.Path("other.adr"), "x\r\n");
  auto expected = before;
  expected["other.adr"] = "x\r\n";
  EXPECT_EQ(dir.Contents(), expected);
}

std::vector<CommitCase> CommitCases() {
  std::vector<CommitCase> out;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    for (int at = 0; at < 4; ++at) {
      for (bool linkFails : {false, true}) out.push_back(CommitCase{sig, at, linkFails});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Commit, CommitSignalTable, ::testing::ValuesIn(CommitCases()));

// A run killed while writing its parts (before the commit) leaves hidden
// files that the next run in the folder removes.
TEST(AtomicFile, HiddenFilesOfAKilledSplitAreRemovedByTheNextRun) {
  Folder dir;
  dir.Put("p1.adr", "old\r\n");
  const auto before = dir.Contents();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static int blocks = 0;
    ql::SetAfterWriteHookForTesting([] {
      if (++blocks == 2) ::raise(SIGKILL);
    });
    ql::TAddressList emails;
    FillNumbered(emails, 4);
    ql::TNullProgress progress;
    ql::SplitList(emails, 4, 1, false, "p", dir.path().string(), progress);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_GT(dir.Contents().size(), before.size());  // the killed run's files
  ql::TAddressList emails;
  emails.Add("a@b.com");
  ql::TNullProgress progress;
  ql::SplitList(emails, 1, 1, false, "q", dir.path().string(), progress);
  auto expected = before;
  expected["q1.adr"] = "a@b.com\r\n";
  EXPECT_EQ(dir.Contents(), expected);
}

}  // namespace
