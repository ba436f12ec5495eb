// Splitting a list into numbered files: the coupling of the two counts and the
// writing of the files.
#include "qlSplitList.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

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

  if (!folder.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      // A failure here shows up as the first file that cannot be created.
      std::filesystem::create_directories(folder, ec);
    }
  }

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
}

}  // namespace ql
