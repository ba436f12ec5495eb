// Splitting a list into numbered files: the coupling of the two counts and the
// writing of the files.
#include "qlSplitList.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "qlAtomicFile.h"
#include "qlErrors.h"
#include "qlListFiles.h"

namespace ql {

void TSplitCoupling::SetEmailCount(int total) {
  total_ = std::max(total, 0);
  SetEmailsPerFile(total_);
}

int TSplitCoupling::Clamp(int value) const {
  return std::clamp(value, 1, std::max(total_, 1));
}

void TSplitCoupling::SetEmailsPerFile(int perFile) {
  perFile_ = Clamp(perFile);
  if (total_ == 0) {
    // An empty list: one file that takes the (empty) rest.
    files_ = 1;
    remainder_ = true;
    return;
  }
  files_ = total_ / perFile_;
  if (total_ % perFile_ != 0) {
    files_ += 1;
    remainder_ = true;
  } else {
    remainder_ = false;
  }
}

void TSplitCoupling::SetNumberOfFiles(int files) {
  files_ = Clamp(files);
  if (total_ == 0) {
    perFile_ = 1;
    remainder_ = true;
    return;
  }
  perFile_ = total_ / files_;
  remainder_ = total_ % files_ != 0;
}

int TSplitCoupling::EmailsPerFileStep() const {
  return total_ / 10 >= 10 ? 10 : 1;
}

int TSplitCoupling::NumberOfFilesStep() const {
  return 10;
}

namespace {

// Makes the missing folders of a path. Unless kept, the folders it made are
// removed again when it goes, deepest first, each only while it is empty (a
// file left for a later restore keeps its folder).
class TMadeFolders final {
 public:
  explicit TMadeFolders(const std::string& folder) {
    namespace fs = std::filesystem;
    if (folder.empty()) return;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    std::vector<fs::path> missing;
    for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
      missing.push_back(p);
      if (p.parent_path() == p) break;
    }
    fs::create_directories(folder, ec);
    for (const fs::path& p : missing)
      if (fs::is_directory(p, ec)) made_.push_back(p);
  }
  ~TMadeFolders() {
    if (kept_) return;
    for (const std::filesystem::path& p : made_) {
      std::error_code ec;
      std::filesystem::remove(p, ec);  // a folder that is not empty stays
    }
  }
  TMadeFolders(const TMadeFolders&) = delete;
  TMadeFolders& operator=(const TMadeFolders&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::vector<std::filesystem::path> made_;  // deepest first
  bool kept_ = false;
};

}  // namespace

std::string SplitFilePath(const std::string& folder, const std::string& prefix, int number) {
  std::string path = folder;
  // An empty folder names the current directory, never the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += prefix;
  path += std::to_string(number);
  path += ".adr";
  return path;
}

void SplitList(const TAddressList& emails, int numberOfFiles, int emailsPerFile, bool hasRemainder,
               const std::string& prefix, const std::string& folder, TProgress& progress) {
  const TProgressShown bar(progress, numberOfFiles);

  // A failure to make the folder shows up as the first file that cannot be
  // created; a split that fails takes away the folders it made.
  TMadeFolders made(folder);

  // Every part is written to its temporary file first; the parts replace the
  // files of that name only when all of them were written.
  TAtomicFileGroup parts;
  const long long count = emails.Count();
  std::string text;
  for (int i = 0; i < numberOfFiles; ++i) {
    const long long first = static_cast<long long>(i) * emailsPerFile;
    const bool last = i + 1 == numberOfFiles;
    const long long end = (last && hasRemainder) ? count : first + emailsPerFile;

    text.clear();
    for (long long index = first; index < end; ++index) {
      if (index < 0 || index >= count) throw EListIndexError(index);
      const std::string_view line = emails.Get(static_cast<int>(index));
      text.append(line);
      text.append("\r\n");
    }
    parts.Add(SplitFilePath(folder, prefix, i + 1), text);
    progress.SetPartsComplete(progress.PartsComplete() + 1);
  }
  parts.Commit();
  made.Keep();
}

}  // namespace ql
