// Reading inputs: the engine's one way to open, check and read a file.
//
// A TFileEnv opens inputs; every engine reader takes one (the file system's
// by default), so a front end can add inputs of its own (standard input for
// "-") and a test can make reads fail, without any global switch.
//
// A TReadFile is one input opened for reading, closed with the object. It is
// checked when opened: a folder is refused. A regular file has a size known
// before reading (Size()) and may be scanned ahead (ReadAt) before it is
// read; anything else (a FIFO, a terminal, a character device, standard
// input) is a stream: it is read once, from its start to its end, and no
// reader opens it twice.
//
// Failures, each naming the path and the cause:
//  - "Cannot open file %s" (EFileOpenError) when the input cannot be opened
//    or is a folder; Reason() is the system's ("Is a directory").
//  - "Cannot read file %s: <cause>" (EFileReadError) when a read fails (the
//    system's reason), when the input is larger than its reader accepts
//    ("larger than the 1 GiB a settings file may have") or when there is not
//    enough memory for it ("not enough memory to read 1073741824 bytes").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "qlErrors.h"

namespace ql {

// "Cannot read file %s: " followed by the cause; with a system error number
// the cause is the system's text for it.
class EFileReadError final : public EEngineError {
 public:
  EFileReadError(const std::string& path, int systemError);
  EFileReadError(const std::string& path, const std::string& cause);
  // The text after the path.
  const std::string& Cause() const { return cause_; }

 private:
  std::string cause_;
};

// Throws the EFileReadError for an input of path that needs `bytes` bytes of
// memory that could not be had.
[[noreturn]] void ThrowOutOfMemory(const std::string& path, uint64_t bytes);

class TReadFile {
 public:
  virtual ~TReadFile() = default;
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;

  // The path as given when opened (named in messages).
  const std::string& Path() const { return path_; }
  // True for a regular file, false for a stream.
  bool IsRegular() const { return regular_; }
  // A regular file's size when it was opened (it may change meanwhile); 0
  // for a stream.
  uint64_t Size() const { return size_; }

  // Reads up to n bytes at the current position; 0 only at the end.
  virtual size_t Read(char* buffer, size_t n) = 0;
  // Reads up to n bytes at offset, leaving the current position alone;
  // regular files only. May be called from several threads at once.
  virtual size_t ReadAt(uint64_t offset, char* buffer, size_t n) = 0;
  // A regular file's first Size() bytes mapped read-only into memory, for a
  // reader that would rather look at them than copy them; nullptr when the
  // file was not opened for that (TFileEnv::DefaultMapped) or the system
  // could not map it. The mapping lives as long as this object. Touching a
  // mapped byte that the file no longer has raises SIGBUS (GuardMappedReads).
  virtual const char* Mapping() { return nullptr; }

 protected:
  TReadFile(std::string path, bool regular, uint64_t size)
      : path_(std::move(path)), regular_(regular), size_(size) {}

 private:
  std::string path_;
  bool regular_;
  uint64_t size_;
};

class TFileEnv {
 public:
  virtual ~TFileEnv() = default;
  // Opens path for reading (see the failures above).
  virtual std::unique_ptr<TReadFile> OpenForReading(const std::string& path) const = 0;
  // True when path names a regular file, found without opening it (opening a
  // FIFO would take its writer's data away from the reader that follows).
  virtual bool IsRegularFile(const std::string& path) const = 0;

  // The file system's inputs.
  static const TFileEnv& Default();
  // The same, with regular files also offered mapped (TReadFile::Mapping),
  // for a program that has called GuardMappedReads.
  static const TFileEnv& DefaultMapped();
};

// Makes a SIGBUS from reading a mapped input (a file that became shorter
// while it was read) end the program with "<programName>: Cannot read file
// <path>: it became shorter while it was read" on standard error and exit
// status 1, once the temporary files of the writers in progress are removed;
// any other SIGBUS ends it as before. programName must stay valid.
void GuardMappedReads(const char* programName);

// An open descriptor as a stream named name (standard input, for example);
// the object closes its own duplicate of fd, never fd itself.
std::unique_ptr<TReadFile> StreamFromDescriptor(int fd, const std::string& name);

// Reads the rest of file into a string of at most maxBytes bytes. A regular
// file larger than that is refused before anything is read, a stream as soon
// as it passes the bound; either way with "larger than " + limitText.
std::string ReadWholeFile(TReadFile& file, uint64_t maxBytes, const std::string& limitText);

// The first bytes of file, at most maxBytes; truncated tells whether bytes were
// left unread.
std::string ReadFileHead(TReadFile& file, size_t maxBytes, bool& truncated);

}  // namespace ql
