// quillon-cli split: Split List over a file, with the dialog's coupling.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlListFiles.h"
#include "qlSplitList.h"
#include "quillon-cli-common.h"

namespace qlcli {

const char* const kSplitUsage =
    "quillon-cli split (--per-file P | --files F) --prefix X [--folder D] FILE";

namespace {

// A whole number of at least 1; larger than any list is read as the largest
// int (the coupling clamps it to the list's count).
int ParseCount(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || end == nullptr || *end != '\0' || value < 1)
    throw EUsage("option " + option + " needs a whole number of at least 1, not '" + text + "'");
  if (errno == ERANGE || value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

// Every part numbered up to `last` that is already in the folder must be
// replaceable (a regular file that may be written, a link that may be
// followed); parts not there yet only need the folder, which part 1's check
// covers. The folder is listed once, however large `last` is.
void CheckExistingParts(const std::string& folder, const std::string& prefix, long long last) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;  // a folder still to be made holds no parts
  std::vector<long long> numbers;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".adr") != 0)
      continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (digits.empty() || digits.size() > 10 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const long long number = std::stoll(digits);
    if (number >= 1 && number <= last) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  for (long long number : numbers)
    ql::CheckCanCreate(ql::SplitFilePath(folder, prefix, static_cast<int>(number)), false);
}

}  // namespace

int RunSplit(const std::vector<std::string>& args) {
  TArgs parsed(args, {"--per-file", "--files", "--prefix", "--folder"}, {});
  if (parsed.HelpRequested()) {
    std::printf("usage: %s\n", kSplitUsage);
    return kExitOk;
  }
  const bool byPerFile = parsed.Has("--per-file");
  const bool byFiles = parsed.Has("--files");
  if (byPerFile == byFiles) throw EUsage("give exactly one of --per-file P and --files F");
  const int value = byPerFile ? ParseCount("--per-file", parsed.Single("--per-file"))
                              : ParseCount("--files", parsed.Single("--files"));
  const std::string prefix = parsed.Single("--prefix");
  if (prefix.empty()) throw EUsage("missing --prefix X");
  std::string folder = parsed.Single("--folder");
  if (parsed.Has("--folder") && folder.empty()) throw EUsage("empty --folder");
  if (parsed.Operands().size() != 1) throw EUsage("give exactly one input FILE");
  if (folder.empty()) folder = std::filesystem::current_path().string();

  // The first part must be creatable before the input is read (a missing
  // folder is made by the split: then its nearest existing parent counts).
  std::error_code ec;
  RecoverOutputFolder(ql::SplitFilePath(folder, prefix, 1));
  ql::CheckCanCreate(ql::SplitFilePath(folder, prefix, 1),
                     !std::filesystem::is_directory(folder, ec));
  // With a number of files given, every part it may write is checked before
  // the input is read; by emails per file, once the count is known.
  if (byFiles) CheckExistingParts(folder, prefix, value);
  const TInputs inputs;
  WarnAboutListFiles(parsed.Operands(), inputs);

  ql::TAddressList emails;
  emails.SetCaseSensitive(false);
  ShowProgressLine("split: reading");
  ql::OpenListFiles(parsed.Operands(), false, emails, nullptr, inputs);

  ql::TSplitCoupling coupling;
  coupling.SetEmailCount(emails.Count());
  if (byPerFile)
    coupling.SetEmailsPerFile(value);
  else
    coupling.SetNumberOfFiles(value);
  const int files = coupling.NumberOfFiles();
  const int perFile = coupling.EmailsPerFile();
  const int last = coupling.HasRemainder() ? emails.Count() - (files - 1) * perFile : perFile;
  Status("split: " + std::to_string(emails.Count()) + " lines into " + std::to_string(files) +
         (files == 1 ? " file" : " files") + " of " + std::to_string(perFile) +
         (last != perFile ? ", the last holding " + std::to_string(last) : std::string()));

  if (!byFiles) CheckExistingParts(folder, prefix, files);

  TTerminalProgress progress("split", "files");
  ql::SplitList(emails, files, perFile, coupling.HasRemainder(), prefix, folder, progress);
  return kExitOk;
}

}  // namespace qlcli
