// Fuzz target: the plain and quoted list readers, then Clean List.
//
// Input: one flag byte (bit 0: read in the quoted format; bit 1: keep
// international addresses), the bytes of a list
// file, and after the first 0xFF byte a comma text that fills the Remove List
// and both filter lists. Checks: Clean List's result is sorted without
// duplicates and holds no line of the Remove List, and its comma text reads
// back to the same lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qlAddressList.h"
#include "qlCleanList.h"
#include "qlListFiles.h"
#include "qlProgress.h"

namespace {

std::string TempFile() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/quillon-fuzz-list-" +
           std::to_string(::getpid()) + ".adr";
  }();
  return path;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool quoted = (data[0] & 1) != 0;
  ql::TCleanOptions options;
  options.keepInternational = (data[0] & 2) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\xFF');
  const std::string_view file = rest.substr(0, split);
  const std::string_view comma =
      split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

  const std::string path = TempFile();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  } else {
    return 0;
  }

  ql::TAddressList emails;
  emails.SetCaseSensitive(false);
  ql::OpenListFiles({path, path}, quoted, emails);
  for (int i = 0; i < emails.Count(); ++i) {
    Check(emails.Get(i).find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
          "a line read from a file holds CR, LF or NUL");
  }

  ql::TAddressList removes;
  removes.SetCaseSensitive(false);
  removes.SetSorted(true);
  removes.SetCommaText(comma);
  ql::TAddressList domains;
  domains.SetCommaText(comma);
  ql::TAddressList texts;
  texts.SetCommaText(comma.substr(comma.size() / 2));

  ql::TNullProgress progress;
  ql::CleanList(emails, domains, texts, removes, progress, options);

  ql::TAddressList sorted;
  sorted.SetCaseSensitive(false);
  sorted.SetSorted(true);
  sorted.AddList(emails);
  Check(sorted.Count() == emails.Count(), "duplicates survived Clean List");
  for (int i = 0; i < emails.Count(); ++i) {
    Check(sorted.Get(i) == emails.Get(i), "Clean List's result is not in order");
    int at = 0;
    Check(!removes.Find(emails.Get(i), at), "a line of the Remove List survived Clean List");
  }

  ql::TAddressList back;
  back.SetCommaText(emails.GetCommaText());
  Check(back.Count() == emails.Count(), "comma text lost or added lines");
  for (int i = 0; i < emails.Count(); ++i) {
    Check(back.Get(i) == emails.Get(i), "comma text changed a line");
  }
  return 0;
}
