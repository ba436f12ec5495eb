// quillon-reg: exports, imports and deletes keys of the per-user registry
// store (where Quillon keeps its settings) in the REGEDIT4 text form.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qlRegistryStore.h"
#include "quillon-reg-format.h"

namespace {

using ql::reg::TRegistryStore;
using ql::reg::TRegKey;

constexpr const char* kDefaultKey = "HKEY_CURRENT_USER\\Software\\Corvane\\Quillon";

const char kUsage[] =
    "Usage: quillon-reg export [KEY]\n"
    "       quillon-reg import FILE\n"
    "       quillon-reg delete KEY\n"
    "\n"
    "Exports, imports and deletes keys of the per-user settings store\n"
    "($XDG_CONFIG_HOME/quillon/registry.db, else ~/.config/quillon/registry.db)\n"
    "in the REGEDIT4 text form.\n"
    "\n"
    "  export [KEY]  print KEY and everything below it (parents before children)\n"
    "                on standard output; KEY defaults to\n"
    "                HKEY_CURRENT_USER\\Software\\Corvane\\Quillon (missing\n"
    "                before Quillon first saved: an empty REGEDIT4 file)\n"
    "  import FILE   write every key and value of FILE (\"-\" for standard input)\n"
    "                in one transaction; a file not in the REGEDIT4 form is refused\n"
    "                and nothing is written\n"
    "  delete KEY    remove KEY with everything below it\n"
    "  -h, --help    show this help\n"
    "\n"
    "KEY is a full path such as HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\n"
    "(HKCU, HKLM, HKCR, HKU and HKCC are accepted for the root).\n";

class EUsage final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ql::reg::TRegFullPath ParseKeyArgument(const std::string& arg) {
  auto path = ql::reg::ParseFullPath(arg);
  if (!path) throw EUsage("\"" + arg + "\" is not a key path under a known root");
  return *path;
}

std::unique_ptr<TRegistryStore> OpenStore() {
  auto store = std::make_unique<TRegistryStore>();
  if (!store->SetAsidePath().empty()) {
    std::cerr << "quillon-reg: the store was damaged; it was moved to " << store->SetAsidePath()
              << " and a new one was started\n";
  }
  return store;
}

// Appends key and everything below it, parents before children and subkeys
// in name order, walking with an explicit stack (no depth is too deep).
void ExportKey(const TRegKey& key, const std::string& fullPath, std::string& out) {
  struct TPending {
    TRegKey key;
    std::string fullPath;
  };
  std::vector<TPending> pending;
  if (auto top = key.OpenSubKey("")) pending.push_back(TPending{std::move(*top), fullPath});
  while (!pending.empty()) {
    TPending item = std::move(pending.back());
    pending.pop_back();
    out += ql::regfile::FormatKey(ql::regfile::TKeyBlock{item.fullPath, item.key.Values()});
    std::vector<std::string> names = item.key.SubKeyNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (auto sub = item.key.OpenSubKey(*it)) {
        pending.push_back(TPending{std::move(*sub), item.fullPath + "\\" + *it});
      }
    }
  }
}

// With no KEY given, a store that holds nothing yet exports as an empty file.
int Export(const std::string& keyArg, bool defaultKey) {
  ql::reg::TRegFullPath path = ParseKeyArgument(keyArg);
  auto store = OpenStore();
  std::string out = ql::regfile::FormatHeader();
  {
    ql::reg::TRegTransaction snapshot(*store, ql::reg::TRegTransaction::TMode::Read);
    auto key = store->OpenKey(path.root, path.path);
    if (!key && !defaultKey) {
      std::cerr << "quillon-reg: " << keyArg << ": no such key\n";
      return 1;
    }
    if (key) {
      std::string full(ql::reg::RootName(path.root));
      if (!path.path.empty()) full += "\\" + path.path;
      ExportKey(*key, full, out);
    }
    snapshot.Commit();
  }
  std::cout << out;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quillon-reg: cannot write to standard output: " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

int Import(const std::string& file) {
  std::string text;
  if (file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "quillon-reg: cannot open " << file << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
      std::cerr << "quillon-reg: cannot read " << file << "\n";
      return 1;
    }
  }
  std::vector<ql::regfile::TKeyBlock> blocks;
  try {
    blocks = ql::regfile::ParseFile(text);
  } catch (const ql::regfile::EFormatError& e) {
    std::cerr << "quillon-reg: " << file << ": " << e.what() << "; nothing was imported\n";
    return 1;
  }
  auto store = OpenStore();
  ql::reg::TRegTransaction tx(*store);
  for (const auto& block : blocks) {
    auto path = ql::reg::ParseFullPath(block.fullPath);  // checked while parsing
    auto key = store->CreateKey(path->root, path->path);
    if (!key) {
      std::cerr << "quillon-reg: cannot create [" << block.fullPath << "]; nothing was imported\n";
      return 1;
    }
    for (const auto& v : block.values) {
      if (!key->SetValue(v.name, v.type, v.data)) {
        std::cerr << "quillon-reg: cannot write a value of [" << block.fullPath
                  << "]; nothing was imported\n";
        return 1;
      }
    }
  }
  tx.Commit();
  return 0;
}

int Delete(const std::string& keyArg) {
  ql::reg::TRegFullPath path = ParseKeyArgument(keyArg);
  if (path.path.empty()) throw EUsage("a root key cannot be deleted");
  auto store = OpenStore();
  if (!store->DeleteKey(path.root, path.path)) {
    std::cerr << "quillon-reg: " << keyArg << ": no such key\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  try {
    if (args.empty()) throw EUsage("missing command");
    const std::string& cmd = args[0];
    if (cmd == "export" && args.size() <= 2)
      return Export(args.size() == 2 ? args[1] : kDefaultKey, args.size() == 1);
    if (cmd == "import" && args.size() == 2) return Import(args[1]);
    if (cmd == "delete" && args.size() == 2) return Delete(args[1]);
    if (cmd != "export" && cmd != "import" && cmd != "delete") {
      throw EUsage("unknown command \"" + cmd + "\"");
    }
    throw EUsage("wrong number of arguments for " + cmd);
  } catch (const EUsage& e) {
    std::cerr << "quillon-reg: " << e.what() << "\n"
              << "Try 'quillon-reg --help' for more information.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quillon-reg: " << e.what() << "\n";
    return 1;
  }
}
