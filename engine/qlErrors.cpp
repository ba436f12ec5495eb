// Messages of the engine's errors.
#include "qlErrors.h"

#include <cstring>

namespace ql {

namespace {

// Leaves text as it is unless reasonInText is set and error is non-zero; otherwise appends ": "
// and the system's text, so the message and any reason are fixed at construction.
std::string WithReason(const std::string& text, int error, bool reasonInText) {
  if (!reasonInText || error == 0) return text;
  return text + ": " + std::strerror(error);
}

}  // namespace

EEngineError::EEngineError(const std::string& message, int systemError, bool reasonInText)
    : std::runtime_error(WithReason(message, systemError, reasonInText)),
      systemError_(systemError),
      reasonInText_(reasonInText) {}

// Looks up the system's text anew on each call rather than storing it; 0 gives an empty string.
std::string EEngineError::Reason() const {
  return systemError_ != 0 ? std::strerror(systemError_) : std::string();
}

std::string ReasonOf(const std::exception& error) {
  const auto* engine = dynamic_cast<const EEngineError*>(&error);
  return engine != nullptr ? engine->Reason() : std::string();
}

// Adds the reason only when what() lacks it, so an EFileOpenError gains it here while a failed
// create or write, already carrying it, is left unchanged.
std::string MessageWithReason(const std::exception& error) {
  std::string message = error.what();
  const auto* engine = dynamic_cast<const EEngineError*>(&error);
  if (engine != nullptr && !engine->ReasonInText() && engine->SystemError() != 0) {
    message += ": " + engine->Reason();
  }
  return message;
}

EListIndexError::EListIndexError(long long index)
    : EEngineError("List index out of bounds (" + std::to_string(index) + ")") {}

EFileOpenError::EFileOpenError(const std::string& path, int systemError)
    : EEngineError("Cannot open file " + path, systemError) {}

EFileCreateError::EFileCreateError(const std::string& path, int error)
    : EEngineError("Cannot create file " + path, error, true) {}

// An empty path drops the ": path" part, leaving "Stream write error" before any reason.
EStreamWriteError::EStreamWriteError(int error, const std::string& path)
    : EEngineError(path.empty() ? "Stream write error" : "Stream write error: " + path, error,
                   true) {}

ECancelled::ECancelled() : EEngineError("Cancelled") {}

}  // namespace ql
