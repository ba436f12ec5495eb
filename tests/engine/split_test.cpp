// Splitting a list into numbered files: the coupling of the two counts, the
// file paths, the written files, progress and failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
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

// Makes a unique folder with mkdtemp and removes it at the end. Owner permissions are restored
// first, so the read-only folder made by a test can still be emptied.
class SplitTempDir final {
 public:
  SplitTempDir() {
    std::string pattern = (fs::temp_directory_path() / "ql-split-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~SplitTempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Records every call so tests can check the order of progress events.
class SplitRecordingProgress final : public ql::TProgress {
 public:
  // Each call stores its value and appends a log entry, so a test can compare the exact sequence.
  // −1 in total or done means the call never happened.
  void SetTotalParts(int parts) override {
    total = parts;
    log.push_back("total " + std::to_string(parts));
  }
  void SetPartsComplete(int parts) override {
    done = parts;
    log.push_back("done " + std::to_string(parts));
  }
  // Reports the last value given to SetPartsComplete.
  int PartsComplete() const override { return done; }
  void SetVisible(bool v) override {
    visible = v;
    log.push_back(v ? "show" : "hide");
  }
  void RepaintNow() override { log.push_back("repaint"); }

  int total = -1;
  int done = -1;
  bool visible = false;
  std::vector<std::string> log;
};

void FillList(ql::TAddressList& list, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("user" + std::to_string(i) + "@example.com");
  list.AddLines(lines);
}

// Lines of every file prefix1.adr .. prefixN.adr in folder, file by file.
std::vector<std::vector<std::string>> ReadParts(const fs::path& folder, const std::string& prefix,
                                                int files) {
  std::vector<std::vector<std::string>> parts;
  // Files are numbered from 1, and a missing file makes ReadPlainLines throw, failing the test.
  for (int i = 1; i <= files; ++i)
    parts.push_back(ql::ReadPlainLines(ql::SplitFilePath(folder.string(), prefix, i)));
  return parts;
}

// userSets chooses which count the user fixes. files, perFile and remainder are the coupled
// results, and sizes is the expected line count of each written file.
struct CouplingCase {
  int total;
  char userSets;  // 'P', 'F' or '-' (nothing)
  int value;
  int files;
  int perFile;
  bool remainder;
  std::vector<int> sizes;
};

class SplitCouplingTable : public ::testing::TestWithParam<CouplingCase> {};

TEST_P(SplitCouplingTable, CouplesCountsAndWritesThoseFiles) {
  const CouplingCase& c = GetParam();
  ql::TSplitCoupling coupling;
  // The email count is set first, and then at most one of the two counts.
  coupling.SetEmailCount(c.total);
  if (c.userSets == 'P') coupling.SetEmailsPerFile(c.value);
  if (c.userSets == 'F') coupling.SetNumberOfFiles(c.value);
  EXPECT_EQ(coupling.NumberOfFiles(), c.files);
  EXPECT_EQ(coupling.EmailsPerFile(), c.perFile);
  EXPECT_EQ(coupling.HasRemainder(), c.remainder);

  SplitTempDir dir;
  ql::TAddressList emails;
  FillList(emails, c.total);
  SplitRecordingProgress progress;
  // Splits using the coupling's own results, so the table also checks that these values write
  // exactly the expected files.
  ql::SplitList(emails, coupling.NumberOfFiles(), coupling.EmailsPerFile(), coupling.HasRemainder(),
                "part", dir.path().string(), progress);

  auto parts = ReadParts(dir.path(), "part", c.files);
  std::vector<int> sizes;
  std::vector<std::string> joined;
  for (const auto& part : parts) {
    sizes.push_back(static_cast<int>(part.size()));
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(sizes, c.sizes);
  // Every line once, in the list's order.
  ASSERT_EQ(static_cast<int>(joined.size()), c.total);
  for (int i = 0; i < c.total; ++i) EXPECT_EQ(joined[i], emails.GetString(i));
  // No file is written beyond the last numbered one.
  EXPECT_FALSE(fs::exists(ql::SplitFilePath(dir.path().string(), "part", c.files + 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCouplingTable,
    ::testing::Values(
        CouplingCase{1, '-', 0, 1, 1, false, {1}}, CouplingCase{7, '-', 0, 1, 7, false, {7}},
        CouplingCase{10, 'P', 3, 4, 3, true, {3, 3, 3, 1}},
        CouplingCase{10, 'P', 5, 2, 5, false, {5, 5}},
        CouplingCase{10, 'F', 3, 3, 3, true, {3, 3, 4}},
        CouplingCase{10, 'F', 4, 4, 2, true, {2, 2, 2, 4}},
        CouplingCase{10, 'F', 10, 10, 1, false, std::vector<int>(10, 1)},
        CouplingCase{250, 'P', 100, 3, 100, true, {100, 100, 50}},
        // Values outside 1..T are clamped, never divided by.
        CouplingCase{10, 'P', 0, 10, 1, false, std::vector<int>(10, 1)},
        CouplingCase{10, 'P', 11, 1, 10, false, {10}}, CouplingCase{10, 'F', 0, 1, 10, false, {10}},
        CouplingCase{10, 'F', -5, 1, 10, false, {10}},
        CouplingCase{10, 'F', 99, 10, 1, false, std::vector<int>(10, 1)},
        // An empty list gives one empty file.
        CouplingCase{0, '-', 0, 1, 1, true, {0}}, CouplingCase{0, 'F', 5, 1, 1, true, {0}}));

// The coupling object is reused across values, so each set starts from the previous state. Every
// result must keep both counts within 1..T. With a remainder, (f − 1) × p < T, so the last file is
// not empty; without one, f × p = T.
TEST(SplitCoupling, InvariantHoldsForEveryValue) {
  for (int total = 1; total <= 40; ++total) {
    ql::TSplitCoupling coupling;
    coupling.SetEmailCount(total);
    for (int value = -1; value <= total + 1; ++value) {
      for (char which : {'P', 'F'}) {
        if (which == 'P')
          coupling.SetEmailsPerFile(value);
        else
          coupling.SetNumberOfFiles(value);
        const int f = coupling.NumberOfFiles();
        const int p = coupling.EmailsPerFile();
        SCOPED_TRACE(testing::Message() << "T=" << total << " " << which << "=" << value);
        ASSERT_GE(f, 1);
        ASSERT_LE(f, total);
        ASSERT_GE(p, 1);
        ASSERT_LE(p, total);
        if (coupling.HasRemainder())
          EXPECT_LT((f - 1) * p, total);
        else
          EXPECT_EQ(f * p, total);
      }
    }
  }
}

TEST(SplitCoupling, StepsFollowTheCount) {
  struct Row {
    int total, perFileStep, filesStep;
  };
  // The per-file step is 1 for 99 and 5 emails and 10 for 100 and 150 emails. The files step is 10
  // in all four rows.
  for (Row row : {Row{99, 1, 10}, Row{100, 10, 10}, Row{150, 10, 10}, Row{5, 1, 10}}) {
    ql::TSplitCoupling coupling;
    coupling.SetEmailCount(row.total);
    EXPECT_EQ(coupling.EmailsPerFileStep(), row.perFileStep) << row.total;
    EXPECT_EQ(coupling.NumberOfFilesStep(), row.filesStep) << row.total;
  }
}

TEST(SplitFilePath, AddsOneDelimiterAndNoLeadingZeros) {
  // Exactly one separator joins folder and name, whether or not the folder ends with one. An empty
  // folder gives the bare name, and numbers are not zero-padded.
  EXPECT_EQ(ql::SplitFilePath("/data/out", "part", 1), "/data/out/part1.adr");
  EXPECT_EQ(ql::SplitFilePath("/data/out/", "part", 1), "/data/out/part1.adr");
  EXPECT_EQ(ql::SplitFilePath("/data/out", "part", 10), "/data/out/part10.adr");
  EXPECT_EQ(ql::SplitFilePath("/", "p", 3), "/p3.adr");
  EXPECT_EQ(ql::SplitFilePath("", "p", 3), "p3.adr");
}

TEST(SplitList, WritesNumberedFilesWithOrWithoutTrailingDelimiter) {
  for (const char* tail : {"", "/"}) {
    SplitTempDir dir;
    ql::TAddressList emails;
    FillList(emails, 10);
    SplitRecordingProgress progress;
    ql::SplitList(emails, 10, 1, false, "part", dir.path().string() + tail, progress);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    // Names are sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i) expected.push_back("part" + std::to_string(i) + ".adr");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << "folder tail '" << tail << "'";
  }
}

TEST(SplitList, WritesPlainFormatBytesAndCreatesMissingParents) {
  SplitTempDir dir;
  // The folders a/b/c do not exist yet; the split must create them.
  const fs::path folder = dir.path() / "a" / "b" / "c";
  ql::TAddressList emails;
  emails.AddLines({"x@y.z", "B@c.d", "e@f.g"});
  SplitRecordingProgress progress;
  ql::SplitList(emails, 2, 2, true, "out", folder.string(), progress);
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::file_size(folder / "out1.adr"), std::string("x@y.z\r\nB@c.d\r\n").size());
  EXPECT_EQ(ql::ReadPlainLines((folder / "out2.adr").string()), std::vector<std::string>{"e@f.g"});
  // The log shows the order: total set, zero parts done, shown, one entry per finished part,
  // hidden. The list keeps its three lines.
  EXPECT_EQ(progress.log,
            (std::vector<std::string>{"total 2", "done 0", "show", "done 1", "done 2", "hide"}));
  EXPECT_EQ(emails.Count(), 3);
}

TEST(SplitList, FailedSplitIntoANewFolderTakesTheFoldersItMadeAway) {
  SplitTempDir dir;
  const fs::path folder = dir.path() / "new" / "deeper";
  ql::TAddressList emails;
  FillList(emails, 4);
  SplitRecordingProgress progress;
  // An 8-byte cap fails the first part. The folders "new" and "deeper" that the split created must
  // be gone afterwards.
  ql::SetWriteLimitForTesting(8);  // the disk fills up during the first part
  EXPECT_THROW(ql::SplitList(emails, 2, 2, false, "p", folder.string(), progress),
               ql::EEngineError);
  ql::SetWriteLimitForTesting(-1);
  EXPECT_FALSE(fs::exists(dir.path() / "new"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SplitList, OverwritesAnExistingFile) {
  SplitTempDir dir;
  // The old file is longer than the new part, so none of its tail may remain after the split.
  ql::WriteFileAtomically((dir.path() / "p1.adr").string(), "old contents that are longer\r\n");
  ql::TAddressList emails;
  emails.AddLines({"a@b.c"});
  SplitRecordingProgress progress;
  ql::SplitList(emails, 1, 1, false, "p", dir.path().string(), progress);
  EXPECT_EQ(ql::ReadPlainLines((dir.path() / "p1.adr").string()),
            std::vector<std::string>{"a@b.c"});
}

TEST(SplitList, FileThatCannotBeCreatedStopsTheSplitWritingNoFile) {
  SplitTempDir dir;
  // A directory in the way of the second file.
  fs::create_directory(dir.path() / "part2.adr");
  ql::TAddressList emails;
  FillList(emails, 6);
  SplitRecordingProgress progress;
  const std::string second = ql::SplitFilePath(dir.path().string(), "part", 2);
  try {
    ql::SplitList(emails, 3, 2, false, "part", dir.path().string(), progress);
    FAIL() << "expected a failure";
  } catch (const ql::EEngineError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + second + ": Is a directory");
  }
  // Progress had counted one part, yet part1.adr does not exist afterwards.
  EXPECT_FALSE(fs::exists(ql::SplitFilePath(dir.path().string(), "part", 1)));
  EXPECT_TRUE(fs::is_directory(second));
  EXPECT_FALSE(fs::exists(ql::SplitFilePath(dir.path().string(), "part", 3)));
  EXPECT_FALSE(progress.visible);
  EXPECT_EQ(progress.done, 1);
  // Nothing but the obstacle is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SplitList, UnwritableFolderFailsWithTheFullPath) {
  // Skipped for root, since the read-and-execute-only folder would not stop it.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
  SplitTempDir dir;
  const fs::path folder = dir.path() / "ro";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  ql::TAddressList emails;
  FillList(emails, 2);
  SplitRecordingProgress progress;
  try {
    ql::SplitList(emails, 1, 2, false, "p", folder.string(), progress);
    FAIL() << "expected a failure";
  } catch (const ql::EFileCreateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file " + (folder / "p1.adr").string() + ": Permission denied");
  }
  EXPECT_FALSE(progress.visible);
}

TEST(SplitList, ShortWriteFailsWithStreamWriteError) {
  SplitTempDir dir;
  ql::TAddressList emails;
  FillList(emails, 4);
  SplitRecordingProgress progress;
  // A 5-byte cap fails the first part during writing, so the error is EStreamWriteError and p1.adr
  // never appears.
  ql::SetWriteLimitForTesting(5);
  EXPECT_THROW(ql::SplitList(emails, 2, 2, false, "p", dir.path().string(), progress),
               ql::EStreamWriteError);
  ql::SetWriteLimitForTesting(-1);
  EXPECT_FALSE(progress.visible);
  EXPECT_FALSE(fs::exists(dir.path() / "p1.adr"));
}

TEST(SplitList, ValuesBreakingTheInvariantStopAtTheFirstIndexPastTheEnd) {
  SplitTempDir dir;
  ql::TAddressList emails;
  FillList(emails, 10);
  SplitRecordingProgress progress;
  try {
    // Three files of 5 need 15 emails, but the list has 10. The third part starts at index 10,
    // which the message reports, and no part is put in place.
    ql::SplitList(emails, 3, 5, false, "p", dir.path().string(), progress);
    FAIL() << "expected a failure";
  } catch (const ql::EListIndexError& e) {
    EXPECT_EQ(std::string(e.what()), "List index out of bounds (10)");
  }
  // No part is put into place.
  EXPECT_FALSE(fs::exists(dir.path() / "p1.adr"));
  EXPECT_FALSE(fs::exists(dir.path() / "p2.adr"));
  EXPECT_FALSE(fs::exists(dir.path() / "p3.adr"));
  EXPECT_FALSE(progress.visible);
  EXPECT_EQ(emails.Count(), 10);
}

}  // namespace
