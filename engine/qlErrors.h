// Errors raised by the address list engine.
//
// Every failure of the engine is an exception derived from EEngineError whose
// what() is the message shown to the user ("Cannot open file /x/y.adr",
// "List index out of bounds (7)", ...). A failure of the system (a file that
// cannot be opened or written) also keeps the system's error number; Reason()
// is its text ("Permission denied"), empty when there is none. Messages of
// failed writes carry the reason in what() already ("Cannot create file X:
// Permission denied"); the message of a file that cannot be opened stays as
// it is and front ends that show reasons add it (MessageWithReason).
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace ql {

class EEngineError : public std::runtime_error {
 public:
  // With reasonInText, what() is message followed by ": " and the reason.
  explicit EEngineError(const std::string& message, int systemError = 0, bool reasonInText = false);
  // The errno of the failure, 0 when none.
  int SystemError() const { return systemError_; }
  // The system's text for it ("No such file or directory"), or empty.
  std::string Reason() const;
  // True when what() already ends with Reason().
  bool ReasonInText() const { return reasonInText_ && systemError_ != 0; }

 private:
  int systemError_;
  bool reasonInText_;
};

// The reason of any exception: an engine error's Reason(), else empty.
std::string ReasonOf(const std::exception& error);

// what(), followed by ": " and the reason when what() does not hold it yet.
std::string MessageWithReason(const std::exception& error);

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

// "Cannot open file %s"; the reason (not part of what()) is errno where the
// error is raised unless given.
class EFileOpenError final : public EEngineError {
 public:
  explicit EFileOpenError(const std::string& path, int systemError = errno);
};

// "Cannot create file %s", followed by the system's reason when given a
// non-zero error number ("Cannot create file /x/y.adr: Permission denied").
class EFileCreateError final : public EEngineError {
 public:
  explicit EFileCreateError(const std::string& path, int error = 0);
};

// "Stream write error", followed by the file written when known and the
// system's reason ("Stream write error: /x/p4.adr: No space left on device").
class EStreamWriteError final : public EEngineError {
 public:
  explicit EStreamWriteError(int error = 0, const std::string& path = std::string());
};

// "Cancelled": an operation stopped because its progress asked it to.
class ECancelled final : public EEngineError {
 public:
  ECancelled();
};

}  // namespace ql
