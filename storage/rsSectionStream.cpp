// Section streams: the binary form of a section's subtree (see rsStorage.h).
#include <QIODevice>

#include <memory>
#include <set>
#include <vector>

#include "rsStorage.h"

namespace ql {

namespace {

// Each name is written with a single length byte, which caps it at 255 bytes.
constexpr size_t kMaxName = 255;

// Little-endian: PutLe(out, 0x0102, 2) appends 0x02 then 0x01.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Payload size of a kind other than 1 and 2; -1 for an unknown kind.
int FixedPayloadSize(uint16_t kind) {
  // Strings and binaries are missing here because they carry their own byte count; the writer and
  // the reader both use this table, so the two formats agree.
  switch (kind) {
    case vkEmpty:
      return 0;
    case vkInteger:
    case vkBoolean:
    case vkDword:
      return 4;
    case vkFloat:
    case vkCurrency:
    case vkDateTime:
    case vkInt64:
    case vkPoint:
      return 8;
    default:
      return -1;
  }
}

// Written as one length byte followed by the raw bytes; a longer name raises instead of being
// truncated.
void PutName(std::string& out, const std::string& name, const char* what) {
  if (name.size() > kMaxName)
    RaiseStorageError(rsLibraryError, std::string("The ") + what + " name \"" + name + "\" is " +
                                          std::to_string(name.size()) +
                                          " bytes long; a section stream holds names of at "
                                          "most 255 bytes.");
  out.push_back(static_cast<char>(name.size()));
  out += name;
}

// A parsed subtree, applied only when the whole stream is well formed.
struct TParsedSection {
  // Parsed values stay in this tree until the whole stream has been read, so a bad stream changes
  // nothing in the storage.
  struct Key {
    std::string name;
    TrsValue value;
  };
  std::vector<std::pair<std::string, std::unique_ptr<TParsedSection>>> children;
  std::vector<Key> keys;
};

// Reads sequentially from a caller-owned buffer. Each read checks the remaining bytes first, and
// Fail reports the current byte offset.
class TStreamReader final {
 public:
  TStreamReader(const char* data, int64_t size) : data_(data), size_(size) {}
  int64_t Position() const { return pos_; }

