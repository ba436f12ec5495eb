// quillon-checkbench: Check List against Clean List on the same list.
//
//   quillon-checkbench DIR [--rounds N]
//
// DIR holds the files quillon-gen writes (emails.adr, remove.adr,
// domain_filter.txt, text_filter.txt). Loads emails.adr once, then runs, N
// times each (default 3) and alternately, Clean List on a fresh copy of the
// list and all three checks on the list, and prints the median time of each,
// their ratio (Check List / Clean List), the findings, and the memory the
// checks take on top of the list: the peak resident memory while they run
// against the resident memory the loaded list added. Reading the files is
// never timed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlCheckData.h"
#include "qlCheckList.h"
#include "qlCleanList.h"
#include "qlListFiles.h"
#include "qlProgress.h"

namespace {

// "VmRSS" or "VmHWM" of this process, in KiB.
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}

// Makes VmHWM start again from the current resident memory.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quillon-checkbench DIR [--rounds N]\n");
    return 2;
  }
  const std::string dir = argv[1];
  int rounds = 3;
  if (argc >= 4 && std::string(argv[2]) == "--rounds") rounds = std::max(1, std::atoi(argv[3]));

  const auto data = ql::TCheckData::Load(ql::DataFolder());
  ql::TAddressList remove, domains, texts;
  remove.SetCaseSensitive(false);
  remove.SetSorted(true);
  ql::OpenListFiles({dir + "/remove.adr"}, false, remove);
  ql::OpenListFiles({dir + "/domain_filter.txt"}, false, domains);
  ql::OpenListFiles({dir + "/text_filter.txt"}, false, texts);

  const long before = StatusKiB("VmRSS");
  ql::TAddressList emails;
  emails.SetCaseSensitive(false);
  ql::OpenListFiles({dir + "/emails.adr"}, false, emails);
  const long listKiB = StatusKiB("VmRSS") - before;

  ql::TNullProgress progress;
  std::vector<double> clean, check;
  long peakKiB = 0;
  ql::TCheckResult result;
  for (int round = 0; round < rounds; ++round) {
    // The checks first: in the first round nothing freed before can lend
    // them memory, so the peak is theirs.
    result = ql::TCheckResult();
    const long resident = StatusKiB("VmRSS");
    ResetPeak();
    auto start = std::chrono::steady_clock::now();
    result = ql::CheckList(emails, *data, {}, progress);
    check.push_back(Seconds(start));
    if (round == 0) peakKiB = StatusKiB("VmHWM") - resident;

    ql::TAddressList copy;
    copy.SetCaseSensitive(false);
    copy.Assign(emails);
    start = std::chrono::steady_clock::now();
    ql::CleanList(copy, domains, texts, remove, progress);
    clean.push_back(Seconds(start));
  }

  const double cleanMedian = Median(clean);
  const double checkMedian = Median(check);
  std::printf("lines           %d (%llu pass the address check)\n", emails.Count(),
              static_cast<unsigned long long>(result.checked));
  std::printf("findings        %llu disposable, %llu role, %llu typo\n",
              static_cast<unsigned long long>(result.counts[0]),
              static_cast<unsigned long long>(result.counts[1]),
              static_cast<unsigned long long>(result.counts[2]));
  std::printf("Clean List      %.3f s (median of %d)\n", cleanMedian, rounds);
  std::printf("Check List      %.3f s (median of %d)\n", checkMedian, rounds);
  std::printf("ratio           %.2f (Check List / Clean List)\n", checkMedian / cleanMedian);
  std::printf("list memory     %ld MiB\n", listKiB / 1024);
  std::printf(
      "checks' memory  %ld MiB on top (%.2fx the list with it)\n", peakKiB / 1024,
      listKiB > 0 ? static_cast<double>(listKiB + peakKiB) / static_cast<double>(listKiB) : 0.0);
  return 0;
}
