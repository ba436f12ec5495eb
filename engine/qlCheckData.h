// The tables Check List reads: disposable domains, role names, mailbox
// domains for typo suggestions, known real domains, mistyped top-level
// domains, and the Public Suffix List.
//
// The files live in one data folder (layout and sources: data/README.md of
// the source tree): one entry a line, blank lines and lines starting with "#"
// ignored, entries trimmed of blanks. Domains are kept in lower case; role
// names are compared by their key (RoleKey). Loaded once, then only read, from
// any thread.
//
// Where the folder is: DataFolder() answers "<folder of the running
// program>/../share/quillon" when that holds the data (the installed layout),
// else the source tree's data folder compiled in (runs from the build tree and
// the tests).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qlPublicSuffix.h"

namespace ql {

// Hashing and equality of texts that also find std::string keys by
// std::string_view.
struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
struct TTextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
using TTextSet = std::unordered_set<std::string, TTextHash, TTextEqual>;
template <typename T>
using TTextMap = std::unordered_map<std::string, T, TTextHash, TTextEqual>;

// The key a role name is compared by: ASCII letters folded to lower case,
// "-", "_" and "." left out ("No-Reply" and "no_reply" give "noreply").
std::string RoleKey(std::string_view name);

class TCheckData final {
 public:
  // Reads every table from folder; "Cannot open file %s" when one is missing.
  static std::unique_ptr<TCheckData> Load(const std::string& folder);

  // Disposable domains in file order, and their positions by domain.
  std::vector<std::string> disposable;
  TTextMap<uint32_t> disposableIndex;
  // Role names (the first spelling of each key), and their positions by key.
  std::vector<std::string> roles;
  TTextMap<uint32_t> roleIndex;
  // The targets of typo suggestions, nearest first on ties.
  std::vector<std::string> mailboxDomains;
  // Real domains never given a suggestion (the mailbox domains included).
  TTextSet knownDomains;
  // Mistyped top-level domain -> the one meant ("con" -> "com").
  TTextMap<std::string> tldTypos;
  std::unique_ptr<TPublicSuffixList> publicSuffixes;
};

// The data folder by the rule above; empty when neither place holds it.
std::string DataFolder();

// The entries of one data file (comments and blank lines dropped).
std::vector<std::string> ReadDataFile(const std::string& path);

}  // namespace ql
