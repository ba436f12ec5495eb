// The engine's file seam: every reader opens its files through a TFileEnv, so
// read faults, streams and size bounds are tried here with files held in
// memory; FIFOs and folders with real ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "list_testutil.h"
#include "qlAddressImport.h"
#include "qlAddressList.h"
#include "qlListFiles.h"
#include "qlReadFile.h"

namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

// A file held in memory: a regular file (its size known) or a stream; reads
// fail with failWith once failAfter bytes were given.
struct TMemoryFile {
  std::string bytes;
  bool regular = true;
  size_t failAfter = SIZE_MAX;
  int failWith = EIO;
  uint64_t claimedSize = 0;  // a regular file's size when not bytes.size()
};

class TMemoryReadFile final : public ql::TReadFile {
 public:
  TMemoryReadFile(const std::string& path, const TMemoryFile& file, int& reads)
      : TReadFile(
            path, file.regular,
            file.regular ? (file.claimedSize != 0 ? file.claimedSize : file.bytes.size()) : 0),
        file_(file),
        reads_(reads) {}
  size_t Read(char* buffer, size_t n) override {
    const size_t got = ReadAt(at_, buffer, n);
    at_ += got;
    return got;
  }
  size_t ReadAt(uint64_t offset, char* buffer, size_t n) override {
    ++reads_;
    if (offset >= file_.failAfter) throw ql::EFileReadError(Path(), file_.failWith);
    const size_t end = std::min({file_.bytes.size(), file_.failAfter, offset + n});
    if (offset >= end) return 0;
    std::memcpy(buffer, file_.bytes.data() + offset, end - offset);
    return end - offset;
  }

 private:
  const TMemoryFile& file_;
  int& reads_;
  uint64_t at_ = 0;
};

class TMemoryEnv final : public ql::TFileEnv {
 public:
  std::map<std::string, TMemoryFile> files;
  mutable int reads = 0;

  std::unique_ptr<ql::TReadFile> OpenForReading(const std::string& path) const override {
    auto it = files.find(path);
    if (it == files.end()) throw ql::EFileOpenError(path, ENOENT);
    return std::make_unique<TMemoryReadFile>(path, it->second, reads);
  }
  bool IsRegularFile(const std::string& path) const override {
    auto it = files.find(path);
    return it != files.end() && it->second.regular;
  }
};

std::string ReadErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const ql::EFileReadError& e) {
    return e.what();
  }
  return "read";
}

}  // namespace

// A read that fails part way names the file and the system's reason; the
// files before it stay added, the failing one adds nothing.
TEST(FileSeam, AReadFaultStopsEveryReaderWithTheReason) {
  TMemoryEnv env;
  env.files["one.adr"] = {"a@x.y\r\nb@x.y\r\n"};
  env.files["bad.adr"] = {"c@x.y\r\nd@x.y\r\n", true, 7};
  env.files["bad.csv"] = {"email\nc@x.y\n", false, 6};

  ql::TAddressList list;
  EXPECT_EQ(ReadErrorOf([&] {
              ql::OpenListFiles({"one.adr", "bad.adr"}, false, list, nullptr, env);
            }),
            "Cannot read file bad.adr: Input/output error");
  EXPECT_EQ(ql::test::Lines(list), (V{"a@x.y", "b@x.y"}));

  ql::TAddressList loaded;
  EXPECT_EQ(ReadErrorOf([&] { loaded.LoadFromFile("bad.adr", env); }),
            "Cannot read file bad.adr: Input/output error");
  EXPECT_EQ(ReadErrorOf([&] { ql::ReadPlainLines("bad.adr", env); }),
            "Cannot read file bad.adr: Input/output error");

  ql::TAddressList imported;
  EXPECT_EQ(ReadErrorOf([&] { ql::ImportAddressFiles({"bad.csv"}, {}, imported, env); }),
            "Cannot read file bad.csv: Input/output error");
  EXPECT_EQ(ReadErrorOf([&] { ql::PreviewImportFile("bad.csv", 20, {}, env); }),
            "Cannot read file bad.csv: Input/output error");
  EXPECT_EQ(imported.Count(), 0);
  EXPECT_FALSE(ql::HasQuotedForm("bad.adr", env));
}

