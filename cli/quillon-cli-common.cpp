// Option parsing, status lines and terminal progress of quillon-cli.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qlErrors.h"
#include "qlFileContent.h"
#include "qlListFiles.h"
#include "quillon-cli-common.h"

#include <filesystem>

#include "qlAtomicFile.h"

namespace qlcli {

// The prefix of the warning lines written by the file checks below.
const char* const kProgramName = "quillon-cli";

namespace {

// True only while a progress text without a newline is on stderr. ShowProgressLine sets it only
// for a terminal, so the erase codes are never sent elsewhere.
bool progressLineShown = false;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// An argument shorter than two characters or not starting with '-' is an operand, so "-" for
// standard input is one. After "--", every argument is an operand. A help flag only sets help_,
// and parsing goes on.
TArgs::TArgs(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
             const std::vector<std::string>& flags,
             const std::map<std::string, std::string>& aliases) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help_ = true;
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    // Only long options split at the first '=': "--output=a=b" gives the name "--output" and the
    // value "a=b". "-o=x" stays whole, is no alias and throws as an unknown option.
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      hasInlineValue = true;
    }
    if (auto alias = aliases.find(arg); alias != aliases.end()) arg = alias->second;
    if (Contains(flags, arg)) {
      if (hasInlineValue) throw EUsage("option " + arg + " takes no value");
      // Creates an empty entry so that Has and Flag return true. Repeating a flag changes nothing.
      values_[arg];
      continue;
    }
    // The message quotes args[i] as typed, including any "=value".
    if (!Contains(valueOptions, arg)) throw EUsage("unknown option " + args[i]);
    if (!hasInlineValue) {
      // The next argument is taken even if it begins with '-', so "-o -" names standard output.
      if (i + 1 >= args.size()) throw EUsage("option " + arg + " needs a value");
      value = args[++i];
    }
    values_[arg].push_back(value);
  }
}

bool TArgs::Has(const std::string& name) const {
  return values_.count(name) != 0;
}

// A missing option returns a static empty vector, so the returned reference stays valid.
const std::vector<std::string>& TArgs::Values(const std::string& name) const {
  static const std::vector<std::string> none;
  auto it = values_.find(name);
  return it == values_.end() ? none : it->second;
}

// Returns "" both when the option is absent and for "--output=". Only Has tells these two cases
// apart.
std::string TArgs::Single(const std::string& name) const {
  const auto& values = Values(name);
  if (values.size() > 1) throw EUsage("option " + name + " given more than once");
  return values.empty() ? std::string() : values.front();
}

std::unique_ptr<ql::TReadFile> TInputs::OpenForReading(const std::string& path) const {
  // Regular files are read through a mapping where the reader can (main
  // guards against a file that becomes shorter meanwhile).
  if (path != kStandardInput) return ql::TFileEnv::DefaultMapped().OpenForReading(path);
  // The flag is mutable so that the const TInputs held by every command can still refuse a second
  // read of "-".
  if (standardInputTaken_)
    throw ql::EFileReadError("standard input", "it was read already and can be read only once");
  standardInputTaken_ = true;
  return ql::StreamFromDescriptor(STDIN_FILENO, "standard input");
}

bool TInputs::IsRegularFile(const std::string& path) const {
  return path != kStandardInput && ql::TFileEnv::Default().IsRegularFile(path);
}

void CheckStandardInputOnce(const std::vector<std::string>& inputs) {
  if (std::count(inputs.begin(), inputs.end(), TInputs::kStandardInput) > 1)
    throw EUsage("standard input (-) can be read only once");
}

namespace {

// Writes a warning only when FindNulStop returns a stop. The text of the warning comes from
// NulStopText.
void WarnAboutNulStop(const std::string& path, ql::TReadFile& file) {
  if (const auto stop = ql::FindNulStop(file))
    Status(std::string(kProgramName) + ": warning: " + path + ": " + ql::NulStopText(*stop));
}

// The warnings for one regular file.
void WarnAboutListFile(const std::string& path, ql::TReadFile& file, bool nulStops) {
  char head[3];
  // A file shorter than three bytes cannot hold the mark and is skipped.
  if (file.ReadAt(0, head, 3) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
    Status(std::string(kProgramName) + ": warning: " + path +
           ": the first line begins with a byte-order mark, which is kept as part of it");
  }
  if (nulStops) WarnAboutNulStop(path, file);
}

// Calls warn(path, file) for every regular file of paths that opens.
template <typename Warn>
void LookAtRegularFiles(const std::vector<std::string>& paths, const ql::TFileEnv& env,
                        Warn&& warn) {
  for (const std::string& path : paths) {
    // Paths that are not regular files are skipped. A FIFO or standard input is never opened here,
    // so it is not used up before the reader gets it.
    if (!env.IsRegularFile(path)) continue;
    try {
      const std::unique_ptr<ql::TReadFile> file = env.OpenForReading(path);
      // The opened file is checked as well: only a file that reports itself regular is warned
      // about.
      if (file->IsRegular()) warn(path, *file);
    } catch (const ql::EEngineError&) {
      // the reader reports it
    }
  }
}

}  // namespace

