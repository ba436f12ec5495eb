// Reading registry files: a long hex list, the form in which export writes
// binary values and texts that are not plain UTF-8. The time per byte should
// not grow with the size of the value.
#include <benchmark/benchmark.h>

#include <string>

#include "qlRegFormat.h"

namespace {

// A REGEDIT4 file with one binary value of `size` bytes, 25 bytes a line.
std::string LongHexFile(std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Big]\n\"blob\"=hex:";
  for (std::size_t i = 0; i < size; ++i) {
    unsigned b = (i * 7 + 3) & 0xff;
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
    if (i + 1 < size) text += (i % 25 == 24) ? ",\\\n  " : ",";
  }
  return text + "\n";
}

void BM_ParseLongHexList(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::string file = LongHexFile(size);
  for (auto _ : state) {
    auto blocks = ql::regfile::ParseFile(file);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ParseLongHexList)->Arg(320 << 10)->Arg(1280 << 10)->Unit(benchmark::kMillisecond);

// The same value in the Unicode form: UTF-16LE with CR LF.
void BM_ParseUnicodeFile(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::string text = LongHexFile(size);
  std::string utf8 = "Windows Registry Editor Version 5.00" + text.substr(8);
  std::string crlf;
  for (char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::string file = ql::regfile::EncodeUnicodeFile(crlf);
  for (auto _ : state) {
    auto blocks = ql::regfile::ParseFile(file);
    benchmark::DoNotOptimize(blocks);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ParseUnicodeFile)->Arg(1280 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
