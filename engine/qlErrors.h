// Errors raised by the address list engine.
//
// Every failure of the engine is an exception derived from EEngineError whose
// what() is the exact message ("Cannot open file /x/y.adr", "List index out
// of bounds (7)", ...). A failure of the system (a file that cannot be opened
// or written) also keeps the system's error number; Reason() is its text
// ("Permission denied"), empty when there is none. Front ends catch
// EEngineError (or std::exception) in one place and show what(), followed by
// the reason where they show one (ReasonOf).
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace ql {

class EEngineError : public std::runtime_error {
 public:
  explicit EEngineError(const std::string& message, int systemError = 0)
      : std::runtime_error(message), systemError_(systemError) {}
  // The errno of the failure, 0 when none.
  int SystemError() const { return systemError_; }
  // The system's text for it ("No such file or directory"), or empty.
  std::string Reason() const;

 private:
  int systemError_;
};

// The reason of any exception: an engine error's Reason(), else empty.
std::string ReasonOf(const std::exception& error);

// "List index out of bounds (%d)"
class EListIndexError final : public EEngineError {
 public:
  explicit EListIndexError(long long index);
};

// Any other misuse of a list (for example Replace on a sorted list).
class EListError final : public EEngineError {
 public:
  using EEngineError::EEngineError;
};

// "Cannot open file %s"; the reason is errno where the error is raised
// unless given.
class EFileOpenError final : public EEngineError {
 public:
  explicit EFileOpenError(const std::string& path, int systemError = errno);
};

// "Cannot create file %s"
class EFileCreateError final : public EEngineError {
 public:
  explicit EFileCreateError(const std::string& path, int systemError = errno);
};

// "Stream write error"
class EStreamWriteError final : public EEngineError {
 public:
  explicit EStreamWriteError(int systemError = 0);
};

// "Cancelled": an operation stopped because its progress asked it to.
class ECancelled final : public EEngineError {
 public:
  ECancelled();
};

}  // namespace ql