  // Layout: child count and key count (4 bytes each), then each child's name and subtree, then
  // each key's name, 2-byte kind and payload. This mirrors WriteSubtree.
  std::unique_ptr<TParsedSection> Section(int depth) {
    if (depth > TrsStorage::kMaxStreamDepth)
      Fail("sections are nested more than " + std::to_string(TrsStorage::kMaxStreamDepth) +
           " deep");
    auto section = std::make_unique<TParsedSection>();
    const int32_t childCount = Int32("child count");
    const int32_t keyCount = Int32("key count");
    // Every record takes at least two bytes: a count past the end is caught
    // before anything is reserved for it.
    CheckCount(childCount, "child count");
    CheckCount(keyCount, "key count");
    // Ordered with CompareNames, so duplicates are detected under the same name comparison the
    // storage uses.
    std::set<std::string, bool (*)(const std::string&, const std::string&)> names(
        [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
    for (int32_t i = 0; i < childCount; ++i) {
      std::string name = Name("section");
      // Section names must be non-empty; key names are not checked for this.
      if (name.empty()) Fail("a section has an empty name");
      if (!names.insert(name).second) Fail("the section name \"" + name + "\" repeats");
      section->children.emplace_back(std::move(name), Section(depth + 1));
    }
    // Sections and keys are separate namespaces, so a key may share a section's name.
    names.clear();
    for (int32_t i = 0; i < keyCount; ++i) {
      TParsedSection::Key key;
      key.name = Name("key");
      if (!names.insert(key.name).second) Fail("the key name \"" + key.name + "\" repeats");
      const uint16_t kind = static_cast<uint16_t>(Unsigned(2, "value kind"));
      if (kind == vkString || kind == vkBinary) {
        const int32_t count = Int32("byte count");
        // A negative count, or one past the end, is rejected before the bytes are copied.
        if (count < 0 || count > size_ - pos_)
          Fail("the byte count " + std::to_string(count) + " runs past the end");
        key.value.SetBytes(kind, std::string(data_ + pos_, static_cast<size_t>(count)));
        pos_ += count;
      } else {
        const int payloadSize = FixedPayloadSize(kind);
        if (payloadSize < 0) Fail("unknown value kind " + std::to_string(kind));
        // Empty values read no payload bytes.
        key.value.SetRaw(kind, payloadSize == 0 ? 0 : Unsigned(payloadSize, "value"));
      }
      section->keys.push_back(std::move(key));
    }
    return section;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    RaiseStorageError(rsLibraryError,
                      "Invalid section stream at byte " + std::to_string(pos_) + ": " + why + ".");
  }
  // Assembles up to 8 little-endian bytes: 0x34 0x12 read as 2 bytes give 0x1234.
  uint64_t Unsigned(int bytes, const char* what) {
    if (size_ - pos_ < bytes) Fail(std::string("the stream ends inside a ") + what);
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<uint64_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += bytes;
    return v;
  }
  // Reinterpreted as signed, so 0xFFFFFFFF becomes -1, which the count checks reject.
  int32_t Int32(const char* what) {
    return static_cast<int32_t>(static_cast<uint32_t>(Unsigned(4, what)));
  }
  void CheckCount(int32_t count, const char* what) {
    if (count < 0 || count > (size_ - pos_) / 2)
      Fail(std::string("the ") + what + " " + std::to_string(count) + " runs past the end");
  }
  // Names with a slash or backslash are rejected because section and key names are joined into
  // paths.
  std::string Name(const char* what) {
    const size_t length = static_cast<size_t>(Unsigned(1, "name length"));
    if (static_cast<int64_t>(length) > size_ - pos_)
      Fail(std::string("the stream ends inside a ") + what + " name");
    std::string name(data_ + pos_, length);
    pos_ += static_cast<int64_t>(length);
    if (name.find_first_of("\\/") != std::string::npos)
      Fail(std::string("the ") + what + " name \"" + name + "\" holds a path separator");
    return name;
  }

  const char* data_;
  int64_t size_;
  int64_t pos_ = 0;
};

}  // namespace

// The child and key runs are half-open ranges [first, last); counts are written before the records
// so the reader can check them up front.
void TrsStorage::WriteSubtree(int32_t sectionId, std::string& out) const {
  int childFirst = 0, childLast = 0, keyFirst = 0, keyLast = 0;
  ChildRun(sectionId, childFirst, childLast);
  KeyRun(sectionId, keyFirst, keyLast);
  PutLe(out, static_cast<uint32_t>(childLast - childFirst), 4);
  PutLe(out, static_cast<uint32_t>(keyLast - keyFirst), 4);
  for (int i = childFirst; i < childLast; ++i) {
    PutName(out, sections_[i].Name, "section");
    WriteSubtree(sections_[i].Id, out);
  }
  for (int i = keyFirst; i < keyLast; ++i) {
    const TrsKeyItem& key = keys_[i];
    PutName(out, key.Name, "key");
    const uint16_t kind = key.Value.Kind();
    PutLe(out, kind, 2);
    if (kind == vkString || kind == vkBinary) {
      PutLe(out, static_cast<uint32_t>(key.Value.Bytes().size()), 4);
      out += key.Value.Bytes();
    } else {
      const int size = FixedPayloadSize(kind);
      // An unknown kind raises instead of writing a record the reader would reject.
      if (size < 0)
        RaiseStorageError(rsLibraryError, "The key \"" + key.Name + "\" holds the unknown kind " +
                                              std::to_string(kind) + ".");
      PutLe(out, key.Value.Payload(), size);
    }
  }
}

// A relative path resolves from the current section and an absolute one from the top; a path that
// does not resolve writes nothing and raises no error.
void TrsStorage::SaveSectionToStream(const std::string& path, QIODevice* stream) {
  int index = -1;
  if (!path.empty()) {
    const bool absolute = path[0] == '\\' || path[0] == '/';
    Resolved r = ResolvePath(path, absolute ? -1 : current_, false);
    if (!r.ok) return;
    index = r.index;
  }
  std::string out;
  WriteSubtree(IdOf(index), out);
  // The whole subtree is built in memory and written in one call; a short write raises.
  if (stream->write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
    RaiseStorageError(rsLibraryError, "The section stream could not be written: " +
                                          stream->errorString().toStdString());
}

// On failure a seekable device returns to where it started. On success it is left just past the
// consumed bytes, so data after the subtree is still unread.
void TrsStorage::LoadSectionFromStream(const std::string& path, QIODevice* stream) {
  const qint64 start = stream->pos();
  const QByteArray bytes = stream->readAll();
  int64_t used = 0;
  try {
    used = LoadSectionBytes(path, bytes.constData(), bytes.size());
  } catch (...) {
    if (!stream->isSequential()) stream->seek(start);
    throw;
  }
  if (!stream->isSequential()) stream->seek(start + used);
}

// For a raw buffer the consumed byte count is dropped.
void TrsStorage::LoadSectionFromStream(const std::string& path, const char* data, int64_t size) {
  LoadSectionBytes(path, data, size);
}

// The stream is parsed completely before anything changes. An empty buffer leaves parsed null, so
// the target section is only cleared and 0 is returned.
int64_t TrsStorage::LoadSectionBytes(const std::string& path, const char* data, int64_t size) {
  // Check everything before the tree is touched.
  std::unique_ptr<TParsedSection> parsed;
  TStreamReader reader(data, size);
  if (size > 0) parsed = reader.Section(0);

  const std::string remembered = rootSection_;
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  Resolved r = ResolvePath(path, absolute ? -1 : current_, true);
  SetRootSection(r.ok ? SectionPath(r.index) : std::string());
  // The destructor restores the remembered root section on every exit, including an exception.
  struct TRestore {
    TrsStorage* self;
    const std::string& text;
    ~TRestore() { self->SetRootSection(text); }
  } restore{this, remembered};

  // Loading replaces the section's contents rather than merging into them.
  ClearSection();
  if (!parsed) return 0;
  // The generic lambda gets itself as a parameter because a lambda cannot name itself for the
  // recursion.
  auto apply = [&](auto&& self, const TParsedSection& section) -> void {
    for (const auto& [name, child] : section.children) {
      CreateSection(name);
      // Descends only into a child that could be opened, and closes it afterwards.
      if (OpenSection(name)) {
        self(self, *child);
        CloseSection();
      }
    }
    for (const TParsedSection::Key& key : section.keys) {
      const int index = FindKey(key.name, true);
      // Keys that FindKey returns no index for are skipped.
      if (index < 0) continue;
      TrsValue& value = keys_[index].Value;
      if (key.value.Kind() == vkString || key.value.Kind() == vkBinary)
        value.SetBytes(key.value.Kind(), key.value.Bytes());
      else
        value.SetRaw(key.value.Kind(), key.value.Payload());
    }
  };
  apply(apply, *parsed);
  // Bytes consumed, which the device overload uses to reposition.
  return reader.Position();
}

// Targets the path through the root section and restores the previous root afterwards, even if
// clearing throws.
void TrsStorage::ClearSectionAt(const std::string& path) {
  const std::string remembered = rootSection_;
  struct TRestore {
    TrsStorage* self;
    const std::string& text;
    ~TRestore() { self->SetRootSection(text); }
  } restore{this, remembered};
  SetRootSection(path);
  ClearSection();
}

}  // namespace ql
