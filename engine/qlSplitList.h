// Splitting a list into numbered files.
//
// TSplitCoupling is the arithmetic that couples "Emails per file" (P) and
// "Number of files" (F) for a list of T lines, keeping the invariant
//   HasRemainder false: F * P == T
//   HasRemainder true:  (F - 1) * P < T, the last file takes the rest.
// The Split List dialog and the batch tool share it. All values it takes are
// clamped into 1..T first, so it never divides by zero.
//
// SplitList writes file i+1 (folder + delimiter + prefix + (i+1) + ".adr") for
// i in 0..F-1 in the plain format, creating the folder with its parents first.
// Every part goes to a temporary file first; only when all were written do
// they replace the files of their names, so a failure (a full disk, a name
// that cannot be created) replaces no file, leaves no temporary file and names
// the file and the reason in its message; the progress bar is hidden. An empty
// folder names the current directory.
#pragma once

#include <string>

#include "qlAddressList.h"
#include "qlProgress.h"

namespace ql {

class TSplitCoupling final {
 public:
  // Receives the count: P = T, F = 1, R = false. Step rules below. An empty
  // list (T = 0) gives F = 1, P = 1, R = true: one file taking the empty rest.
  void SetEmailCount(int total);
  int EmailCount() const { return total_; }
  // The user set P (or F): clamps it into 1..T and recomputes the other.
  void SetEmailsPerFile(int perFile);
  void SetNumberOfFiles(int files);

  int EmailsPerFile() const { return perFile_; }
  int NumberOfFiles() const { return files_; }
  bool HasRemainder() const { return remainder_; }
  // Up/down steps of the two spin edits for this count (T >= 100: 10 and 10,
  // else 1 and 10).
  int EmailsPerFileStep() const;
  int NumberOfFilesStep() const;

 private:
  int Clamp(int value) const;

  int total_ = 0;
  int perFile_ = 1;
  int files_ = 1;
  bool remainder_ = false;
};

// The path of file number (1-based) in folder.
std::string SplitFilePath(const std::string& folder, const std::string& prefix, int number);

void SplitList(const TAddressList& emails, int numberOfFiles, int emailsPerFile, bool hasRemainder,
               const std::string& prefix, const std::string& folder, TProgress& progress);

}  // namespace ql
