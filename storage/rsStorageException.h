// Errors raised by the settings storage library.
//
// TrsException is the library's one error class. Its message is the fixed
// prefix of its error code, one blank and a text:
//   0 "TrsStorage get key value error:"   (typed getters, the only code raised here)
//   1 "TrsXMLData parser error:"
//   2 "TrsStorage set key value error:"
//   3 "TrsSearch prepare search error:"
//   4 "TrsSearch error:"
//   any other code "Storage library error:"
// TrsConvertError is the conversion error of a string value that does not
// parse as a number ("'%s' is not a valid integer value", "'%s' is not a valid
// floating point value"). Both derive from std::exception, so one handler that
// shows what() covers them.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace ql {

class TrsException final : public std::exception {
 public:
  TrsException(int code, const std::string& text);
  int Code() const noexcept { return code_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The prefix for an error code (without the trailing blank).
  static const char* Prefix(int code) noexcept;

 private:
  int code_;
  std::string message_;
};

// Error codes of TrsException.
inline constexpr int rsGetKeyValueError = 0;
inline constexpr int rsXmlParserError = 1;
inline constexpr int rsSetKeyValueError = 2;
inline constexpr int rsPrepareSearchError = 3;
inline constexpr int rsSearchError = 4;
inline constexpr int rsLibraryError = -1;

// Raises TrsException(code, text).
[[noreturn]] void RaiseStorageError(int code, const std::string& text);

class TrsConvertError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ql
