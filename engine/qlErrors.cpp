// Messages of the engine's errors.
#include "qlErrors.h"

#include <cstring>

namespace ql {

EListIndexError::EListIndexError(long long index)
    : EEngineError("List index out of bounds (" + std::to_string(index) + ")") {}

std::string EEngineError::Reason() const {
  return systemError_ != 0 ? std::strerror(systemError_) : std::string();
}

std::string ReasonOf(const std::exception& error) {
  const auto* engine = dynamic_cast<const EEngineError*>(&error);
  return engine != nullptr ? engine->Reason() : std::string();
}

EFileOpenError::EFileOpenError(const std::string& path, int systemError)
    : EEngineError("Cannot open file " + path, systemError) {}

EFileCreateError::EFileCreateError(const std::string& path, int systemError)
    : EEngineError("Cannot create file " + path, systemError) {}

EStreamWriteError::EStreamWriteError(int systemError)
    : EEngineError("Stream write error", systemError) {}

ECancelled::ECancelled() : EEngineError("Cancelled") {}

}  // namespace ql