// Streams are read once, from the start; only regular files are looked at
// ahead of the reading.
TEST(FileSeam, StreamsAreReadOnceAndNotLookedAtAhead) {
  TMemoryEnv env;
  env.files["stream"] = {"\"a@x.y\",\"\"\r\n", false};
  env.files["quoted.adr"] = {"\"a@x.y\",\"\"\r\n"};
  EXPECT_TRUE(ql::HasQuotedForm("quoted.adr", env));
  env.reads = 0;
  EXPECT_FALSE(ql::HasQuotedForm("stream", env));
  EXPECT_EQ(env.reads, 0);
  ql::TAddressList list;
  ql::OpenListFiles({"stream"}, true, list, nullptr, env);
  EXPECT_EQ(ql::test::Lines(list), V{"a@x.y"});
}

// Whole reads are bounded: a regular file over the bound is refused before a
// byte is read, a stream as soon as it passes the bound.
TEST(FileSeam, WholeReadsAreBounded) {
  TMemoryEnv env;
  env.files["huge.reg"] = {"", true, SIZE_MAX, EIO, uint64_t{1} << 40};
  env.files["long stream"] = {std::string(100, 'x'), false};
  env.files["fits"] = {std::string(10, 'x'), false};
  const std::string limit = "the 10 bytes a test file may have";
  env.reads = 0;
  EXPECT_EQ(ReadErrorOf([&] { ql::ReadWholeFile(*env.OpenForReading("huge.reg"), 10, limit); }),
            "Cannot read file huge.reg: larger than " + limit);
  EXPECT_EQ(env.reads, 0);
  EXPECT_EQ(ReadErrorOf([&] { ql::ReadWholeFile(*env.OpenForReading("long stream"), 10, limit); }),
            "Cannot read file long stream: larger than " + limit);
  EXPECT_EQ(ql::ReadWholeFile(*env.OpenForReading("fits"), 10, limit), std::string(10, 'x'));
}

// A list file larger than memory can hold is refused before it is read, with
// the number of bytes it would need.
TEST(FileSeam, AListLargerThanMemoryIsRefusedByItsSize) {
  TMemoryEnv env;
  env.files["sparse.adr"] = {"a@x.y\r\n", true, SIZE_MAX, EIO, uint64_t{1} << 62};
  ql::TAddressList list;
  list.Add("keep");
  env.reads = 0;
  EXPECT_EQ(ReadErrorOf([&] { ql::OpenListFiles({"sparse.adr"}, false, list, nullptr, env); }),
            "Cannot read file sparse.adr: not enough memory to read 4611686018427387904 bytes");
  EXPECT_EQ(env.reads, 0);
  EXPECT_EQ(ql::test::Lines(list), V{"keep"});
}

// The file system's inputs: a folder is refused with its reason, and a FIFO
// whose writer has gone is read once to its end.
TEST(FileSeam, FoldersAndFifosOfTheFileSystem) {
  std::string pattern = (fs::temp_directory_path() / "ql-seam-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  try {
    ql::TFileEnv::Default().OpenForReading(dir.string());
    ADD_FAILURE() << "a folder was opened";
  } catch (const ql::EFileOpenError& e) {
    EXPECT_EQ(e.Reason(), "Is a directory");
  }
  EXPECT_FALSE(ql::TFileEnv::Default().IsRegularFile(dir.string()));

  const std::string fifo = (dir / "in.adr").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ql::TFileEnv::Default().IsRegularFile(fifo));
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "b@x.y\r\na@x.y\r\n"; });
  ql::TAddressList list;
  ql::OpenListFiles({fifo}, false, list);
  writer.join();
  EXPECT_EQ(ql::test::Lines(list), (V{"b@x.y", "a@x.y"}));
  fs::remove_all(dir);
}
