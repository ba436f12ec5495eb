// Section streams: the byte layout, round trips, and bad input (over-long
// names, truncated or malformed streams) that changes nothing.
#include <QBuffer>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "rsStorage.h"

using namespace ql;

namespace {

// Writes the low `bytes` bytes of v, least significant first, and drops any higher bytes; for
// example Le(0x0102, 2) gives "\x02\x01".
std::string Le(uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}
// A name is one length byte followed by its bytes. The cast wraps at 256, so the encoding holds
// only names of up to 255 bytes.
std::string Name(const std::string& name) {
  return std::string(1, static_cast<char>(name.size())) + name;
}

std::string Stream(TrsStorage& s, const std::string& path) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  s.SaveSectionToStream(path, &buffer);
  return buffer.data().toStdString();
}

// A small tree with every kind, a key with an empty name and zero bytes.
void Fill(TrsStorage& s) {
  // The explicit length keeps the embedded NUL, so the string payload is three bytes long.
  s.WriteString("\\Top\\Text", std::string("a\0b", 3));
  s.WriteInteger("\\Top\\Int", -2);
  // The trailing separator gives a key with an empty name under Top, which appears as Name("") in
  // the layout below.
  s.WriteBinary("\\Top\\", "\x00\x01", 2);
  s.WriteFloat("\\Top\\Sub\\F", 1.5);
  s.WritePoint("\\Top\\Sub\\P", TrsPoint{3, -4});
  s.WriteInt64("\\Top\\Sub\\Big", int64_t(1) << 40);
  s.WriteDateTime("\\Top\\Sub\\When", 2.25);
  // Creating the key without writing to it leaves it with the empty kind, which has no payload.
  s.FindKey("\\Top\\Sub\\Empty", true);
  s.WriteInteger("\\RootKey", 7);
}

// A stream holds a 4-byte little-endian child count, a 4-byte key count, the children (each a name
// and its own subtree), then the keys. An empty section is therefore 0 children and 0 keys, which
// is eight zero bytes. Saving the root "" wraps that same subtree as one named child.
TEST(SectionStream, EmptySectionIsTwoZeroCounts) {
  TrsStorage s;
  s.CreateSection("Empty");
  EXPECT_EQ(Stream(s, "Empty"), std::string(8, '\0'));
  EXPECT_EQ(Stream(s, ""), Le(1, 4) + Le(0, 4) + Name("Empty") + std::string(8, '\0'));
  EXPECT_EQ(Stream(s, "Missing"), "");
}

TEST(SectionStream, LayoutByteForByte) {
  TrsStorage s;
  Fill(s);
  // Keys come in name order (Big, Empty, F, P, When). Each key is its name, a 2-byte kind and a
  // payload. Floats and datetimes are IEEE bits (1.5 is 0x3FF8000000000000, 2.25 is
  // 0x4002000000000000), a point is two 4-byte ints, an Int64 is 8 bytes, and Empty has no
  // payload.
  const std::string sub = Le(0, 4) + Le(5, 4) +                                      //
                          Name("Big") + Le(vkInt64, 2) + Le(uint64_t(1) << 40, 8) +  //
                          Name("Empty") + Le(vkEmpty, 2) +                           //
                          Name("F") + Le(vkFloat, 2) + Le(0x3FF8000000000000ull, 8) + Name("P") +
                          Le(vkPoint, 2) + Le(3, 4) + Le(uint32_t(-4), 4) + Name("When") +
                          Le(vkDateTime, 2) + Le(0x4002000000000000ull, 8);
  // Sub sections come before keys. Binary and string payloads carry a 4-byte byte count, while an
  // integer is four two's-complement bytes.
  const std::string top = Le(1, 4) + Le(3, 4) + Name("Sub") + sub +  //
                          Name("") + Le(vkBinary, 2) + Le(2, 4) + std::string("\0\1", 2) +
                          Name("Int") + Le(vkInteger, 2) + Le(uint32_t(-2), 4) +  //
                          Name("Text") + Le(vkString, 2) + Le(3, 4) + std::string("a\0b", 3);
  EXPECT_EQ(Stream(s, "\\Top"), top);
  // The backslash-led form and the slash-terminated form address the same section.
  EXPECT_EQ(Stream(s, "Top/"), top);
  EXPECT_EQ(Stream(s, ""), Le(1, 4) + Le(1, 4) + Name("Top") + top + Name("RootKey") +
                               Le(vkInteger, 2) + Le(7, 4));
}

