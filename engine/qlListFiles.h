// List files: the plain and quoted formats, and the two file operations of the
// main window.
//
// Plain format: one line per address, each followed by CR LF. Reading accepts
// CR LF, CR and LF as line ends and stops at the first NUL byte.
// Quoted format: every address E is written as "E","" + CR LF; on reading the
// address is the text between an optional leading double quote and the next
// double quote of the line.
// Saving never destroys the old file: the text goes to a temporary file beside
// the target, which replaces the target (keeping its permissions) only when the
// whole write succeeded and reached the disk (qlAtomicFile.h).
#pragma once

#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlAtomicFile.h"
#include "qlProgress.h"
#include "qlReadFile.h"

namespace ql {

// Files are opened through a TFileEnv (qlReadFile.h; the file system's when
// none is given), each once: a FIFO or standard input is read as it comes.
// Failures name the file and the cause: "Cannot open file %s" (the system's
// reason in Reason()), "Cannot read file %s: <cause>" for a failed read or a
// file larger than memory allows.

// Appends the addresses of every file, file after file, to target. With a
// progress, a cancel asked for while a file is read stops the reading
// (ECancelled), that file adding nothing. endedAtNul, when given, receives
// the indices in paths of the files whose reading stopped at a NUL byte.
void OpenListFiles(const std::vector<std::string>& paths, bool quoted, TAddressList& target,
                   const TProgress* progress = nullptr, const TFileEnv& env = TFileEnv::Default(),
                   std::vector<size_t>* endedAtNul = nullptr);
// Writes source to path in the chosen format.
void SaveListFile(const std::string& path, bool quoted, const TAddressList& source);
// The same for a caller done with source: once its lines are written it is
// cleared, on another thread while the file goes to disk, so that its memory
// is given back meanwhile. source is cleared even when the save fails.
void SaveListFileAndClear(const std::string& path, bool quoted, TAddressList& source);
// Writes source in the chosen format to an open descriptor (standard output,
// a pipe) as it is made; name names it in "Stream write error: %s: <reason>".
void WriteListToDescriptor(int fd, const std::string& name, bool quoted,
                           const TAddressList& source);
// True when path holds at least one non-empty line and every non-empty line
// has the quoted form "E","" (E without double quotes), read with the line ends
// and the NUL stop of the plain format; false for anything else, including a
// file that cannot be read. Stops at the first line that does not fit.
bool HasQuotedForm(const std::string& path, const TFileEnv& env = TFileEnv::Default());

// Lines of a plain-format file.
std::vector<std::string> ReadPlainLines(const std::string& path,
                                        const TFileEnv& env = TFileEnv::Default());
// Writes bytes to path safely ("Cannot create file %s", "Stream write error").
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace ql
