// Engine benchmarks: loading, cleaning and saving address lists.
//
// Data: QUILLON_BENCH_DIR names a folder with emails.adr, remove.adr,
// domain_filter.txt and text_filter.txt (as written by quillon-gen). Without
// it, a synthetic list of 1,000,000 lines is built in memory and written to a
// temporary folder.
//
//   engine_bench --benchmark_filter=Pipeline   load + clean + save, once
//   engine_bench --benchmark_filter=Load|Clean|Save|Sorted
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "qlAddressList.h"
#include "qlCleanList.h"
#include "qlListFiles.h"
#include "qlProgress.h"

namespace {

using ql::TNullProgress;

// Builds the synthetic data once per process (cached in dir) in a folder named after the process
// id; the fixed seed 7 makes every run produce the same lines.
std::string SyntheticDir() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir =
      (std::filesystem::temp_directory_path() / ("ql-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::mt19937_64 rng(7);
  const char* names[] = {"james", "mary", "john", "linda", "eva", "ivan", "mei", "raj", "olga"};
  const char* words[] = {"mail", "post", "net", "web", "data", "spam", "junk", "shop", "home"};
  const char* tlds[] = {"com", "net", "org", "de", "co.uk", "fr"};
  std::string text;
  std::vector<std::string> kept;
  for (int i = 0; i < 1000000; ++i) {
    std::string line;
    const unsigned r = rng() % 100;
    // About 20 of every 100 lines repeat an earlier new line with letters randomly upper-cased;
    // the rest are new and kept for such repeats.
    if (r < 20 && !kept.empty()) {
      line = kept[rng() % kept.size()];
      for (char& c : line) {
        if (rng() % 3 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    } else {
      line = std::string(names[rng() % 9]) + "." + names[rng() % 9] + std::to_string(rng() % 2000) +
             "@" + words[rng() % 9] + words[rng() % 9] + "." + tlds[rng() % 6];
      // Values 93 to 99, about 7 of every 100 new lines, get a space before a random character,
      // never after the last one.
      if (r > 92) line.insert(line.begin() + static_cast<long>(rng() % line.size()), ' ');
      kept.push_back(line);
    }
    text += line + "\r\n";
  }
  std::FILE* f = std::fopen((dir + "/emails.adr").c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  f = std::fopen((dir + "/remove.adr").c_str(), "wb");
  // Every 50th of the new lines goes into the Remove List file.
  for (size_t i = 0; i < kept.size(); i += 50) std::fprintf(f, "%s\r\n", kept[i].c_str());
  std::fclose(f);
  f = std::fopen((dir + "/domain_filter.txt").c_str(), "wb");
  std::fputs("spam\r\njunk.\r\n", f);
  std::fclose(f);
  f = std::fopen((dir + "/text_filter.txt").c_str(), "wb");
  std::fputs("info\r\nraj.mei1\r\n", f);
  std::fclose(f);
  return dir;
}

std::string DataDir() {
  const char* dir = std::getenv("QUILLON_BENCH_DIR");
  // An unset or empty QUILLON_BENCH_DIR falls back to the synthetic data.
  return dir && *dir ? std::string(dir) : SyntheticDir();
}

struct TInputs {
  ql::TAddressList remove, domains, texts;
  TInputs() {
    const std::string dir = DataDir();
    // Case and sorting are set before the file is read, so the Remove List is loaded in that mode.
    remove.SetCaseSensitive(false);
    remove.SetSorted(true);
    ql::OpenListFiles({dir + "/remove.adr"}, false, remove);
    ql::OpenListFiles({dir + "/domain_filter.txt"}, false, domains);
    ql::OpenListFiles({dir + "/text_filter.txt"}, false, texts);
  }
};

void BM_Load(benchmark::State& state) {
  const std::string path = DataDir() + "/emails.adr";
  // DoNotOptimize keeps the load from being optimized away; the counter is set each iteration and
  // keeps the last count.
  for (auto _ : state) {
    ql::TAddressList emails;
    emails.LoadFromFile(path);
    benchmark::DoNotOptimize(emails.Count());
    state.counters["lines"] = emails.Count();
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_Clean(benchmark::State& state) {
  const std::string path = DataDir() + "/emails.adr";
  TInputs in;
  TNullProgress progress;
  for (auto _ : state) {
    // Cleaning changes the list, so each iteration reloads it with timing paused and only
    // CleanList is measured; the inputs are read once, outside the loop.
    state.PauseTiming();
    ql::TAddressList emails;
    emails.LoadFromFile(path);
    state.ResumeTiming();
    ql::CleanList(emails, in.domains, in.texts, in.remove, progress);
    state.counters["kept"] = emails.Count();
  }
}
BENCHMARK(BM_Clean)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  const std::string dir = DataDir();
  ql::TAddressList emails;
  emails.LoadFromFile(dir + "/emails.adr");
  const std::string out = (std::filesystem::temp_directory_path() / "ql-bench-save.adr").string();
  // The list is loaded once; each iteration writes it over the same temporary file, which is
  // removed at the end.
  for (auto _ : state) ql::SaveListFile(out, false, emails);
  std::filesystem::remove(out);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// Offering a whole file to a sorted list (reading it into the Remove List).
void BM_SortedLoad(benchmark::State& state) {
  const std::string path = DataDir() + "/emails.adr";
  for (auto _ : state) {
    ql::TAddressList list;
    list.SetSorted(true);
    ql::OpenListFiles({path}, false, list);
    state.counters["lines"] = list.Count();
  }
}
BENCHMARK(BM_SortedLoad)->Unit(benchmark::kMillisecond);

// The whole batch clean: load, clean, save, once.
void BM_Pipeline(benchmark::State& state) {
  const std::string dir = DataDir();
  const std::string out = (std::filesystem::temp_directory_path() / "ql-bench-clean.adr").string();
  TNullProgress progress;
  for (auto _ : state) {
    // The filters and Remove List are read inside the loop, so their loading counts in the
    // pipeline time, unlike in BM_Clean.
    TInputs in;
    ql::TAddressList emails;
    ql::OpenListFiles({dir + "/emails.adr"}, false, emails);
    ql::CleanList(emails, in.domains, in.texts, in.remove, progress);
    ql::SaveListFile(out, false, emails);
    state.counters["kept"] = emails.Count();
  }
  std::filesystem::remove(out);
}
// Iterations(1) runs the whole pipeline exactly once instead of letting the library repeat it.
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Supplies main, which parses options such as --benchmark_filter and runs the registered
// benchmarks.
BENCHMARK_MAIN();
