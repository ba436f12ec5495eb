// The value encryptor's hooks with a cipher of the tests' own whose output is
// longer than its input: keys, sections and the whole tree around a save and
// a load, Base64 without padding, and the failures that keep values.
#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rsEncryptor.h"
#include "rsMemoryData.h"
#include "rsStorage.h"

using namespace ql;

namespace {

// Encrypting flips every byte and appends the three bytes "END"; decrypting
// checks and removes them (0 when they are missing). The size operations ask
// for room for the trailer.
class TrailerEncryptor final : public TrsEncryptor {
 public:
  // Encryption adds the three trailer bytes, so callers must give EncryptBuffer this much room;
  // decryption only shrinks, so the input length is enough.
  int32_t EncryptBufferSize(int32_t length) override { return length + 3; }
  int32_t DecryptBufferSize(int32_t length) override { return length; }
  // Writes three bytes past length, into the room EncryptBufferSize asked for.
  int32_t EncryptBuffer(char* buffer, int32_t length) override {
    for (int32_t i = 0; i < length; ++i) buffer[i] = static_cast<char>(~buffer[i]);
    buffer[length] = 'E';
    buffer[length + 1] = 'N';
    buffer[length + 2] = 'D';
    return length + 3;
  }
  int32_t DecryptBuffer(char* buffer, int32_t length) override {
    // A block shorter than the trailer or not ending in it gives 0, the failure the encryptor must
    // survive without losing the value.
    if (length < 3 || std::string(buffer + length - 3, 3) != "END") return 0;
    for (int32_t i = 0; i < length - 3; ++i) buffer[i] = static_cast<char>(~buffer[i]);
    return length - 3;
  }
};

// Builds by hand what EncryptBuffer returns, so tests can compute the text the back end should
// hold.
std::string Flip(std::string s) {
  for (char& c : s) c = static_cast<char>(~c);
  return s + "END";
}

struct Fixture {
  TrsStorage storage;
  TrsMemoryData data;
  TrailerEncryptor encryptor;
  Fixture() {
    storage.SetStorageData(&data);
    storage.SetEncryptor(&encryptor);
  }
  // The value the back end holds for a key of the stored root ("A/B/k").
  const TrsValue* Stored(const std::string& path) {
    // Walks the '/'-separated section names from the stored root, giving null at the first missing
    // one; the part after the last '/' names the value, so "Sec/" finds the unnamed value of Sec.
    const TrsMemoryData::Node* node = &data.Root();
    size_t pos = 0;
    for (size_t sep = path.find('/'); sep != std::string::npos; sep = path.find('/', pos)) {
      const std::string name = path.substr(pos, sep - pos);
      const TrsMemoryData::Node* next = nullptr;
      for (const auto& [childName, child] : node->Children)
        if (childName == name) next = child.get();
      if (!next) return nullptr;
      node = next;
      pos = sep + 1;
    }
    for (const auto& [name, value] : node->Values)
      if (name == path.substr(pos)) return &value;
    return nullptr;
  }
};

TEST(Base64NoPad, EncodesAndDecodesStrictly) {
  // Each group of 1, 2 or 3 bytes gives 2, 3 or 4 characters, with no '=' padding.
  const std::pair<std::string, std::string> table[] = {
      {"", ""},        {"f", "Zg"},        {"fo", "Zm8"},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [plain, text] : table) {
    EXPECT_EQ(EncodeBase64NoPad(plain), text);
    EXPECT_EQ(DecodeBase64NoPad(text), plain);
  }
  // Decoding is strict: padding, a length leaving one character in a last group (1 or 5),
  // characters outside the alphabet and spaces all give the empty string.
  for (const char* bad : {"Zg==", "Zm9v=", "Z", "Zm9vY", "Zm$v", "Zm 9v"})
    EXPECT_EQ(DecodeBase64NoPad(bad), "") << bad;
}

TEST(Encryptor, KeyOfEveryKindTravelsOpaqueAndComesBack) {
  Fixture f;
  f.storage.WriteInteger("\\S\\Int", -5);
  f.storage.WriteString("\\S\\Text", "secret");
  f.storage.WriteBinary("\\S\\Bin", "\0\1\2", 3);
  f.storage.WriteFloat("\\S\\F", 2.5);
  // Keys may use either separator; a listed key that does not exist is skipped and not created.
  f.encryptor.SetEncryptKeys({"\\S\\Int", "/S/Text", "\\S\\Bin", "\\S\\F", "\\S\\Missing"});
  f.storage.Save();

  // The back end saw Base64 text of kind + bytes, flipped, with the trailer.
  const TrsValue* i = f.Stored("S/Int");
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->Kind(), vkString);
  // The stored text is Base64 of the flipped block with its trailer, where the block is a two-byte
  // kind tag followed by the value's bytes; for -5 these are eight bytes starting with fb ff ff
  // ff.
  EXPECT_EQ(i->Bytes(), EncodeBase64NoPad(Flip(std::string("\3\0", 2) +
                                               std::string("\xfb\xff\xff\xff\0\0\0\0", 8))));
  // A binary value keeps the binary kind in the back end, while the integer above is stored as
  // string kind.
  EXPECT_EQ(f.Stored("S/Bin")->Kind(), vkBinary);
  EXPECT_EQ(f.Stored("S/Text")->Bytes(),
            EncodeBase64NoPad(Flip(std::string("\1\0", 2) + "secret")));
  // The program still sees plain values after the save.
  EXPECT_EQ(f.storage.ReadInteger("\\S\\Int", 0), -5);
  EXPECT_EQ(f.storage.ReadString("\\S\\Text", ""), "secret");
  EXPECT_EQ(f.storage.KeyItems(f.storage.FindKey("\\S\\Bin", false)).Value.Bytes(),
            std::string("\0\1\2", 3));
  EXPECT_FALSE(f.storage.KeyExists("\\S\\Missing"));

