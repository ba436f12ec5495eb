// quillon-reg: exports, imports and deletes keys of the per-user registry
// store (where Quillon keeps its settings) in the registry editor's text forms.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qlReadFile.h"
#include "qlRegFormat.h"
#include "qlRegistryStore.h"
#include "qlSettingsRoot.h"
#include "qlVersion.h"

namespace {

using ql::reg::TRegistryStore;
using ql::reg::TRegKey;

// The key exported when no KEY is given. main passes defaultKey = true with it, so a store where
// this key is still missing gives a file holding only the header instead of an error.
constexpr const char* kDefaultKey = ql::reg::kSettingsRootFullPath;

// Printed for -h or --help wherever they stand on the command line. The backslashes are C escapes,
// so each path is printed with single backslashes.
const char kUsage[] =
    "Usage: quillon-reg export [KEY]\n"
    "       quillon-reg export --unicode [KEY]\n"
    "       quillon-reg import FILE\n"
    "       quillon-reg delete KEY\n"
    "\n"
    "Exports, imports and deletes keys of the per-user settings store\n"
    "($XDG_CONFIG_HOME/quillon/registry.db, else ~/.config/quillon/registry.db)\n"
    "in the text forms of the Windows registry editor (.reg files).\n"
    "\n"
    "  export [KEY]  print KEY and everything below it (parents before children)\n"
    "                on standard output as REGEDIT4 in UTF-8, for reading and\n"
    "                comparing; KEY defaults to\n"
    "                HKEY_CURRENT_USER\\Software\\Corvane\\Quillon (missing\n"
    "                before Quillon first saved: an empty file)\n"
    "    --unicode   write \"Windows Registry Editor Version 5.00\" in UTF-16LE\n"
    "                with CR LF instead, as the registry editor writes it, for\n"
    "                importing into it\n"
    "  import FILE   write every key and value of FILE (\"-\" for standard input)\n"
    "                in one transaction, and delete what [-KEY], \"name\"=- and\n"
    "                @=- name; either form in UTF-16, UTF-8 or Windows-1252 is\n"
    "                read. A file not in these forms is refused and nothing is\n"
    "                written\n"
    "  delete KEY    remove KEY with everything below it\n"
    "  -h, --help    show this help\n"
    "  --version     show the version\n"
    "\n"
    "KEY is a full path such as HKEY_CURRENT_USER\\Software\\Corvane\\Quillon\n"
    "(HKCU, HKLM, HKCR, HKU and HKCC are accepted for the root).\n";

// Thrown for a bad command line. main catches it apart from other errors, adds a hint to --help
// and exits with 2 instead of 1.
class EUsage final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Splits a KEY argument into root and path. An argument ParseFullPath rejects becomes a usage
// error, so export and delete both end with exit code 2 for it.
ql::reg::TRegFullPath ParseKeyArgument(const std::string& arg) {
  auto path = ql::reg::ParseFullPath(arg);
  if (!path) throw EUsage("\"" + arg + "\" is not a key path under a known root");
  return *path;
}

// The longest wait for another program that is writing the store.
constexpr int kBusyWaitSeconds = 300;

// Opens the store at its default path and waits up to kBusyWaitSeconds while another program
// writes it. Only Export asks for readOnly.
std::unique_ptr<TRegistryStore> OpenStore(bool readOnly = false) {
  const std::string path = TRegistryStore::DefaultPath();
  ql::reg::TRegOpenOptions options;
  options.readOnly = readOnly;
  options.busyWaitMs = kBusyWaitSeconds * 1000;
  // path is captured by value, so the callback keeps its own copy of the name it prints.
  options.onWaiting = [path] {
    std::cerr << "quillon-reg: waiting for another program to finish writing " << path
              << " (at most " << kBusyWaitSeconds << " seconds)\n";
  };
  auto store = std::make_unique<TRegistryStore>(path, std::move(options));
  // A non-empty set-aside path means the old store was replaced by a new one. This is only
  // reported on standard error, and the command goes on with the new store.
  if (!store->SetAsidePath().empty()) {
    std::cerr << "quillon-reg: the store was damaged; it was moved to " << store->SetAsidePath()
              << " and a new one was started\n";
  }
  return store;
}

using TFormatKey = std::string (*)(const ql::regfile::TKeyBlock&);

// Appends key and everything below it, parents before children and subkeys
// in name order, walking with an explicit stack (no depth is too deep).
void ExportKey(const TRegKey& key, const std::string& fullPath, TFormatKey format,
               std::string& out) {
  // A key still to be written, together with the full path its block is printed under.
  struct TPending {
    TRegKey key;
    std::string fullPath;
  };
  std::vector<TPending> pending;
  // OpenSubKey("") gives a key object for key itself that the pending item can own. When it fails,
  // nothing is appended.
  if (auto top = key.OpenSubKey("")) pending.push_back(TPending{std::move(*top), fullPath});
  while (!pending.empty()) {
    // The last pushed item is taken first, so each key is formatted before any of its subkeys (a
    // depth-first walk).
    TPending item = std::move(pending.back());
    pending.pop_back();
    out += format(ql::regfile::TKeyBlock{item.fullPath, item.key.Values()});
    std::vector<std::string> names = item.key.SubKeyNames();
    // Names are pushed in reverse, so the first name ends on top of the stack. For example,
    // subkeys A, B, C are pushed as C, B, A and printed as A, B, C, each followed by its whole
    // subtree before the next sibling.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      // A subkey that cannot be opened is skipped together with everything below it.
      if (auto sub = item.key.OpenSubKey(*it)) {
        pending.push_back(TPending{std::move(*sub), item.fullPath + "\\" + *it});
      }
    }
  }
}

