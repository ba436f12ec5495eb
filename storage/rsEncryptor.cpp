// The value encryptor's hooks: whole tree, single keys and sections (see
// rsEncryptor.h).
#include "rsEncryptor.h"

#include <QBuffer>

#include "rsStorage.h"

namespace ql {

namespace {

// The 64 digits in value order; the digit lambda in DecodeBase64NoPad maps characters back to the
// same values, so both must keep this order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// A section path as the section operations take it: absolute, without one
// trailing separator.
std::string NormalizeSectionPath(std::string path) {
  if (path.empty()) return path;
  if (!IsSep(path.front())) path.insert(path.begin(), '\\');
  // The size check keeps a lone separator as it is, so "opts/" becomes "\opts" while "/" stays
  // "/".
  if (path.size() > 1 && IsSep(path.back())) path.pop_back();
  return path;
}

}  // namespace

std::string EncodeBase64NoPad(const std::string& bytes) {
  std::string out;
  // Reserves ceil(4n/3) characters; for 5 bytes, (20 + 2) / 3 = 7, which is four digits for the
  // full group plus three for the two-byte tail.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  // Each full group packs three bytes into 24 bits and emits four 6-bit digits, highest first.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A tail of 1 byte gives 2 digits and a tail of 2 bytes gives 3, with no "=", so the output
  // length is never 1 mod 4.
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    const uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string DecodeBase64NoPad(const std::string& text) {
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // A final group of one character carries only 6 bits, less than a byte, so the encoder never
  // produces it and the text is rejected; a rejected text and an empty one both give an empty
  // result.
  if (text.size() % 4 == 1) return std::string();
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int d = digit(c);
    if (d < 0) return std::string();
    // Only the low bits+8 bits of acc are ever read (at most 14), so bits shifted out of the
    // 32-bit value do no harm.
    acc = (acc << 6) | static_cast<uint32_t>(d);
    bits += 6;
    // A byte is emitted whenever 8 bits are pending; the 2 or 4 bits left after the last digit are
    // dropped, so "QQ" (12 bits) yields one byte.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

TrsEncryptor::TrsEncryptor(QObject* owner) : QObject(owner) {}

TrsEncryptor::~TrsEncryptor() {
  ReleaseStorage();
}

void TrsEncryptor::ReleaseStorage() {
  // Tells the storage to drop its pointer to this encryptor before it is forgotten here; a second
  // call does nothing because storage_ is then null.
  if (storage_) storage_->EncryptorDestroyed(this);
  storage_ = nullptr;
}

QStringList TrsEncryptor::EncryptKeysText() const {
  QStringList lines;
  for (const std::string& line : encryptKeys_) lines << QString::fromStdString(line);
  return lines;
}

void TrsEncryptor::SetEncryptKeysText(const QStringList& lines) {
  encryptKeys_.clear();
  for (const QString& line : lines) encryptKeys_.push_back(line.toStdString());
}

// Without a cipher each operation answers -1, which Transform turns into a TrsException.
int32_t TrsEncryptor::DecryptBuffer(char*, int32_t) {
  return -1;
}
int32_t TrsEncryptor::EncryptBuffer(char*, int32_t) {
  return -1;
}
int32_t TrsEncryptor::DecryptBufferSize(int32_t) {
  return -1;
}
int32_t TrsEncryptor::EncryptBufferSize(int32_t) {
  return -1;
}

std::string TrsEncryptor::Transform(std::string data, bool encrypt) {
  // Lengths reach the cipher as int32_t, so larger data is refused before the cast.
  if (data.size() > static_cast<size_t>(INT32_MAX - 16))
    RaiseStorageError(rsLibraryError, "The value is too large for the encryptor.");
  const int32_t n = static_cast<int32_t>(data.size());
  const int32_t m = encrypt ? EncryptBufferSize(n) : DecryptBufferSize(n);
  // A size answer at or below n leaves the buffer as it is; the cipher is always given n.
  if (m > n) data.resize(static_cast<size_t>(m), '\0');
  const int32_t result = encrypt ? EncryptBuffer(data.data(), n) : DecryptBuffer(data.data(), n);
  if (result < 0)
    RaiseStorageError(rsLibraryError, "The encryptor has no cipher (" +
                                          std::string(metaObject()->className()) + ").");
  if (static_cast<size_t>(result) > data.size())
    RaiseStorageError(rsLibraryError, "The encryptor's cipher returned " + std::to_string(result) +
                                          " bytes for a buffer of " + std::to_string(data.size()) +
                                          ".");
  // For example, n = 5 with a size answer of 16 and a result of 16 keeps 16 bytes; decrypting
  // those 16 with a result of 5 cuts them back to 5.
  data.resize(static_cast<size_t>(result));
  return data;
}

void TrsEncryptor::Encrypt() {
  if (!storage_) return;
  if (encryptAll_) {
    EncryptTree();
    return;
  }
  // The loop runs over a copy, so a derived hook that changes encryptKeys_ cannot invalidate it.
  for (const std::string& line : std::vector<std::string>(encryptKeys_)) {
    // A line ending in a separator names a section: as a key name it would
    // name the section's unnamed key, which carries the opaque section.
    const bool sectionLine = !line.empty() && IsSep(line.back());
    // A line that is not a section line is tried as a key first, so a name held by both a key and
    // a section transforms the key only.
    if (!sectionLine && storage_->KeyExists(line))
      EncryptKey(line);
    else if (storage_->SectionExists(line))
      EncryptSection(line);
  }
}

void TrsEncryptor::Decrypt() {
  if (!storage_) return;
  if (encryptAll_) {
    DecryptTree();
    return;
  }
  for (const std::string& line : std::vector<std::string>(encryptKeys_)) {
    // A line ending in a separator names a section: as a key name it would
    // name the section's unnamed key, which carries the opaque section.
    const bool sectionLine = !line.empty() && IsSep(line.back());
    // Decrypt uses the same order as Encrypt, so each line is undone by the same choice of key or
    // section.
    if (!sectionLine && storage_->KeyExists(line))
      DecryptKey(line);
    else if (storage_->SectionExists(line))
      DecryptSection(line);
  }
}

void TrsEncryptor::EncryptTree() {
  if (!storage_) return;
  storage_->SetRootSection(std::string());
  QBuffer plain;
  plain.open(QIODevice::ReadWrite);
  // The whole tree is serialised from the root, encrypted as one block and, after Clear, left as
  // the only value, the root's unnamed key "\".
  storage_->SaveSectionToStream(std::string(), &plain);
  const std::string opaque = Transform(plain.data().toStdString(), true);
  storage_->Clear();
  storage_->WriteBinary("\\", opaque.data(), static_cast<int64_t>(opaque.size()));
}

void TrsEncryptor::DecryptTree() {
  if (!storage_) return;
  storage_->SetRootSection(std::string());
  QBuffer opaque;
  opaque.open(QIODevice::ReadWrite);
  // The bytes of the root's unnamed key are decrypted and loaded back as the tree's section
  // stream.
  storage_->ReadBinary("\\", &opaque);
  const std::string plain = Transform(opaque.data().toStdString(), false);
  storage_->SetRootSection(std::string());
  storage_->LoadSectionFromStream(std::string(), plain.data(), static_cast<int64_t>(plain.size()));
}

void TrsEncryptor::EncryptKey(const std::string& name) {
  if (!storage_) return;
  const int index = storage_->FindKey(name, false);
  // A missing key is left alone.
  if (index < 0) return;
  const TrsValue& value = storage_->KeyItems(index).Value;
  const uint16_t kind = value.Kind();
  // Block layout: kind as 2 bytes little-endian, then the raw bytes for strings and binaries, or
  // the 8 payload bytes low byte first for every other kind (10 bytes in all).
  std::string block;
  block.push_back(static_cast<char>(kind & 0xff));
  block.push_back(static_cast<char>(kind >> 8));
  if (kind == vkString || kind == vkBinary) {
    block += value.Bytes();
  } else {
    const uint64_t payload = value.Payload();
    for (int i = 0; i < 8; ++i) block.push_back(static_cast<char>((payload >> (8 * i)) & 0xff));
  }
  // The encrypted block is stored as Base64 text so that it can be held in a string value.
  const std::string text = EncodeBase64NoPad(Transform(std::move(block), true));
  TrsValue& target = storage_->KeyItems(index).Value;
  // A binary stays binary and every other kind becomes a string, so the back end only sees strings
  // and binaries; DecryptKey takes the original kind back from the block.
  target.SetBytes(kind == vkBinary ? vkBinary : vkString, text);
}

void TrsEncryptor::DecryptKey(const std::string& name) {
  if (!storage_) return;
  const int index = storage_->FindKey(name, false);
  if (index < 0) return;
  const TrsValue& value = storage_->KeyItems(index).Value;
  // Only strings and binaries can hold opaque text, so values of other kinds are kept as they are.
  if (value.Kind() != vkString && value.Kind() != vkBinary) return;
  const std::string decoded = DecodeBase64NoPad(value.Bytes());
  // An empty decode (not strict Base64, or an empty value) keeps the value unchanged, so a value
  // that was never encrypted stays readable.
  if (decoded.empty()) return;
  const std::string block = Transform(decoded, false);
  if (block.size() < 2) return;
  const uint16_t kind = static_cast<uint16_t>(static_cast<unsigned char>(block[0]) |
                                              (static_cast<unsigned char>(block[1]) << 8));
  // Kinds above vkDword are unknown, so the value stays opaque.
  if (kind > vkDword) return;
  TrsValue& target = storage_->KeyItems(index).Value;
  if (kind == vkString || kind == vkBinary) {
    target.SetBytes(kind, block.substr(2));
    return;
  }
  // Numeric kinds need the full 10-byte block, that is 2 kind bytes and 8 payload bytes.
  if (block.size() < 10) return;
  uint64_t payload = 0;
  for (int i = 0; i < 8; ++i)
    payload |= static_cast<uint64_t>(static_cast<unsigned char>(block[2 + i])) << (8 * i);
  target.SetRaw(kind, payload);
}

void TrsEncryptor::EncryptSection(const std::string& path) {
  if (!storage_) return;
  // Normalising lets section + "\" name the section's unnamed key, so "opts/" gives the key
  // "\opts\".
  const std::string section = NormalizeSectionPath(path);
  if (!storage_->SectionExists(section)) return;
  QBuffer plain;
  plain.open(QIODevice::ReadWrite);
  storage_->SaveSectionToStream(section, &plain);
  const std::string opaque = Transform(plain.data().toStdString(), true);
  // The section is emptied first, so afterwards it holds only the opaque unnamed key.
  storage_->ClearSectionAt(section);
  storage_->WriteBinary(section + "\\", opaque.data(), static_cast<int64_t>(opaque.size()));
}

void TrsEncryptor::DecryptSection(const std::string& path) {
  if (!storage_) return;
  const std::string section = NormalizeSectionPath(path);
  if (!storage_->SectionExists(section)) return;
  QBuffer opaque;
  opaque.open(QIODevice::ReadWrite);
  storage_->ReadBinary(section + "\\", &opaque);
  const std::string plain = Transform(opaque.data().toStdString(), false);
  storage_->LoadSectionFromStream(section, plain.data(), static_cast<int64_t>(plain.size()));
}

}  // namespace ql
