// Errors raised by the address list engine.
//
// Every failure of the engine is an exception derived from EEngineError whose
// what() is the exact message shown to the user ("Cannot open file /x/y.adr",
// "List index out of bounds (7)", ...). Front ends catch EEngineError (or
// std::exception) in one place and show what().
#pragma once

#include <stdexcept>
#include <string>

namespace ql {

class EEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

// "Cannot open file %s"
class EFileOpenError final : public EEngineError {
 public:
  explicit EFileOpenError(const std::string& path);
};

// "Cannot create file %s"
class EFileCreateError final : public EEngineError {
 public:
  explicit EFileCreateError(const std::string& path);
};

// "Stream write error"
class EStreamWriteError final : public EEngineError {
 public:
  EStreamWriteError();
};

// "Cancelled": an operation stopped because its progress asked it to.
class ECancelled final : public EEngineError {
 public:
  ECancelled();
};

}  // namespace ql
