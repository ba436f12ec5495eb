// Messages of the engine's errors.
#include "qlErrors.h"

namespace ql {

EListIndexError::EListIndexError(long long index)
    : EEngineError("List index out of bounds (" + std::to_string(index) + ")") {}

EFileOpenError::EFileOpenError(const std::string& path)
    : EEngineError("Cannot open file " + path) {}

EFileCreateError::EFileCreateError(const std::string& path)
    : EEngineError("Cannot create file " + path) {}

EStreamWriteError::EStreamWriteError() : EEngineError("Stream write error") {}

ECancelled::ECancelled() : EEngineError("Cancelled") {}

}  // namespace ql
