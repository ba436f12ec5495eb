// The system's reason kept by the engine's file errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "qlAddressList.h"
#include "qlErrors.h"
#include "qlListFiles.h"

namespace {

// Opens one path and returns the reason held by the EFileOpenError, or "opened" if opening did not
// throw; it also checks that what() names the path.
std::string ReasonOfOpening(const std::string& path) {
  ql::TAddressList list;
  try {
    ql::OpenListFiles({path}, false, list);
  } catch (const ql::EFileOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    return error.Reason();
  }
  return "opened";
}

}  // namespace

// The expected reasons are the system's messages for ENOENT and EISDIR, taken from a missing file
// and from the temporary folder itself.
TEST(EngineErrors, FileErrorsKeepTheSystemsReason) {
  const auto dir = std::filesystem::temp_directory_path();
  EXPECT_EQ(ReasonOfOpening((dir / "quillon-no-such-file.adr").string()),
            "No such file or directory");
  EXPECT_EQ(ReasonOfOpening(dir.string()), "Is a directory");

  ql::TAddressList list;
  list.Add("a@x.y");
  try {
    // Saving into a folder that does not exist must throw EFileCreateError carrying the system's
    // reason.
    ql::SaveListFile((dir / "quillon-no-such-folder" / "out.adr").string(), false, list);
    FAIL() << "saved into a missing folder";
  } catch (const ql::EFileCreateError& error) {
    EXPECT_EQ(error.Reason(), "No such file or directory");
    EXPECT_EQ(ql::ReasonOf(error), error.Reason());
  }

  // An error with no system cause has an empty reason, an errno given directly is turned into its
  // message, and ReasonOf of an exception that is not the engine's gives an empty string.
  EXPECT_EQ(ql::EListIndexError(3).Reason(), "");
  EXPECT_EQ(ql::EFileCreateError("x", EACCES).Reason(), "Permission denied");
  EXPECT_EQ(ql::ReasonOf(std::runtime_error("other")), "");
}
