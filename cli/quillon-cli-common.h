// Shared pieces of quillon-cli: exit codes, usage errors, option parsing,
// status lines and a terminal progress display on stderr.
//
// Contract: every command returns its exit code (0 success, 1 failure, 2 usage
// error). Usage problems are thrown as EUsage and turned into a short usage
// line by main; engine failures propagate as ql::EEngineError and are printed
// with their own message. Progress is drawn only when stderr is a terminal.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlProgress.h"
#include "qlReadFile.h"

namespace qlcli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

extern const char* const kProgramName;

// A command line that does not match the command's form.
class EUsage final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The options and operands of one command. Options are "--name VALUE",
// "--name=VALUE" or bare flags; "--" ends the options.
class TArgs final {
 public:
  // valueOptions take a value, flags do not; aliases map a short name ("-o")
  // to its long one ("--output"). Unknown options throw EUsage.
  TArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
        const std::vector<std::string>& flags,
        const std::map<std::string, std::string>& aliases = {});

  bool Has(const std::string& name) const;
  // Every value given to the option, in order.
  const std::vector<std::string>& Values(const std::string& name) const;
  // The value of an option given at most once ("" when absent).
  std::string Single(const std::string& name) const;
  bool Flag(const std::string& name) const { return Has(name); }
  const std::vector<std::string>& Operands() const { return operands_; }
  bool HelpRequested() const { return help_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> operands_;
  bool help_ = false;
};

// True when stderr is a terminal (progress is drawn only then).
bool StderrIsTerminal();
// Writes one status line to stderr, clearing a progress line first.
void Status(const std::string& line);
// Before writing into the folder of outputPath: puts back the files of an
// earlier run that was killed while replacing them, and says so.
void RecoverOutputFolder(const std::string& outputPath);
// Before any reading: for an output file (not standard output), puts back a
// killed run's files in its folder and fails when it cannot be created.
void PrepareOutputFile(const std::string& outputPath);
// Shows a transient progress text on the terminal (nothing when stderr is no
// terminal); replaced by the next call or cleared by Status/ClearProgressLine.
void ShowProgressLine(const std::string& text);
void ClearProgressLine();

// Progress of an engine operation drawn as "<label>: k/n <unit>" on a terminal.
class TTerminalProgress : public ql::TProgress {
 public:
  TTerminalProgress(std::string label, std::string unit);
  void SetTotalParts(int parts) override;
  void SetPartsComplete(int parts) override;
  int PartsComplete() const override { return done_; }
  void SetVisible(bool visible) override;
  void RepaintNow() override {}

 private:
  void Draw();

  std::string label_;
  std::string unit_;
  int total_ = 0;
  int done_ = 0;
  bool visible_ = false;
};

// The inputs of a command: the file system's files, and "-" for standard
// input, which can be read only once.
class TInputs final : public ql::TFileEnv {
 public:
  static constexpr const char* kStandardInput = "-";
  std::unique_ptr<ql::TReadFile> OpenForReading(const std::string& path) const override;
  bool IsRegularFile(const std::string& path) const override;

 private:
  mutable bool standardInputTaken_ = false;
};

// Throws EUsage when "-" comes more than once among the inputs of a command.
void CheckStandardInputOnce(const std::vector<std::string>& inputs);

// Warns on stderr about what the list reader does silently: a file whose
// reading stops at a NUL byte (the rest is ignored) and a file whose first line
// begins with a UTF-8 byte-order mark (kept as part of that line, whose address
// then fails the check). Only regular files are looked at ahead of reading
// (a FIFO or standard input is read once, by the reader); files that cannot
// be opened are left to the reader. With nulStops false the NUL byte is left
// out: the reader tells of it (WarnAboutNulStops).
void WarnAboutListFiles(const std::vector<std::string>& paths, const ql::TFileEnv& env,
                        bool nulStops = true);
// The NUL byte warning for paths[i] of every i in endedAtNul, the files
// whose reading stopped at one (as OpenListFiles reports them).
void WarnAboutNulStops(const std::vector<std::string>& paths, const std::vector<size_t>& endedAtNul,
                       const ql::TFileEnv& env);

// "-" as an output: standard output.
bool IsStandardOutput(const std::string& output);
// Writes list to output: standard output for "-" (as it is made, no
// temporary file), else the file, replaced safely.
void WriteListOutput(const std::string& output, bool quoted, const ql::TAddressList& list);
// The same for a list no longer needed: it is cleared once written, its
// memory given back while the file goes to disk.
void WriteListOutputAndClear(const std::string& output, bool quoted, ql::TAddressList& list);
// Flushes standard output, throwing "Stream write error: standard output:
// <reason>" when it fails (a full disk, a closed pipe).
void FlushStandardOutput();

int RunClean(const std::vector<std::string>& args);
int RunSplit(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);

extern const char* const kCleanUsage;
extern const char* const kSplitUsage;
extern const char* const kCheckUsage;

}  // namespace qlcli
