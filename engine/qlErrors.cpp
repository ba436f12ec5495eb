// Messages of the engine's errors.
#include "qlErrors.h"

#include <cstring>

namespace ql {

EListIndexError::EListIndexError(long long index)
    : EEngineError("List index out of bounds (" + std::to_string(index) + ")") {}

EFileOpenError::EFileOpenError(const std::string& path)
    : EEngineError("Cannot open file " + path) {}

namespace {

std::string WithReason(std::string text, int error) {
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

}  // namespace

EFileCreateError::EFileCreateError(const std::string& path, int error)
    : EEngineError(WithReason("Cannot create file " + path, error)) {}

EStreamWriteError::EStreamWriteError(int error, const std::string& path)
    : EEngineError(
          WithReason(path.empty() ? "Stream write error" : "Stream write error: " + path, error)) {}

}  // namespace ql
