// Fuzz target: the registry file reader (both forms, every encoding). The keys
// and values of a file it accepts are written back by the REGEDIT4 writer
// (unless a name cannot be written on one line), and that text reads back to
// the same keys and values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "qlRegFormat.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// The keys and values a file sets; deletions are left out.
std::vector<ql::regfile::TKeyBlock> Writes(const std::vector<ql::regfile::TImportBlock>& blocks) {
  std::vector<ql::regfile::TKeyBlock> out;
  for (const auto& block : blocks) {
    if (block.removeKey) continue;
    ql::regfile::TKeyBlock key{block.fullPath, {}};
    for (const auto& v : block.values) {
      if (!v.remove) key.values.push_back(v.value);
    }
    out.push_back(std::move(key));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ql::regfile::TKeyBlock> blocks;
  try {
    blocks = Writes(ql::regfile::ParseFile(text));
  } catch (const ql::regfile::EFormatError&) {
    return 0;
  }
  std::string written = ql::regfile::FormatHeader();
  try {
    for (const auto& block : blocks) written += ql::regfile::FormatKey(block);
  } catch (const std::runtime_error&) {
    return 0;  // a name with a line break: refused by the writer
  }
  std::vector<ql::regfile::TKeyBlock> again;
  try {
    again = Writes(ql::regfile::ParseFile(written));
  } catch (const ql::regfile::EFormatError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    Check(false, "the reader refuses what the writer wrote");
  }
  Check(again.size() == blocks.size(), "a different number of keys read back");
  for (size_t i = 0; i < blocks.size(); ++i) {
    Check(again[i].fullPath == blocks[i].fullPath, "a key path changed");
    Check(again[i].values == blocks[i].values, "values changed");
  }
  return 0;
}