void WarnAboutListFiles(const std::vector<std::string>& paths, const ql::TFileEnv& env,
                        bool nulStops) {
  LookAtRegularFiles(paths, env, [nulStops](const std::string& path, ql::TReadFile& file) {
    WarnAboutListFile(path, file, nulStops);
  });
}

// Each entry of endedAtNul is an index into paths, as OpenListFiles reports it, and must be within
// range.
void WarnAboutNulStops(const std::vector<std::string>& paths, const std::vector<size_t>& endedAtNul,
                       const ql::TFileEnv& env) {
  std::vector<std::string> stopped;
  for (const size_t i : endedAtNul) stopped.push_back(paths[i]);
  LookAtRegularFiles(stopped, env, WarnAboutNulStop);
}

bool IsStandardOutput(const std::string& output) {
  return output == "-";
}

void WriteListOutput(const std::string& output, bool quoted, const ql::TAddressList& list) {
  if (!IsStandardOutput(output)) {
    ql::SaveListFile(output, quoted, list);
    return;
  }
  // Earlier printf output is still in the stdio buffer. Flushing it first keeps it ahead of the
  // list, which is written to the descriptor directly.
  std::fflush(stdout);
  ql::WriteListToDescriptor(STDOUT_FILENO, "standard output", quoted, list);
}

void WriteListOutputAndClear(const std::string& output, bool quoted, ql::TAddressList& list) {
  if (IsStandardOutput(output)) {
    WriteListOutput(output, quoted, list);
    list.Clear();
    return;
  }
  ql::SaveListFileAndClear(output, quoted, list);
}

void FlushStandardOutput() {
  // errno is cleared so that an old value is not reported. EIO stands in when the failure set no
  // errno.
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (failed) throw ql::EStreamWriteError(errno != 0 ? errno : EIO, "standard output");
}

bool StderrIsTerminal() {
  // Checked once per process and then cached.
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

void ClearProgressLine() {
  if (!progressLineShown) return;
  // A carriage return followed by the ANSI erase-to-end-of-line code wipes the transient text in
  // place.
  std::fputs("\r\033[K", stderr);
  progressLineShown = false;
}

void Status(const std::string& line) {
  ClearProgressLine();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// No newline is written: the cursor stays on this line, so the next progress text or Status
// overwrites it.
void ShowProgressLine(const std::string& text) {
  if (!StderrIsTerminal()) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  progressLineShown = true;
}

TTerminalProgress::TTerminalProgress(std::string label, std::string unit)
    : label_(std::move(label)), unit_(std::move(unit)) {}

void TTerminalProgress::SetTotalParts(int parts) {
  total_ = parts;
  Draw();
}

void TTerminalProgress::SetPartsComplete(int parts) {
  done_ = parts;
  Draw();
}

void TTerminalProgress::SetVisible(bool visible) {
  visible_ = visible;
  if (visible_)
    Draw();
  else
    ClearProgressLine();
}

// Draws nothing until SetVisible(true) has been called. ShowProgressLine then also drops the text
// when stderr is no terminal.
void TTerminalProgress::Draw() {
  if (!visible_) return;
  ShowProgressLine(label_ + ": " + std::to_string(done_) + "/" + std::to_string(total_) + " " +
                   unit_);
}

void PrepareOutputFile(const std::string& outputPath) {
  // Standard output needs neither recovery nor a create check.
  if (IsStandardOutput(outputPath)) return;
  RecoverOutputFolder(outputPath);
  ql::CheckCanCreate(outputPath);
}

void RecoverOutputFolder(const std::string& outputPath) {
  // A bare name such as "out.txt" has an empty parent path, so the current folder is recovered.
  std::string folder = std::filesystem::path(outputPath).parent_path().string();
  if (folder.empty()) folder = ".";
  const ql::TRecoveryReport report = ql::RecoverInterruptedCommits(folder);
  for (const std::string& file : report.restored)
    Status("put back " + file + " as it was before an interrupted run");
  for (const std::string& file : report.unresolved)
    Status("left " + file + ": an interrupted run could not be undone there");
}

}  // namespace qlcli