// With no KEY given, a store that holds nothing yet exports as an empty file.
int Export(const std::string& keyArg, bool defaultKey, bool unicode) {
  // An unparsable KEY throws EUsage before the store is opened.
  ql::reg::TRegFullPath path = ParseKeyArgument(keyArg);
  auto store = OpenStore(true);
  // The header and the block formatter are chosen together, so every block matches the header's
  // form.
  const TFormatKey format = unicode ? ql::regfile::FormatKeyUnicode : ql::regfile::FormatKey;
  std::string out = unicode ? ql::regfile::FormatHeaderUnicode() : ql::regfile::FormatHeader();
  {
    // All reads run inside one read transaction, so parents and children come from the same state
    // of the store. Returning below skips Commit.
    ql::reg::TRegTransaction snapshot(*store, ql::reg::TRegTransaction::TMode::Read);
    auto key = store->OpenKey(path.root, path.path);
    // Only a key named on the command line must exist. The default key may be missing, and then
    // only the header is printed.
    if (!key && !defaultKey) {
      std::cerr << "quillon-reg: " << keyArg << ": no such key\n";
      return 1;
    }
    if (key) {
      // The full path starts with the root's long name. A root alone gets no trailing backslash.
      std::string full(ql::reg::RootName(path.root));
      if (!path.path.empty()) full += "\\" + path.path;
      ExportKey(*key, full, format, out);
    }
    snapshot.Commit();
  }
  // The whole text is built first and turned into the UTF-16 file form in one step. REGEDIT4
  // output is written as it was built.
  if (unicode) out = ql::regfile::EncodeUnicodeFile(out);
  std::cout << out;
  std::cout.flush();
  // The flush makes a failed write show up here, so output that cannot be written ends with exit
  // code 1 instead of 0.
  if (!std::cout) {
    std::cerr << "quillon-reg: cannot write to standard output: " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

// Far beyond any settings file, and beyond what the text conversions take.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// The bytes of FILE ("-": standard input), each read once and bounded.
std::string ReadImportFile(const std::string& file) {
  // "-" reads standard input. Any other name is opened through the default file environment, and
  // Import catches EFileOpenError around this call.
  const std::unique_ptr<ql::TReadFile> in =
      file == "-" ? ql::StreamFromDescriptor(STDIN_FILENO, "standard input")
                  : ql::TFileEnv::Default().OpenForReading(file);
  // Reading fails beyond kMaxFileBytes; the text passed along names that limit for the message.
  return ql::ReadWholeFile(*in, kMaxFileBytes, "the 1 GiB a settings file may have");
}

int Import(const std::string& file) {
  std::string text;
  // The file is read and parsed completely before the store is opened, so a file that cannot be
  // read or parsed leaves the store untouched.
  try {
    text = ReadImportFile(file);
  } catch (const ql::EFileOpenError& e) {
    std::cerr << "quillon-reg: cannot open " << file << ": " << e.Reason()
              << "; nothing was imported\n";
    return 1;
  } catch (const ql::EFileReadError& e) {
    std::cerr << "quillon-reg: cannot read " << file << ": " << e.Cause()
              << "; nothing was imported\n";
    return 1;
  }
  std::vector<ql::regfile::TImportBlock> blocks;
  std::vector<std::string> warnings;
  try {
    // The whole file is checked before anything is written. Warnings do not stop the import; they
    // are printed only after a successful parse.
    blocks = ql::regfile::ParseFile(text, &warnings);
  } catch (const ql::regfile::EFormatError& e) {
    std::cerr << "quillon-reg: " << file << ": " << e.what() << "; nothing was imported\n";
    return 1;
  } catch (const std::bad_alloc&) {
    std::cerr << "quillon-reg: " << file
              << ": not enough memory to read its settings; nothing was imported\n";
    return 1;
  }
  for (const std::string& warning : warnings)
    std::cerr << "quillon-reg: warning: " << file << ": " << warning << "\n";
  // The raw text is released before the store work, since the blocks hold everything that is still
  // needed.
  text = std::string();
  auto store = OpenStore();
  // One write transaction spans every block. Each early return below skips Commit, which is what
  // the "nothing was imported" messages depend on.
  ql::reg::TRegTransaction tx(*store);
  // Blocks are applied in file order. A [-KEY] followed by [KEY] therefore deletes the key and
  // then creates it again, and a later value with the same name overwrites an earlier one.
  for (const auto& block : blocks) {
    auto path = ql::reg::ParseFullPath(block.fullPath);  // checked while parsing
    // A removal block removes the key as the delete command does; it has no values to write.
    if (block.removeKey) {
      store->DeleteKey(path->root, path->path);  // a missing key is no error
      continue;
    }
    // The key is created or opened for its values. A null result aborts the whole import before
    // Commit.
    auto key = store->CreateKey(path->root, path->path);
    if (!key) {
      std::cerr << "quillon-reg: cannot create [" << block.fullPath << "]; nothing was imported\n";
      return 1;
    }
    for (const auto& item : block.values) {
      const ql::reg::TRegValue& v = item.value;
      // The "name"=- and @=- lines arrive as items marked for removal of a single value.
      if (item.remove) {
        key->DeleteValue(v.name);  // a missing value is no error
        continue;
      }
      // The value is written with the type and bytes read from the file. A failed write stops the
      // import before Commit.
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
  // A bare root such as HKCU parses with an empty path; refusing it keeps delete from emptying a
  // whole root.
  if (path.path.empty()) throw EUsage("a root key cannot be deleted");
  auto store = OpenStore();
  // A false result is reported as a missing key with exit code 1. This command opens no
  // transaction of its own.
  if (!store->DeleteKey(path.root, path.path)) {
    std::cerr << "quillon-reg: " << keyArg << ": no such key\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name is left out, so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are looked for in every position before the command is checked, so
  // "quillon-reg export --help" prints the help.
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // Exits with 0 when the version line was written and 1 when standard output failed.
    if (a == "--version") return !(std::cout << "quillon-reg " QUILLON_VERSION "\n");
  }
  try {
    if (args.empty()) throw EUsage("missing command");
    const std::string& cmd = args[0];
    if (cmd == "export") {
      bool unicode = false;
      std::vector<std::string> keys;
      // Any other argument starting with "--" is an unknown option. All remaining arguments are
      // taken as keys, and --unicode may stand before or after the key.
      for (std::size_t k = 1; k < args.size(); ++k) {
        if (args[k] == "--unicode") {
          unicode = true;
        } else if (args[k].rfind("--", 0) == 0) {
          throw EUsage("unknown option \"" + args[k] + "\"");
        } else {
          keys.push_back(args[k]);
        }
      }
      // Two or more keys fall through to the wrong-number-of-arguments error below.
      if (keys.size() <= 1)
        return Export(keys.empty() ? kDefaultKey : keys[0], keys.empty(), unicode);
    }
    // import and delete each take exactly one argument after the command.
    if (cmd == "import" && args.size() == 2) return Import(args[1]);
    if (cmd == "delete" && args.size() == 2) return Delete(args[1]);
    // Reaching this point with a known command means its number of arguments was wrong.
    if (cmd != "export" && cmd != "import" && cmd != "delete") {
      throw EUsage("unknown command \"" + cmd + "\"");
    }
    throw EUsage("wrong number of arguments for " + cmd);
  } catch (const EUsage& e) {
    std::cerr << "quillon-reg: " << e.what() << "\n"
              << "Try 'quillon-reg --help' for more information.\n";
    return 2;
  } catch (const std::bad_alloc&) {
    std::cerr << "quillon-reg: not enough memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "quillon-reg: " << e.what() << "\n";
    return 1;
  }
}