  // Loading decodes the stored text and gives back each value's original kind.
  f.storage.Load();
  EXPECT_EQ(f.storage.KeyItems(f.storage.FindKey("\\S\\Int", false)).Value.Kind(), vkInteger);
  EXPECT_EQ(f.storage.ReadInteger("\\S\\Int", 0), -5);
  EXPECT_EQ(f.storage.ReadString("\\S\\Text", ""), "secret");
  EXPECT_EQ(f.storage.KeyItems(f.storage.FindKey("\\S\\F", false)).Value.Double(), 2.5);
  EXPECT_EQ(f.storage.KeyItems(f.storage.FindKey("\\S\\Bin", false)).Value.Kind(), vkBinary);
}

TEST(Encryptor, UnreadableOpaqueKeysKeepTheirValue) {
  Fixture f;
  // Each text is unusable as an encrypted key: padded Base64, a kind tag of 11, an integer tag
  // followed by one data byte, and Base64 with no trailer so DecryptBuffer returns 0; DecryptKey
  // must leave the value as it was.
  const std::string flippedKind11 = EncodeBase64NoPad(Flip(std::string("\13\0", 2) + "xxxxxxxx"));
  const std::string shortBlock = EncodeBase64NoPad(Flip(std::string("\3\0\1", 3)));
  const std::string noTrailer = EncodeBase64NoPad("abcdef");
  const std::pair<const char*, std::string> table[] = {{"Padded", "Zm9v="},
                                                       {"Kind11", flippedKind11},
                                                       {"Short", shortBlock},
                                                       {"NoTrailer", noTrailer}};
  for (const auto& [name, text] : table) {
    f.storage.WriteString(std::string("\\") + name, text);
    f.encryptor.DecryptKey(std::string("\\") + name);
    EXPECT_EQ(f.storage.ReadString(std::string("\\") + name, ""), text) << name;
  }
}

