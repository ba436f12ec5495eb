// Engine benchmarks of address import and domain statistics, the parts the
// window calls (the list already loaded, no file writing).
//
// Data: QUILLON_BENCH_DIR names a folder with emails.adr and contacts.csv (as
// written by "quillon-gen LINES DIR --csv"). Without it, a 1,000,000-line list
// and a 1,000,000-record export are built in a temporary folder.
//
//   import_bench --benchmark_filter=Import|CountDomains
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qlAddressImport.h"
#include "qlAddressList.h"
#include "qlDomainStats.h"
#include "qlListFiles.h"

namespace {

std::string SyntheticDir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = (std::filesystem::temp_directory_path() / ("ql-import-bench-" + std::to_string(getpid())))
            .string();
  std::filesystem::create_directories(dir);
  std::mt19937_64 rng(11);
  const char* names[] = {"james", "mary", "john", "linda", "eva", "ivan", "mei", "raj", "olga"};
  const char* words[] = {"mail", "post", "net", "web", "data", "spam", "junk", "shop", "home"};
  const char* tlds[] = {"com", "net", "org", "de", "co.uk", "fr"};
  std::string list, csv = "Name,Email Address,Company,Notes\r\n";
  for (int i = 0; i < 1000000; ++i) {
    const std::string name = names[rng() % 9];
    const std::string address = name + "." + names[rng() % 9] + std::to_string(rng() % 2000) + "@" +
                                words[rng() % 9] + words[rng() % 9] + "." + tlds[rng() % 6];
    list += address + "\r\n";
    csv += name + "," + address + ",\"Acme, Inc.\"," +
           (rng() % 20 == 0 ? "\"two\r\nlines\"" : std::string()) + "\r\n";
  }
  for (const auto& [file, text] :
       {std::pair{"/emails.adr", &list}, std::pair{"/contacts.csv", &csv}}) {
    std::FILE* f = std::fopen((dir + file).c_str(), "wb");
    std::fwrite(text->data(), 1, text->size(), f);
    std::fclose(f);
  }
  return dir;
}

std::string DataDir() {
  const char* dir = std::getenv("QUILLON_BENCH_DIR");
  return dir && *dir ? std::string(dir) : SyntheticDir();
}

// File > Import of a CSV export into an empty Email List.
void BM_ImportCsv(benchmark::State& state) {
  const std::string path = DataDir() + "/contacts.csv";
  for (auto _ : state) {
    ql::TAddressList emails;
    ql::ImportAddressFiles({path}, {}, emails);
    state.counters["addresses"] = emails.Count();
  }
}
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond);

// Domain statistics of a loaded Email List.
void BM_CountDomains(benchmark::State& state) {
  ql::TAddressList emails;
  ql::OpenListFiles({DataDir() + "/emails.adr"}, false, emails);
  for (auto _ : state) {
    const ql::TDomainStats stats = ql::CountDomains(emails);
    state.counters["lines"] = static_cast<double>(stats.lines);
    state.counters["domains"] = static_cast<double>(stats.domains.size());
  }
}
BENCHMARK(BM_CountDomains)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