TEST(SectionStream, RoundTripRestoresNamesKindsAndPayloads) {
  TrsStorage s;
  Fill(s);
  const std::string before = Stream(s, "");
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  s.SaveSectionToStream("\\Top", &buffer);
  // Clearing leaves Top in place as an empty section, so saving it gives the eight zero bytes
  // checked next.
  s.ClearSectionAt("\\Top");
  EXPECT_EQ(Stream(s, "Top"), std::string(8, '\0'));
  // A different root section is set so the test can check that loading by absolute path does not
  // disturb it.
  s.SetRootSection("Elsewhere");
  buffer.seek(0);
  s.LoadSectionFromStream("\\Top", &buffer);
  // Loading consumes exactly the bytes that SaveSectionToStream wrote, no more.
  EXPECT_EQ(buffer.pos(), buffer.size());
  EXPECT_EQ(s.RootSection(), "Elsewhere");  // restored
  s.SetRootSection("");
  s.ClearSectionAt("Elsewhere");
  s.DeleteKey("\\Elsewhere");
  TrsStorage copy;
  Fill(copy);
  copy.CreateSection("Elsewhere");
  // The result must match a fresh Fill plus an Elsewhere section, byte for byte.
  EXPECT_EQ(Stream(s, ""), Stream(copy, ""));
  EXPECT_EQ(s.ReadString("\\Top\\Text", ""), std::string("a\0b", 3));
  (void)before;
}

TEST(SectionStream, LoadingClearsTheTargetFirstAndStopsAtTheSubtreeEnd) {
  TrsStorage s;
  s.WriteInteger("\\A\\Old", 1);
  const std::string bytes = Le(0, 4) + Le(1, 4) + Name("New") + Le(vkInteger, 2) + Le(9, 4);
  QBuffer buffer;
  buffer.setData(QByteArray::fromStdString(bytes + "tail"));
  buffer.open(QIODevice::ReadOnly);
  s.LoadSectionFromStream("A", &buffer);
  EXPECT_FALSE(s.KeyExists("\\A\\Old"));
  EXPECT_EQ(s.ReadInteger("\\A\\New", 0), 9);
  // Only the subtree is read, and "tail" stays unread in the buffer.
  EXPECT_EQ(buffer.pos(), static_cast<qint64>(bytes.size()));
  // At the end of the stream: the section is only cleared.
  s.LoadSectionFromStream("A", bytes.data(), 0);
  EXPECT_FALSE(s.KeyExists("\\A\\New"));
}

// Each case is run once with the over-long name on a section and once with it on a key.
TEST(SectionStream, OverLongNameFailsNamingItAndWritesNothing) {
  for (bool section : {true, false}) {
    SCOPED_TRACE(section);
    TrsStorage s;
    const std::string longName(256, 'n');
    if (section)
      s.CreateSection("\\A\\" + longName);
    else
      s.WriteInteger("\\A\\" + longName, 1);
    s.WriteInteger("\\A\\Short", 1);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    try {
      s.SaveSectionToStream("A", &buffer);
      FAIL() << "no error";
    } catch (const TrsException& e) {
      // The message must carry both the offending name and its length.
      EXPECT_NE(std::string(e.what()).find(longName), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("256 bytes"), std::string::npos);
    }
    // The name check fails before anything reaches the buffer.
    EXPECT_EQ(buffer.size(), 0);
    std::string exact(255, 'n');
    s.ClearSectionAt("A");
    s.WriteInteger("\\A\\" + exact, 1);
    // At 255 bytes the name still fits: 8 count bytes + 1 length byte + 255 name bytes + 2 kind
    // bytes + 4 integer bytes = 270.
    EXPECT_EQ(Stream(s, "A").size(), 8 + 1 + 255 + 2 + 4u);
  }
}

// what names the case, bytes is the malformed stream, and message is a fragment the error text
// must contain.
struct BadStream {
  const char* what;
  std::string bytes;
  const char* message;
};

class SectionStreamBadInput : public ::testing::TestWithParam<BadStream> {};

// Each stream is loaded into an existing section and into a new one. Every attempt must raise,
// rewind the device to where reading began, and leave the whole store and the root section as they
// were.
TEST_P(SectionStreamBadInput, FailsClearlyAndChangesNothing) {
  const BadStream& bad = GetParam();
  TrsStorage s;
  s.WriteInteger("\\A\\Keep", 1);
  s.WriteString("\\A\\B\\Also", "x");
  s.SetRootSection("Here");
  const std::string before = Stream(s, "\\");
  QBuffer buffer;
  // The "xx" prefix makes reading start at offset 2, so the rewind is checked against a nonzero
  // start position.
  buffer.setData(QByteArray::fromStdString("xx" + bad.bytes));
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(2);
  for (const char* target : {"A", "\\New"}) {
    SCOPED_TRACE(target);
    try {
      s.LoadSectionFromStream(target, &buffer);
      FAIL() << "no error";
    } catch (const TrsException& e) {
      EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Storage library error: Invalid section stream", 0), 0u)
          << e.what();
    }
    EXPECT_EQ(buffer.pos(), 2);
    EXPECT_EQ(Stream(s, "\\"), before);
    EXPECT_EQ(s.RootSection(), "Here");
  }
}

std::string Key(const std::string& name, uint16_t kind, const std::string& payload) {
  return Name(name) + Le(kind, 2) + payload;
}

