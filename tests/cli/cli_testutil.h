// A fixture for running quillon-cli end to end: a temporary work folder, the
// program found through QUILLON_BIN_DIR, and its exit code, stdout and stderr.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ql::test {

// Wraps s for a POSIX shell: it is put in single quotes and each embedded quote becomes '\''
// (close, escaped quote, reopen), so it's becomes 'it'\''s'. Spaces, $ and backslashes pass
// through literally.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes in binary mode so CR and NUL bytes land as given; an existing file is truncated.
inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct RunResult {
  // Stays -1 when the program did not exit normally, for example when a signal killed it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

class TCliFixture : public ::testing::Test {
 protected:
  // QUILLON_BIN_DIR must be set. mkdtemp replaces the XXXXXX in place to make a new private
  // folder. dir_ holds the captured output and other helper files, and work_ below it is where the
  // program runs, so FilesInWork sees only the program's own files.
  void SetUp() override {
    const char* binDir = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "QUILLON_BIN_DIR is not set";
    binary_ = std::filesystem::path(binDir) / "cli" / "quillon-cli";
    ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_;
    std::string pattern = (std::filesystem::temp_directory_path() / "ql-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    work_ = dir_ / "work";
    std::filesystem::create_directory(work_);
  }
  // Owner permissions are added back first because a test may leave work_ read-only, which would
  // stop remove_all from deleting its contents. The error_code overloads keep the cleanup from
  // throwing.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(work_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs quillon-cli in the work folder; stdout goes to stdoutPath when given.
  RunResult Run(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
    // cd makes the program's relative paths resolve in work_. Stdin comes from /dev/null so a
    // program that reads input gets end of file instead of waiting.
    std::string command = "cd " + Quote(work_.string()) + " && " + Quote(binary_.string());
    for (const auto& arg : args) command += " " + Quote(arg);
    const std::string out = stdoutPath.empty() ? (dir_ / "stdout").string() : stdoutPath;
    command += " >" + Quote(out) + " 2>" + Quote((dir_ / "stderr").string()) + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult result;
    // WEXITSTATUS is only meaningful when WIFEXITED holds.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // When stdoutPath is given, out stays empty and the caller reads that file itself.
    if (stdoutPath.empty()) result.out = ReadAll(dir_ / "stdout");
    result.err = ReadAll(dir_ / "stderr");
    return result;
  }

  std::string Path(const std::string& name) const { return (work_ / name).string(); }
  void Put(const std::string& name, const std::string& bytes) { WriteAll(work_ / name, bytes); }
  std::string Get(const std::string& name) const { return ReadAll(work_ / name); }
  std::vector<std::string> FilesInWork() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_))
      names.push_back(e.path().filename());
    // The names are sorted so they can be compared with literal lists regardless of directory
    // order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path binary_;
  std::filesystem::path dir_;
  std::filesystem::path work_;
};

}  // namespace ql::test
