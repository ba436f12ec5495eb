// Fuzz target: the section stream reader. A stream it refuses leaves the tree
// exactly as it was; a stream it accepts is written back and reads again to
// the same bytes.
#include <QBuffer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rsStorage.h"
#include "rsStorageException.h"

using namespace ql;

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

std::string Stream(TrsStorage& s, const std::string& path) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  s.SaveSectionToStream(path, &buffer);
  return buffer.data().toStdString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrsStorage s;
  s.WriteInteger("\\Keep\\Int", 7);
  s.WriteString("\\Target\\Old", "old");
  const std::string before = Stream(s, "");
  try {
    s.LoadSectionFromStream("Target", reinterpret_cast<const char*>(data),
                            static_cast<int64_t>(size));
  } catch (const TrsException&) {
    Check(Stream(s, "") == before, "a refused stream changed the tree");
    return 0;
  }
  const std::string once = Stream(s, "Target");
  TrsStorage again;
  again.LoadSectionFromStream("Target", once.data(), static_cast<int64_t>(once.size()));
  Check(Stream(again, "Target") == once, "a written stream reads back differently");
  return 0;
}