// A name ending in a separator means a section: its whole subtree is stored as one binary stream,
// with the trailer, in the section's unnamed value, its keys are not stored separately and keys
// outside it stay plain; Load restores the subtree and removes the unnamed value.
TEST(Encryptor, SectionTravelsAsAStreamInItsUnnamedKey) {
  Fixture f;
  f.storage.WriteInteger("\\Sec\\a", 1);
  f.storage.WriteString("\\Sec\\Inner\\b", "two");
  f.storage.WriteInteger("\\Plain", 3);
  f.encryptor.SetEncryptKeys({"Sec\\"});
  f.storage.Save();
  const TrsValue* unnamed = f.Stored("Sec/");
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->Kind(), vkBinary);
  EXPECT_EQ(unnamed->Bytes().substr(unnamed->Bytes().size() - 3), "END");
  EXPECT_EQ(f.Stored("Sec/a"), nullptr);
  EXPECT_EQ(f.Stored("Plain")->Int32(), 3);
  f.storage.Load();
  EXPECT_EQ(f.storage.ReadInteger("\\Sec\\a", 0), 1);
  EXPECT_EQ(f.storage.ReadString("\\Sec\\Inner\\b", ""), "two");
  EXPECT_FALSE(f.storage.KeyExists("\\Sec\\"));
}

// With EncryptAll the whole tree becomes the root's unnamed value, the root keeps no sections, and
// the key list is ignored.
TEST(Encryptor, WholeTreeBecomesTheRootsUnnamedKey) {
  Fixture f;
  f.storage.WriteInteger("\\A\\x", 1);
  f.storage.WriteString("\\y", "why");
  f.encryptor.SetEncryptAll(true);
  f.encryptor.SetEncryptKeys({"\\y"});  // ignored with EncryptAll
  f.storage.Save();
  ASSERT_EQ(f.data.Root().Values.size(), 1u);
  EXPECT_EQ(f.data.Root().Values[0].first, "");
  EXPECT_TRUE(f.data.Root().Children.empty());
  EXPECT_EQ(f.storage.ReadInteger("\\A\\x", 0), 1);
  f.storage.Load();
  EXPECT_EQ(f.storage.ReadInteger("\\A\\x", 0), 1);
  EXPECT_EQ(f.storage.ReadString("\\y", ""), "why");
  EXPECT_FALSE(f.storage.KeyExists("\\"));
}

// Without a closing separator the name means the key, so only its value is encrypted and the
// section below it stays plain.
TEST(Encryptor, KeyNamingAlsoASectionIsTreatedAsTheKey) {
  Fixture f;
  f.storage.WriteInteger("\\Both", 4);
  f.storage.WriteInteger("\\Both\\inner", 5);
  f.encryptor.SetEncryptKeys({"\\Both"});
  f.storage.Save();
  EXPECT_EQ(f.Stored("Both")->Kind(), vkString);
  EXPECT_EQ(f.Stored("Both/inner")->Int32(), 5);
}

TEST(Encryptor, InactiveOrUnboundChangesNothing) {
  Fixture f;
  f.storage.WriteInteger("\\k", 1);
  f.encryptor.SetEncryptKeys({"\\k"});
  // An inactive encryptor lets Save store values unchanged.
  f.encryptor.SetActive(false);
  f.storage.Save();
  EXPECT_EQ(f.Stored("k")->Kind(), vkInteger);
  // An encryptor bound to no storage does nothing on EncryptKey and Encrypt, and the other storage
  // keeps its value.
  TrailerEncryptor unbound;
  unbound.EncryptKey("\\k");
  unbound.Encrypt();
  EXPECT_EQ(f.storage.ReadInteger("\\k", 0), 1);
}

// The base encryptor has no cipher, so Save throws before the back end saves anything, and the
// in-memory value stays readable.
TEST(Encryptor, BaseComponentWithoutACipherRefusesToSave) {
  TrsStorage storage;
  TrsMemoryData data;
  TrsEncryptor base;
  storage.SetStorageData(&data);
  storage.SetEncryptor(&base);
  storage.WriteInteger("\\k", 1);
  base.SetEncryptKeys({"\\k"});
  EXPECT_THROW(storage.Save(), TrsException);
  EXPECT_EQ(data.SaveCount(), 0);
  EXPECT_EQ(storage.ReadInteger("\\k", 0), 1);
}

}  // namespace
