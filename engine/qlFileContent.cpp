// Looking ahead in list files: the first NUL byte and a binary start.
#include "qlFileContent.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace ql {
namespace {

// The offset of the first NUL byte in [from, to) of the file (to the file's
// end when to is -1), or -1; a read that fails ends the search (the reader
// reports it).
long long FirstNul(TReadFile& file, long long from, long long to) noexcept {
  std::vector<char> buffer;
  long long offset = from;
  try {
    buffer.resize(size_t{1} << 20);
    while (to < 0 || offset < to) {
      size_t want = buffer.size();
      if (to >= 0) want = static_cast<size_t>(std::min<long long>(to - offset, want));
      const size_t n = file.ReadAt(static_cast<uint64_t>(offset), buffer.data(), want);
      if (n == 0) break;
      if (const void* nul = std::memchr(buffer.data(), '\0', n)) {
        return offset + (static_cast<const char*>(nul) - buffer.data());
      }
      offset += static_cast<long long>(n);
    }
  } catch (...) {
    // no finding then
  }
  return -1;
}

bool IsControl(unsigned char c) {
  if (c == 0x7F) return true;
  if (c >= 0x20) return false;
  return c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r';
}

}  // namespace

std::optional<TNulStop> FindNulStop(TReadFile& file) noexcept {
  if (!file.IsRegular()) return std::nullopt;
  const auto size = static_cast<long long>(file.Size());
  long long nul = -1;
  if (size >= (8LL << 20) && std::thread::hardware_concurrency() > 1) {
    long long upper = -1;
    std::thread helper;
    try {
      helper = std::thread([&] { upper = FirstNul(file, size / 2, -1); });
    } catch (...) {
      // searched below, on this thread
    }
    nul = FirstNul(file, 0, helper.joinable() ? size / 2 : -1);
    if (helper.joinable()) {
      helper.join();
      if (nul < 0) nul = upper;
    }
  } else {
    nul = FirstNul(file, 0, -1);
  }
  if (nul < 0) return std::nullopt;
  const auto offset = static_cast<uint64_t>(nul);
  return TNulStop{offset, file.Size() > offset ? file.Size() - offset : 0};
}

std::optional<TNulStop> FindNulStop(const std::string& path, const TFileEnv& env) noexcept {
  try {
    if (!env.IsRegularFile(path)) return std::nullopt;
    const std::unique_ptr<TReadFile> file = env.OpenForReading(path);
    return FindNulStop(*file);
  } catch (...) {
    return std::nullopt;  // the reader reports it
  }
}

std::string NulStopText(const TNulStop& stop) {
  return "reading stopped at a NUL byte at offset " + std::to_string(stop.offset) +
         "; the rest of the file (" + std::to_string(stop.unread) +
         (stop.unread == 1 ? " byte" : " bytes") + ") was ignored";
}

bool LooksBinary(std::string_view head) {
  head = head.substr(0, kBinaryHeadBytes);
  size_t controls = 0;
  for (const char c : head) {
    if (c == '\0') return true;
    if (IsControl(static_cast<unsigned char>(c))) ++controls;
  }
  return controls * 10 > head.size();
}

bool LooksBinaryFile(const std::string& path, const TFileEnv& env) noexcept {
  try {
    if (!env.IsRegularFile(path)) return false;
    const std::unique_ptr<TReadFile> file = env.OpenForReading(path);
    if (!file->IsRegular()) return false;
    std::string head(kBinaryHeadBytes, '\0');
    size_t have = 0;
    while (have < head.size()) {
      const size_t n = file->ReadAt(have, head.data() + have, head.size() - have);
      if (n == 0) break;
      have += n;
    }
    head.resize(have);
    return LooksBinary(head);
  } catch (...) {
    return false;  // the reader reports it
  }
}

}  // namespace ql
