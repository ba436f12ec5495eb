// Every program prints its name and the project version with --version, and
// answers without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qlVersion.h"

namespace fs = std::filesystem;

namespace {

struct Output {
  int exitCode = -1;
  std::string text;
};

// Runs program without a display (the platform xcb needs one, so the window
// program fails if it tries to open one).
Output RunProgram(const fs::path& program, const std::string& args,
                  const std::string& platform = "xcb") {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=" + platform +
                              " '" + program.string() + "' " + args + " 2>&1 </dev/null";
  Output out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out.text += buffer;
  const int status = pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(Version, EveryProgramPrintsTheProjectVersion) {
  const char* binDir = std::getenv("QUILLON_BIN_DIR");
  ASSERT_NE(binDir, nullptr) << "QUILLON_BIN_DIR is not set";
  for (const char* relative : {"cli/quillon-cli", "cli/quillon-reg", "app/quillon"}) {
    const fs::path program = fs::path(binDir) / relative;
    if (!fs::exists(program)) {
      // The window program is optional (QUILLON_BUILD_APP); the others are not.
      EXPECT_EQ(std::string(relative), "app/quillon") << program << " was not built";
      continue;
    }
    const Output out = RunProgram(program, "--version");
    EXPECT_EQ(out.exitCode, 0) << relative;
    EXPECT_EQ(out.text, program.filename().string() + " " QUILLON_VERSION "\n") << relative;
  }
}

TEST(Version, FileVersionExtendsTheVersion) {
  const std::string version = QUILLON_VERSION;
  const std::string fileVersion = QUILLON_FILE_VERSION;
  EXPECT_EQ(std::count(fileVersion.begin(), fileVersion.end(), '.'), 3) << fileVersion;
  EXPECT_EQ(fileVersion.rfind(version, 0), 0u) << fileVersion;
}

TEST(Version, TheWindowProgramAnswersHelpAndRefusesUnknownOptions) {
  const char* binDir = std::getenv("QUILLON_BIN_DIR");
  ASSERT_NE(binDir, nullptr) << "QUILLON_BIN_DIR is not set";
  const fs::path program = fs::path(binDir) / "app" / "quillon";
  if (!fs::exists(program)) GTEST_SKIP() << "the window program is not built";
  const Output help = RunProgram(program, "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.text.rfind("Usage: quillon [OPTION]... [--] [FILE]...\n", 0), 0u) << help.text;
  // Options are checked once Qt has taken its own, before the window opens.
  const Output unknown = RunProgram(program, "--frobnicate a.adr", "offscreen");
  EXPECT_EQ(unknown.exitCode, 2);
  // (Qt may add notes of its own before.)
  const std::string message =
      "quillon: unknown option '--frobnicate'\nTry 'quillon --help' for more information.\n";
  EXPECT_TRUE(unknown.text.ends_with(message)) << unknown.text;
}

}  // namespace
