// List files: opening several files into a list and saving a list (through
// the safe writer of qlAtomicFile).
#include "qlListFiles.h"

#include "qlAddressListImpl.h"
#include "qlErrors.h"

namespace ql {

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  TAtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

std::vector<std::string> ReadPlainLines(const std::string& path) {
  TAddressList list;
  list.LoadFromFile(path);
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list.Get(i));
  return lines;
}

void OpenListFiles(const std::vector<std::string>& paths, bool quoted, TAddressList& target) {
  TListData& d = TAddressListAccess::Of(target);
  for (const std::string& path : paths) {
    // The file's bytes go straight into the target's arena; its lines (or
    // the addresses inside them) are offered as one AddList.
    d.Compact();
    TEntryArray lines;
    ReadPlainFileToArena(d, path, lines);
    if (quoted) {
      size_t out = 0;
      for (size_t i = 0; i < lines.size(); ++i) {
        const uint64_t e = lines[i];
        const std::string_view v = d.View(e);
        if (v.empty()) continue;
        const size_t start = v.front() == '"' ? 1 : 0;
        const size_t q = v.find('"', start);
        if (q == std::string_view::npos) continue;
        lines[out++] = d.MakeEntry(EntryOffset(e) + start, q - start);
      }
      lines.resize(out);
    }
    TUpdateGuard guard(target);
    d.AddEntries(lines);
  }
}

void SaveListFile(const std::string& path, bool quoted, const TAddressList& source) {
  TAtomicFileWriter writer(path);
  WriteListLines(source, quoted, writer);
  writer.Commit();
}

}  // namespace ql
