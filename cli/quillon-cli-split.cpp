// quillon-cli split: Split List over a file, with the dialog's coupling.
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

  TTerminalProgress progress("split", "files");
  ql::SplitList(emails, files, perFile, coupling.HasRemainder(), prefix, folder, progress);
  return kExitOk;
}

}  // namespace qlcli
