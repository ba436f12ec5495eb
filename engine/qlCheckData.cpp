/*
 * Loads the check tables from one data folder into a TCheckData, and finds that folder.
 * ReadDataFile yields the trimmed entries of one file; Load lower-cases domains, keeps the first
 * of any duplicates, and records each kept entry's position in an index map. DataFolder tries the
 * installed layout beside the running program, then the compiled-in source folder.
 */
#include "qlCheckData.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>

#include "qlAsciiFold.h"
#include "qlErrors.h"

namespace ql {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
  return out;
}

// Any filesystem error, such as a missing folder, gives false instead of throwing.
bool HoldsData(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "disposable" / "domains.txt", error);
}

}  // namespace

std::string RoleKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (const char c : name) {
    if (c == '-' || c == '_' || c == '.') continue;
    key += static_cast<char>(FoldAsciiByte(static_cast<unsigned char>(c)));
  }
  return key;
}

std::vector<std::string> ReadDataFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileOpenError(path);
  std::vector<std::string> entries;
  std::string line;
  // A CRLF file's trailing "\r" is trimmed with the blanks, so "  a.com \r" gives "a.com"; a line
  // that is blank, or whose first non-blank is "#", is skipped.
  while (std::getline(in, line)) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(" \t\r");
    entries.push_back(line.substr(first, last - first + 1));
  }
  // Only bad() counts as a read error, since getline sets fail and eof at a normal end of file.
  if (in.bad()) throw EFileOpenError(path);
  return entries;
}

std::unique_ptr<TCheckData> TCheckData::Load(const std::string& folder) {
  auto data = std::make_unique<TCheckData>();
  const std::string base = folder + "/";

  for (const std::string& entry : ReadDataFile(base + "disposable/domains.txt")) {
    std::string domain = Lower(entry);
    // A repeated domain keeps its first position, so each index value is that domain's place in
    // disposable.
    if (data->disposableIndex.count(domain)) continue;
    data->disposableIndex.emplace(domain, static_cast<uint32_t>(data->disposable.size()));
    data->disposable.push_back(std::move(domain));
  }

  for (const char* file :
       {"roles/rfc2142.txt", "roles/curated.txt", "roles/role-based-email-addresses.txt"}) {
    for (const std::string& name : ReadDataFile(base + file)) {
      std::string key = RoleKey(name);
      // A name with no key (such as "-.-") is dropped; later spellings of a known key are ignored.
      if (key.empty() || data->roleIndex.count(key)) continue;
      data->roleIndex.emplace(std::move(key), static_cast<uint32_t>(data->roles.size()));
      data->roles.push_back(Lower(name));
    }
  }

  // This must run before known-domains.txt is read, or a mailbox domain listed there too would be
  // skipped here.
  for (const std::string& entry : ReadDataFile(base + "typos/mailbox-domains.txt")) {
    std::string domain = Lower(entry);
    if (!data->knownDomains.insert(domain).second) continue;
    data->mailboxDomains.push_back(std::move(domain));
  }
  for (const std::string& entry : ReadDataFile(base + "typos/known-domains.txt"))
    data->knownDomains.insert(Lower(entry));
  for (const std::string& entry : ReadDataFile(base + "typos/tld-typos.txt")) {
    // For "con com", blank is 3 and meant is 4; a line without a blank gives npos for both.
    const size_t blank = entry.find_first_of(" \t");
    const size_t meant = entry.find_first_not_of(" \t", blank);
    if (blank == std::string::npos || meant == std::string::npos)
      throw EEngineError("Bad line in " + base + "typos/tld-typos.txt: " + entry);
    data->tldTypos.emplace(Lower(entry.substr(0, blank)), Lower(entry.substr(meant)));
  }

  data->publicSuffixes = std::make_unique<TPublicSuffixList>();
  return data;
}

std::string DataFolder() {
  char self[PATH_MAX];
  // readlink does not add a terminator, so only n bytes are used.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::filesystem::path program(std::string(self, static_cast<size_t>(n)));
    const std::filesystem::path installed =
        program.parent_path().parent_path() / QUILLON_INSTALL_DATA_DIR;
    if (HoldsData(installed)) return installed.string();
  }
  if (HoldsData(QUILLON_SOURCE_DATA_DIR)) return QUILLON_SOURCE_DATA_DIR;
  return {};
}

}  // namespace ql
