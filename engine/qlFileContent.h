// What a list file holds that reading it passes over without a word: the
// reader stops at the first NUL byte (the rest of the file is ignored), and a
// binary file (a program, an archive, a picture) is read as lines of
// gibberish. Front ends look here first and tell the user.
//
// Only regular files are looked at (a stream is read once, by the reader);
// a file that cannot be opened or read gives no finding here, its reader
// reports that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qlReadFile.h"

namespace ql {

// Where reading a file stops short: the offset of its first NUL byte and the
// bytes from there to the end, which are not read.
struct TNulStop {
  uint64_t offset = 0;
  uint64_t unread = 0;
};

// The first NUL byte of file (a large one is searched in two halves at once);
// nullopt when it has none, is a stream or a read fails.
std::optional<TNulStop> FindNulStop(TReadFile& file) noexcept;
std::optional<TNulStop> FindNulStop(const std::string& path,
                                    const TFileEnv& env = TFileEnv::Default()) noexcept;

// "reading stopped at a NUL byte at offset N; the rest of the file (M bytes)
// was ignored"
std::string NulStopText(const TNulStop& stop);

// How much of a file's start is looked at to tell a binary file.
constexpr size_t kBinaryHeadBytes = 8192;

// True when the start of a file (its first kBinaryHeadBytes bytes) looks
// binary rather than like lines of text: it holds a NUL byte, or more than
// one byte in ten is a control character other than tab, line feed, vertical
// tab, form feed and carriage return.
bool LooksBinary(std::string_view head);
// LooksBinary of a regular file's start; false for a stream or a file that
// cannot be read.
bool LooksBinaryFile(const std::string& path, const TFileEnv& env = TFileEnv::Default()) noexcept;

}  // namespace ql
