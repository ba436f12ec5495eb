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
#include "qlSettingsRoot.h"
#include "quillon-reg-format.h"

namespace {

using ql::reg::TRegistryStore;
using ql::reg::TRegKey;

constexpr const char* kDefaultKey = ql::reg::kSettingsRootFullPath;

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
    "                HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\n"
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

void ExportKey(const TRegKey& key, const std::string& fullPath, std::string& out) {
  out += ql::regfile::FormatKey(ql::regfile::TKeyBlock{fullPath, key.Values()});
  for (const std::string& name : key.SubKeyNames()) {
    if (auto sub = key.OpenSubKey(name)) ExportKey(*sub, fullPath + "\\" + name, out);
  }
}

int Export(const std::string& keyArg) {
  ql::reg::TRegFullPath path = ParseKeyArgument(keyArg);
  auto store = OpenStore();
  std::string out = ql::regfile::FormatHeader();
  {
    ql::reg::TRegTransaction snapshot(*store, ql::reg::TRegTransaction::TMode::Read);
    auto key = store->OpenKey(path.root, path.path);
    if (!key) {
      std::cerr << "quillon-reg: " << keyArg << ": no such key\n";
      return 1;
    }
    std::string full(ql::reg::RootName(path.root));
    if (!path.path.empty()) full += "\\" + path.path;
    ExportKey(*key, full, out);
    snapshot.Commit();
  }
  std::cout << out;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quillon-reg: cannot write to standard output\n";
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
      return Export(args.size() == 2 ? args[1] : kDefaultKey);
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
