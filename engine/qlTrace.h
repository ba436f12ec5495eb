/*
 * Prints to stderr the wall-clock and CPU seconds spent since the previous call, labelled by what,
 * only when QL_TRACE is set.
 */
#pragma once
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
namespace ql {
inline void Trace(const char* what) {
  static const bool on = std::getenv("QL_TRACE") != nullptr;
  if (!on) return;
  /* Zero until the first call, which only records the times and prints nothing. */
  static double lastWall = 0, lastCpu = 0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  /* User plus system time of the whole process. */
  const double cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
  if (lastWall != 0) std::fprintf(stderr, "TRACE %-24s wall %.3f cpu %.3f\n", what, wall - lastWall, cpu - lastCpu);
  lastWall = wall;
  lastCpu = cpu;
}
}
