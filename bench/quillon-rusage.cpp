// quillon-rusage: runs a command and reports its wall time and peak memory.
//
//   quillon-rusage COMMAND [ARG]...
//
// Stands in for "/usr/bin/time -v" where that is missing. After the command
// ends it prints, on stderr, the two lines the benchmark script reads:
//   Elapsed (wall clock) seconds: S
//   Maximum resident set size (kbytes): K
// K is the largest resident set of the command or any process it waited for.
// The exit status is the command's (128 + signal when it was killed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quillon-rusage COMMAND [ARG]...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("quillon-rusage: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("quillon-rusage: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("quillon-rusage: wait4");
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "Elapsed (wall clock) seconds: %.4f\n", seconds);
  std::fprintf(stderr, "Maximum resident set size (kbytes): %ld\n", usage.ru_maxrss);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}