// "repeated key" uses k and K, so names compare without regard to case. 0xFFFFFFFF is reported as
// key count -1. "name past the end" declares 9 bytes but supplies 2. "truncated child" ends where
// the child's one key should start.
INSTANTIATE_TEST_SUITE_P(
    Table, SectionStreamBadInput,
    ::testing::Values(
        BadStream{"no counts", std::string("\1\0\0", 3), "ends inside a child count"},
        BadStream{"key count missing", Le(0, 4), "ends inside a key count"},
        BadStream{"child count past the end", Le(1000, 4) + Le(0, 4), "child count 1000"},
        BadStream{"negative key count", Le(0, 4) + Le(uint32_t(-1), 4), "key count -1"},
        BadStream{"name past the end",
                  Le(0, 4) + Le(1, 4) +
                      "\x09"
                      "ab",
                  "inside a key name"},
        BadStream{"payload cut", Le(0, 4) + Le(1, 4) + Key("k", vkInteger, "\1\2"),
                  "ends inside a value"},
        BadStream{"byte count past the end",
                  Le(0, 4) + Le(1, 4) + Key("k", vkString, Le(50, 4) + "abc"), "byte count 50"},
        BadStream{"unknown kind", Le(0, 4) + Le(1, 4) + Key("k", 11, Le(0, 8)),
                  "unknown value kind 11"},
        BadStream{"repeated key",
                  Le(0, 4) + Le(2, 4) + Key("k", vkEmpty, "") + Key("K", vkEmpty, ""), "repeats"},
        BadStream{"empty section name", Le(1, 4) + Le(0, 4) + Name("") + Le(0, 8), "empty name"},
        BadStream{"separator in a name", Le(0, 4) + Le(1, 4) + Key("a/b", vkEmpty, ""),
                  "path separator"},
        BadStream{"truncated child", Le(1, 4) + Le(0, 4) + Name("C") + Le(0, 4) + Le(1, 4),
                  "key count 1"}),
    [](const ::testing::TestParamInfo<BadStream>& info) {
      // gtest parameter names must be alphanumeric, so every other character becomes an
      // underscore.
      std::string name = info.param.what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(SectionStream, EveryTruncationOfAGoodStreamFailsWithoutChange) {
  TrsStorage source;
  Fill(source);
  const std::string good = Stream(source, "");
  TrsStorage s;
  s.WriteInteger("\\Keep", 3);
  const std::string before = Stream(s, "");
  // Every proper prefix must fail. n starts at 1 because a zero-length input only clears the
  // target.
  for (size_t n = 1; n < good.size(); ++n) {
    EXPECT_THROW(s.LoadSectionFromStream("", good.data(), static_cast<int64_t>(n)), TrsException)
        << n;
    // ASSERT stops at the first prefix that alters the store, so one bug does not report hundreds
    // of failures.
    ASSERT_EQ(Stream(s, ""), before) << n;
  }
  // Loading into "" replaces the whole store, so Keep is gone and the saved form equals the
  // source's.
  s.LoadSectionFromStream("", good.data(), static_cast<int64_t>(good.size()));
  EXPECT_EQ(Stream(s, ""), good);
}

TEST(SectionStream, MutatedStreamsLoadWhollyOrNotAtAll) {
  TrsStorage source;
  Fill(source);
  const std::string good = Stream(source, "");
  // A fixed seed keeps the 3000 mutated inputs the same on every run.
  std::mt19937 random(8);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    // Each round overwrites between one and four random bytes with random values.
    for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    TrsStorage s;
    s.WriteInteger("\\Keep", 3);
    const std::string before = Stream(s, "");
    try {
      s.LoadSectionFromStream("\\Into", bytes.data(), static_cast<int64_t>(bytes.size()));
      // Loaded: what was read round-trips (in name order).
      const std::string again = Stream(s, "Into");
      TrsStorage copy;
      copy.LoadSectionFromStream("", again.data(), static_cast<int64_t>(again.size()));
      ASSERT_EQ(Stream(copy, ""), again) << round;
    } catch (const TrsException&) {
      // A rejected stream must leave no partial subtree behind.
      ASSERT_EQ(Stream(s, ""), before) << round;
    }
  }
}

TEST(SectionStream, DeepNestingIsRefused) {
  std::string bytes;
  const int depth = TrsStorage::kMaxStreamDepth + 2;
  // This builds a chain of single children named d, two levels deeper than the limit, and closes
  // it with an empty section.
  for (int i = 0; i < depth; ++i) bytes += Le(1, 4) + Le(0, 4) + Name("d");
  bytes += Le(0, 4) + Le(0, 4);
  TrsStorage s;
  try {
    s.LoadSectionFromStream("", bytes.data(), static_cast<int64_t>(bytes.size()));
    FAIL() << "no error";
  } catch (const TrsException& e) {
    EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos);
  }
  // Refusing the stream adds no sections at all.
  EXPECT_EQ(s.SectionCount(), 0);
}

// The root section A/B lies inside the cleared area, yet the setting survives, and A itself
// remains as an empty section.
TEST(SectionStream, ClearSectionAtRestoresRootSection) {
  TrsStorage s;
  s.WriteInteger("\\A\\B\\k", 1);
  s.WriteInteger("\\A\\k", 1);
  s.SetRootSection("A/B");
  s.ClearSectionAt("\\A");
  EXPECT_EQ(s.RootSection(), "A/B");
  EXPECT_FALSE(s.KeyExists("\\A\\k"));
  EXPECT_TRUE(s.SectionExists("\\A"));
}

}  // namespace
