// Property access by path (see rsPropAccess.h).
#include "rsPropAccess.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QStringList>

#include <map>
#include <mutex>
#include <queue>

#include "rsFormEvents.h"

namespace ql {

namespace {

// Only ASCII a–z are folded to upper case; other bytes, including those of UTF-8 sequences, must
// match exactly, so "height" equals "HEIGHT" but accented letters differ by case.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Function-local statics are built on first use, so registrations made during static
// initialisation of other files find the map ready.
std::map<int, TrsValueAdapterFactory>& Adapters() {
  static std::map<int, TrsValueAdapterFactory> adapters;
  return adapters;
}

std::vector<TrsDataModule*>& DataModuleList() {
  static std::vector<TrsDataModule*> list;
  return list;
}

bool IsQObjectPointer(const QMetaType& type) {
  return type.flags().testFlag(QMetaType::PointerToQObject);
}

// The variant holds the pointer itself, so its data is read as a QObject pointer, but only when
// the meta type is flagged as one.
QObject* ObjectOf(const QVariant& value) {
  if (!value.isValid() || !IsQObjectPointer(value.metaType())) return nullptr;
  return *static_cast<QObject* const*>(value.constData());
}

// The component the object owns under that name: the nearest descendant
// whose objectName matches, ignoring the case of ASCII letters.
QObject* OwnedComponent(QObject* owner, const std::string& name) {
  // Breadth-first: all direct children are compared before any grandchild, so the nearest match
  // wins; at equal depth, the first in children() order wins.
  if (owner == nullptr || name.empty()) return nullptr;
  std::queue<QObject*> pending;
  pending.push(owner);
  while (!pending.empty()) {
    QObject* current = pending.front();
    pending.pop();
    for (QObject* child : current->children()) {
      if (SameAscii(child->objectName().toStdString(), name)) return child;
      pending.push(child);
    }
  }
  return nullptr;
}

// A persistent sub-object: an unnamed object that the holder owns.
bool IsSubObject(const QObject* holder, const QObject* value) {
  // A named object is a component and is referenced by name; only an unnamed direct child of the
  // holder is stored inline with its properties.
  return value != nullptr && value->objectName().isEmpty() && value->parent() == holder;
}

// The kinds of the table by meta type.
enum class TKind {
  Boolean,
  Integer,
  Character,
  Float,
  String,
  Bytes,
  StringList,
  Variant,
  Int64,
  Other
};

// Enumerations and sets never reach this table, because ReadProperty and ApplyProperty handle them
// first; char types count as integers, QChar separately.
TKind KindOf(int typeId) {
  switch (typeId) {
    case QMetaType::Bool:
      return TKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char16:
      return TKind::Integer;
    case QMetaType::QChar:
      return TKind::Character;
    case QMetaType::Double:
    case QMetaType::Float:
      return TKind::Float;
    case QMetaType::QString:
      return TKind::String;
    case QMetaType::QByteArray:
      return TKind::Bytes;
    case QMetaType::QStringList:
      return TKind::StringList;
    case QMetaType::QVariant:
      return TKind::Variant;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
      return TKind::Int64;
    default:
      return TKind::Other;
  }
}

// Kinds a path may walk into.
struct TWalkTarget {
  QObject* object = nullptr;
  std::unique_ptr<TrsValueObject> adapter;
};

// Returns false when the segment names no property or a value type without an adapter; the caller
// then tries the segment as a component name.
bool WalkProperty(QObject* current, const std::string& segment, TWalkTarget& target) {
  const int index = FindPropertyIndex(current->metaObject(), segment);
  if (index < 0) return false;
  const QMetaProperty prop = current->metaObject()->property(index);
  // A null object pointer yields a null target, which ends the path walk and makes the resolution
  // fail.
  if (IsQObjectPointer(prop.metaType())) {
    target.object = ObjectOf(prop.read(current));
    return true;
  }
  // The adapter gets the property's current value and is bound to the holder, so a later Commit
  // writes the changed value back into that property.
  std::unique_ptr<TrsValueObject> adapter = CreateValueAdapter(prop.metaType().id());
  if (!adapter) return false;
  adapter->SetValue(prop.read(current));
  adapter->Bind(current, prop.name());
  target.object = adapter.get();
  target.adapter = std::move(adapter);
  return true;
}

// Every line gets CR LF, including the last: {"a","b"} gives "a\r\nb\r\n".
std::string StringListText(const QStringList& lines) {
  std::string text;
  for (const QString& line : lines) {
    text += line.toStdString();
    text += "\r\n";
  }
  return text;
}

// Each CR, LF or CR LF ends one line, and a final terminator adds no empty line: "a\n\nb" gives
// "a", "", "b", and "a\r\nb\r\n" gives "a", "b".
QStringList StringListFromText(const std::string& text) {
  QStringList lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines << QString::fromStdString(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;
  }
  return lines;
}

// An enumeration or set value in the property's own type (an int does not
// always convert to a Q_FLAG type).
QVariant EnumValue(const QMetaProperty& prop, int value) {
  // The int's bytes are wrapped in the property's own meta type when the sizes agree; other sizes
  // fall back to a plain int.
  const QMetaType type = prop.metaType();
  if (type.sizeOf() == sizeof(int)) return QVariant(type, &value);
  return QVariant(value);
}

void CommitIfValueObject(QObject* object) {
  if (auto* valueObject = qobject_cast<TrsValueObject*>(object)) valueObject->Commit();
}

// The wrapper serves as scratch for every item and ends up holding the joined text. Each item adds
// its value, or nothing, then a comma; the final comma becomes the closing quote: values 1 and 2
// give "1,2,", then "\"1,2\"". An empty collection gives an empty text without quotes.
void ReadCollection(TrsCollection& collection, const std::string& property, TrsKeyWrapper& wrapper,
                    QObject* owner) {
  std::string text;
  for (int i = 0; i < collection.Count(); ++i) {
    QObject* item = collection.Item(i);
    const int index = item ? FindPropertyIndex(item->metaObject(), property) : -1;
    if (index >= 0 && ReadProperty(item, item->metaObject()->property(index), wrapper, owner))
      text += wrapper.AsString();
    text += ',';
  }
  if (!text.empty()) {
    text.back() = '"';
    text.insert(text.begin(), '"');
  }
  wrapper.SetString(text);
}

void ApplyCollection(TrsCollection& collection, const std::string& property, TrsKeyWrapper& wrapper,
                     QObject* owner) {
  // Begin/EndUpdate are paired by this guard, so EndUpdate runs even when an apply throws.
  struct TUpdate {
    TrsCollection& c;
    explicit TUpdate(TrsCollection& collection) : c(collection) { c.BeginUpdate(); }
    ~TUpdate() { c.EndUpdate(); }
  } update(collection);
  std::string text = wrapper.AsString();
  // Quotes are stripped only when both ends have one and the text is longer than one character.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  const std::vector<std::string> fields = SplitAtCommas(text);
  for (size_t i = 0; i < fields.size(); ++i) {
    wrapper.SetString(fields[i]);
    // Existing items are reused by index, and each field past the current count adds a new item.
    QObject* item = static_cast<int>(i) < collection.Count() ? collection.Item(static_cast<int>(i))
                                                             : collection.Add();
    if (item == nullptr) continue;
    const int index = FindPropertyIndex(item->metaObject(), property);
    if (index >= 0) ApplyProperty(item, item->metaObject()->property(index), wrapper, owner);
  }
  // The wrapper is left holding the unquoted text instead of the last field.
  wrapper.SetString(text);
  // Items beyond the field count are freed from the end: with three items and "\"a,b\"", items 0
  // and 1 are set and item 2 is freed; an empty text frees them all.
  while (collection.Count() > static_cast<int>(fields.size())) {
    const int before = collection.Count();
    collection.FreeLast();
    if (collection.Count() >= before) break;  // a collection that cannot shrink
  }
}

}  // namespace

// ---------------------------------------------------------------- value objects

void TrsValueObject::Commit() {
  // holder_ is a QPointer, so a destroyed holder turns the commit into a no-op.
  if (!holder_) return;
  // The bound name is the meta property's own name, so an exact lookup suffices here.
  const int index = holder_->metaObject()->indexOfProperty(property_.constData());
  if (index < 0) return;
  holder_->metaObject()->property(index).write(holder_, Value());
  // A holder that is itself an adapter passes the change one level up, so a nested value type
  // reaches the first real object.
  CommitIfValueObject(holder_);
}

void RegisterValueAdapter(int metaTypeId, TrsValueAdapterFactory factory) {
  Adapters()[metaTypeId] = std::move(factory);
}

std::unique_ptr<TrsValueObject> CreateValueAdapter(int metaTypeId) {
  auto it = Adapters().find(metaTypeId);
  // A registered but empty factory counts as no adapter.
  if (it == Adapters().end() || !it->second) return nullptr;
  return it->second();
}

// ---------------------------------------------------------------- data modules

TrsDataModule::TrsDataModule(QObject* parent) : QObject(parent) {
  DataModuleList().push_back(this);
}

TrsDataModule::~TrsDataModule() {
  auto& list = DataModuleList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The module leaves the list before the destroy event fires, so handlers no longer find it among
  // DataModules().
  FireDestroy();
}

void TrsDataModule::FireDestroy() {
  if (destroyFired_) return;
  destroyFired_ = true;
  // Only a direct TrsFormEvents child receives the event.
  if (auto* events = findChild<TrsFormEvents*>(QString(), Qt::FindDirectChildrenOnly))
    events->Fire(feDestroy);
}

std::vector<TrsDataModule*> TrsDataModule::DataModules() {
  // A copy is returned, so callers may create or destroy modules while iterating.
  return DataModuleList();
}

void TrsAddInProperties::GetCustomValue(QObject*, QObject*, const std::string&, QVariant& value) {
  value = QVariant();
}

void TrsAddInProperties::SetCustomValue(QObject*, QObject*, const std::string&, const QVariant&) {}

// ---------------------------------------------------------------- lookup

int FindPropertyIndex(const QMetaObject* meta, const std::string& name) {
  if (meta == nullptr || name.empty()) return -1;
  const int exact = meta->indexOfProperty(name.c_str());
  if (exact >= 0) return exact;
  // Meta-object indices put base-class properties first, so scanning backwards makes a
  // derived-class property win a case-insensitive tie.
  for (int i = meta->propertyCount() - 1; i >= 0; --i)
    if (SameAscii(meta->property(i).name(), name)) return i;
  return -1;
}

// Every dot-separated segment but the last is walked, and the last is the property: for
// "Font.Name", "Font" becomes an adapter object and "Name" is the property. A segment that is no
// walkable property is looked up as an owned component instead.
TrsResolvedPath ResolvePropertyPath(QObject* start, const std::string& path) {
  TrsResolvedPath result;
  QObject* current = start;
  size_t segmentStart = 0;
  bool sawStop = false;
  for (size_t dot = path.find('.'); dot != std::string::npos && current != nullptr;
       dot = path.find('.', segmentStart)) {
    const std::string segment = path.substr(segmentStart, dot - segmentStart);
    TWalkTarget target;
    if (WalkProperty(current, segment, target)) {
      current = target.object;
      // Adapters move into the result so they outlive the walk; the resolved object may point into
      // one of them.
      if (target.adapter) result.adapters.push_back(std::move(target.adapter));
    } else {
      current = OwnedComponent(current, segment);
    }
    sawStop = true;
    segmentStart = dot + 1;
  }
  // A path without dots that names no property of start but does name a component resolves to that
  // whole component, with an empty property.
  if (!sawStop && current != nullptr && FindPropertyIndex(current->metaObject(), path) < 0) {
    if (QObject* component = OwnedComponent(current, path)) {
      result.ok = true;
      result.object = component;
      return result;
    }
  }
  result.property = path.substr(segmentStart);
  result.object = current;
  // Once a walk step yields null the loop stops, and the result is not ok.
  result.ok = current != nullptr;
  return result;
}

QObject* FindComponentByName(QObject* owner, const std::string& text) {
  const size_t dot = text.find('.');
  // The text splits at the first dot only; the rest, dots included, is the component name.
  if (dot == std::string::npos) return OwnedComponent(owner, text);
  const QString formName = QString::fromStdString(text.substr(0, dot));
  const std::string name = text.substr(dot + 1);
  // Forms are compared with their exact case. The first form with that name decides, even when the
  // component is not found there; data modules are searched only when no form matches.
  if (FormSupport().Forms) {
    for (QObject* form : FormSupport().Forms())
      if (form->objectName() == formName) return OwnedComponent(form, name);
  }
  for (TrsDataModule* module : TrsDataModule::DataModules())
    if (module->objectName() == formName) return OwnedComponent(module, name);
  return nullptr;
}

// ---------------------------------------------------------------- sets

std::string SetToText(const QMetaEnum& flags, int bits) {
  // Only bits 0..30 with a key of exactly that single value are named; other bits are dropped:
  // bits 5 with keys A=1 and B=4 give "[A,B]", and 0 gives "[]".
  std::string text = "[";
  bool first = true;
  for (int bit = 0; bit <= 30; ++bit) {
    if (!(bits & (1 << bit))) continue;
    const char* key = flags.valueToKey(1 << bit);
    if (key == nullptr) continue;
    if (!first) text += ',';
    text += key;
    first = false;
  }
  text += ']';
  return text;
}

int SetFromText(const QMetaEnum& flags, const std::string& input) {
  std::string text = input;
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  int bits = 0;
  // Names are not trimmed, so in "[A, B]" the field " B" matches no key and is skipped; the first
  // key that matches ignoring case adds its value.
  for (const std::string& name : SplitAtCommas(text)) {
    for (int i = 0; i < flags.keyCount(); ++i) {
      if (SameAscii(flags.key(i), name)) {
        bits |= flags.value(i);
        break;
      }
    }
  }
  return bits;
}

// Empty fields are kept: "a,,b" gives "a", "", "b", and "a," gives "a", "".
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> fields;
  if (text.empty()) return fields;
  size_t pos = 0;
  for (;;) {
    const size_t comma = text.find(',', pos);
    fields.push_back(
        text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return fields;
}

// ---------------------------------------------------------------- kinds

bool ReadProperty(QObject* object, const QMetaProperty& prop, TrsKeyWrapper& w, QObject* owner) {
  if (!prop.isReadable()) return false;
  const QVariant value = prop.read(object);
  // Each branch returns, so the set test must precede the enumeration test for sets to be stored
  // as bracketed text.
  if (prop.isFlagType()) {
    w.SetString(SetToText(prop.enumerator(), value.toInt()));
    return true;
  }
  if (prop.isEnumType()) {
    const int ordinal = value.toInt();
    // A value with no key of its own is stored as its number.
    const char* key = prop.enumerator().valueToKey(ordinal);
    if (key != nullptr)
      w.SetString(key);
    else
      w.SetInteger(ordinal);
    return true;
  }
  const QMetaType type = prop.metaType();
  switch (KindOf(type.id())) {
    case TKind::Boolean:
      w.SetString(value.toBool() ? "True" : "False");
      return true;
    case TKind::Integer:
      // Read through 64 bits and cut to 32 for the integer key.
      w.SetInteger(static_cast<int32_t>(value.toLongLong()));
      return true;
    case TKind::Character:
      w.SetInteger(value.toChar().unicode());
      return true;
    case TKind::Float:
      w.SetFloat(value.toDouble());
      return true;
    case TKind::String:
      w.SetString(value.toString().toStdString());
      return true;
    case TKind::Bytes:
      w.SetString(value.toByteArray().toStdString());
      return true;
    case TKind::StringList:
      w.SetString(StringListText(value.toStringList()));
      return true;
    case TKind::Variant:
      w.SetVariant(value);
      return true;
    case TKind::Int64:
      w.SetInt64(value.toLongLong());
      return true;
    case TKind::Other:
      break;
  }
  if (IsQObjectPointer(type)) {
    QObject* referenced = ObjectOf(value);
    if (referenced == nullptr) return false;
    // An inline sub-object is written as its own property set rather than as a reference.
    if (IsSubObject(object, referenced)) {
      w.WriteProperties(referenced);
      return true;
    }
    const std::string name = referenced->objectName().toStdString();
    if (name.empty()) return false;
    // Any ancestor counts, so a component nested at any depth under the owner is stored by its
    // bare name.
    for (QObject* up = referenced->parent(); up != nullptr; up = up->parent()) {
      if (up == owner) {
        w.SetString(name);
        return true;
      }
    }
    // A component of another form or data module: "form.name".
    QObject* form = OwnerFormOf(referenced->parent());
    if (form == nullptr || form->objectName().isEmpty()) return false;
    w.SetString(form->objectName().toStdString() + "." + name);
    return true;
  }
  if (std::unique_ptr<TrsValueObject> adapter = CreateValueAdapter(type.id())) {
    adapter->SetValue(value);
    w.WriteProperties(adapter.get());
    return true;
  }
  return false;
}

void ApplyProperty(QObject* object, const QMetaProperty& prop, TrsKeyWrapper& w, QObject* owner) {
  // Read-only properties are skipped silently.
  if (!prop.isWritable()) return;
  if (prop.isFlagType()) {
    // An integer key is taken as the raw bit pattern; anything else is parsed as set text.
    const int bits =
        w.Kind() == vkInteger ? w.AsInteger() : SetFromText(prop.enumerator(), w.AsString());
    prop.write(object, EnumValue(prop, bits));
    CommitIfValueObject(object);
    return;
  }
  if (prop.isEnumType()) {
    const std::string name = w.AsString();
    const QMetaEnum meta = prop.enumerator();
    for (int i = 0; i < meta.keyCount(); ++i) {
      // Only a member name that matches ignoring case changes the property; any other text leaves
      // it unchanged.
      if (SameAscii(meta.key(i), name)) {
        prop.write(object, EnumValue(prop, meta.value(i)));
        CommitIfValueObject(object);
        return;
      }
    }
    return;
  }
  const QMetaType type = prop.metaType();
  QVariant value;
  switch (KindOf(type.id())) {
    case TKind::Boolean: {
      const std::string name = w.AsString();
      // Only "True" or "False", in any case, are accepted; any other text leaves the property
      // unchanged.
      if (SameAscii(name, "True"))
        value = true;
      else if (SameAscii(name, "False"))
        value = false;
      else
        return;
      break;
    }
    case TKind::Integer:
      value = w.AsInteger();
      break;
    case TKind::Character:
      // The integer is cut to 16 bits for the character code.
      value = QChar(static_cast<char16_t>(w.AsInteger()));
      break;
    case TKind::Float:
      value = w.AsFloat();
      break;
    case TKind::String:
      value = QString::fromStdString(w.AsString());
      break;
    case TKind::Bytes:
      value = QByteArray::fromStdString(w.AsString());
      break;
    case TKind::StringList:
      value = StringListFromText(w.AsString());
      break;
    case TKind::Variant:
      value = w.AsVariant();
      break;
    case TKind::Int64:
      value = static_cast<qlonglong>(w.AsInt64());
      break;
    case TKind::Other:
      if (IsQObjectPointer(type)) {
        QObject* current = ObjectOf(prop.read(object));
        // A binary value is loaded into the existing inline sub-object, which is changed in place,
        // so no property write follows.
        if (IsSubObject(object, current) && w.Kind() == vkBinary) {
          w.ReadProperties(current);
          return;
        }
        QObject* found = FindComponentByName(owner, w.AsString());
        // A reference that names no component leaves the property unchanged.
        if (found == nullptr) return;
        value = QVariant::fromValue(found);
        break;
      }
      if (std::unique_ptr<TrsValueObject> adapter = CreateValueAdapter(type.id())) {
        // The adapter starts from the property's current value, so parts missing from the stored
        // properties keep their values.
        if (w.Kind() != vkBinary && w.Kind() != vkString) return;
        adapter->SetValue(prop.read(object));
        w.ReadProperties(adapter.get());
        value = adapter->Value();
        break;
      }
      return;
  }
  prop.write(object, value);
  // The commit carries the write up through any adapter chain built while resolving the path.
  CommitIfValueObject(object);
}

bool ReadResolvedValue(TrsResolvedPath& resolved, TrsKeyWrapper& wrapper, QObject* owner) {
  if (!resolved.ok || resolved.object == nullptr) return false;
  // A collection with an empty property falls through and is handled as a whole component.
  if (auto* collection = qobject_cast<TrsCollection*>(resolved.object)) {
    if (!resolved.property.empty()) {
      ReadCollection(*collection, resolved.property, wrapper, owner);
      return true;
    }
  }
  if (resolved.property.empty()) {
    wrapper.WriteComponent(resolved.object);
    return true;
  }
  const int index = FindPropertyIndex(resolved.object->metaObject(), resolved.property);
  if (index < 0) return false;
  return ReadProperty(resolved.object, resolved.object->metaObject()->property(index), wrapper,
                      owner);
}

void ApplyResolvedValue(TrsResolvedPath& resolved, TrsKeyWrapper& wrapper, QObject* owner) {
  if (!resolved.ok || resolved.object == nullptr) return;
  if (auto* collection = qobject_cast<TrsCollection*>(resolved.object)) {
    if (!resolved.property.empty()) {
      ApplyCollection(*collection, resolved.property, wrapper, owner);
      return;
    }
  }
  if (resolved.property.empty()) {
    // A whole component is loaded only from a binary value; other kinds change nothing.
    if (wrapper.Kind() == vkBinary) wrapper.ReadComponent(resolved.object);
    return;
  }
  const int index = FindPropertyIndex(resolved.object->metaObject(), resolved.property);
  if (index < 0) return;
  ApplyProperty(resolved.object, resolved.object->metaObject()->property(index), wrapper, owner);
}

}  // namespace ql
