// Object streaming of TrsKeyWrapper over Qt's meta-object system.
//
// Property list: a header (magic, version), then pairs of a property name and
// its QVariant value, ended by an empty name. Only readable, writable, stored
// properties whose value QDataStream can carry are written; enumerations and
// flags travel as their integer value; objectName is not part of the list.
// Component: a header, then the class name, the object name, the property list,
// the number of named children and each named child the same way. Reading
// parses everything first and applies nothing when the bytes are corrupt or
// foreign (TrsException "Storage library error: Invalid stream format."); names
// the target does not have are skipped.
#include <QDataStream>
#include <QIODevice>
#include <QMetaProperty>
#include <QObject>

#include <vector>

#include "rsStorage.h"

namespace ql {

namespace {

constexpr quint32 kPropertiesMagic = 0x51505250;  // property list
constexpr quint32 kComponentMagic = 0x51434d50;   // component
constexpr quint16 kFormatVersion = 1;
constexpr int kMaxDepth = 256;

using PropertyList = std::vector<std::pair<QByteArray, QVariant>>;

struct ComponentImage {
  QByteArray className;
  QByteArray objectName;
  PropertyList properties;
  std::vector<ComponentImage> children;
};

[[noreturn]] void RaiseFormat() {
  RaiseStorageError(rsLibraryError, "Invalid stream format.");
}

// The class name a component is stored under: the settings library's own
// classes keep the bare name they were stored with before they moved into the
// project's namespace, so streams written earlier still match.
QByteArray StoredClassName(const QObject* object) {
  static constexpr char kOwnPrefix[] = "ql::";
  const QByteArray name(object->metaObject()->className());
  const QByteArray bare = name.mid(sizeof(kOwnPrefix) - 1);
  if (name.startsWith(kOwnPrefix) && !bare.contains("::")) return bare;
  return name;
}

void Prepare(QDataStream& ds) {
  ds.setVersion(QDataStream::Qt_6_0);
}

// The streamable value of a property, or an invalid variant.
QVariant StreamableValue(const QMetaProperty& prop, QVariant value) {
  if (prop.isEnumType()) return QVariant(value.toInt());
  if (!value.isValid()) return QVariant();
  if (!value.metaType().hasRegisteredDataStreamOperators()) return QVariant();
  return value;
}

template <class ReadFn>
void WritePropertyList(QDataStream& ds, const QMetaObject& meta, ReadFn read) {
  for (int i = 0; i < meta.propertyCount(); ++i) {
    const QMetaProperty prop = meta.property(i);
    if (!prop.isReadable() || !prop.isWritable() || !prop.isStored()) continue;
    if (qstrcmp(prop.name(), "objectName") == 0) continue;
    const QVariant value = StreamableValue(prop, read(prop));
    if (!value.isValid()) continue;
    ds << QByteArray(prop.name()) << value;
  }
  ds << QByteArray();
}

PropertyList ReadPropertyList(QDataStream& ds) {
  PropertyList list;
  for (;;) {
    QByteArray name;
    ds >> name;
    if (ds.status() != QDataStream::Ok) RaiseFormat();
    if (name.isEmpty()) break;
    QVariant value;
    ds >> value;
    if (ds.status() != QDataStream::Ok) RaiseFormat();
    list.emplace_back(std::move(name), std::move(value));
  }
  return list;
}

template <class WriteFn>
void ApplyPropertyList(const PropertyList& list, const QMetaObject& meta, WriteFn write) {
  for (const auto& [name, value] : list) {
    const int index = meta.indexOfProperty(name.constData());
    if (index < 0) continue;
    const QMetaProperty prop = meta.property(index);
    if (!prop.isWritable()) continue;
    if (prop.isEnumType() && prop.metaType().sizeOf() == sizeof(int)) {
      // Enumerations travel as int; a Q_FLAG type does not convert from one.
      int bits = value.toInt();
      write(prop, QVariant(prop.metaType(), &bits));
      continue;
    }
    write(prop, value);
  }
}

void WriteHeader(QDataStream& ds, quint32 magic) {
  ds << magic << kFormatVersion;
}

void ReadHeader(QDataStream& ds, quint32 magic) {
  quint32 m = 0;
  quint16 version = 0;
  ds >> m >> version;
  if (ds.status() != QDataStream::Ok || m != magic || version != kFormatVersion) RaiseFormat();
}

void WriteObjectProperties(QDataStream& ds, const QObject* object) {
  WritePropertyList(ds, *object->metaObject(),
                    [&](const QMetaProperty& p) { return p.read(object); });
}

void ApplyObjectProperties(const PropertyList& list, QObject* object) {
  ApplyPropertyList(list, *object->metaObject(),
                    [&](const QMetaProperty& p, const QVariant& v) { p.write(object, v); });
}

void WriteComponentBody(QDataStream& ds, const QObject* component, int depth) {
  ds << StoredClassName(component) << component->objectName().toUtf8();
  WriteObjectProperties(ds, component);
  std::vector<const QObject*> named;
  if (depth < kMaxDepth)
    for (const QObject* child : component->children())
      if (!child->objectName().isEmpty()) named.push_back(child);
  ds << static_cast<quint32>(named.size());
  for (const QObject* child : named) WriteComponentBody(ds, child, depth + 1);
}

ComponentImage ReadComponentBody(QDataStream& ds, int depth) {
  if (depth > kMaxDepth) RaiseFormat();
  ComponentImage image;
  ds >> image.className >> image.objectName;
  if (ds.status() != QDataStream::Ok) RaiseFormat();
  image.properties = ReadPropertyList(ds);
  quint32 count = 0;
  ds >> count;
  if (ds.status() != QDataStream::Ok) RaiseFormat();
  for (quint32 i = 0; i < count; ++i) {
    image.children.push_back(ReadComponentBody(ds, depth + 1));
  }
  return image;
}

void ApplyComponent(const ComponentImage& image, QObject* component) {
  ApplyObjectProperties(image.properties, component);
  for (const ComponentImage& childImage : image.children) {
    const QString name = QString::fromUtf8(childImage.objectName);
    for (QObject* child : component->children()) {
      if (child->objectName() == name && childImage.className == StoredClassName(child)) {
        ApplyComponent(childImage, child);
        break;
      }
    }
  }
}

}  // namespace

void TrsKeyWrapper::WriteProperties(const QObject* object) {
  TrsValue& value = Value();
  QByteArray& buffer = Scratch();
  {
    QDataStream ds(&buffer, QIODevice::WriteOnly);
    Prepare(ds);
    WriteHeader(ds, kPropertiesMagic);
    if (object)
      WriteObjectProperties(ds, object);
    else
      ds << QByteArray();
  }
  value.SetBytes(vkBinary, buffer.toStdString());
}

void TrsKeyWrapper::WriteProperties(const void* gadget, const QMetaObject& meta) {
  TrsValue& value = Value();
  QByteArray& buffer = Scratch();
  {
    QDataStream ds(&buffer, QIODevice::WriteOnly);
    Prepare(ds);
    WriteHeader(ds, kPropertiesMagic);
    WritePropertyList(ds, meta, [&](const QMetaProperty& p) { return p.readOnGadget(gadget); });
  }
  value.SetBytes(vkBinary, buffer.toStdString());
}

void TrsKeyWrapper::ReadProperties(QObject* object) {
  const std::string& bytes = Value().Bytes();
  QByteArray& buffer = Scratch();
  buffer.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (buffer.isEmpty() || !object) return;
  QDataStream ds(buffer);
  Prepare(ds);
  ReadHeader(ds, kPropertiesMagic);
  ApplyObjectProperties(ReadPropertyList(ds), object);
}

void TrsKeyWrapper::ReadProperties(void* gadget, const QMetaObject& meta) {
  const std::string& bytes = Value().Bytes();
  QByteArray& buffer = Scratch();
  buffer.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  if (buffer.isEmpty() || !gadget) return;
  QDataStream ds(buffer);
  Prepare(ds);
  ReadHeader(ds, kPropertiesMagic);
  ApplyPropertyList(ReadPropertyList(ds), meta,
                    [&](const QMetaProperty& p, const QVariant& v) { p.writeOnGadget(gadget, v); });
}

void TrsKeyWrapper::WriteComponent(const QObject* component) {
  TrsValue& value = Value();
  if (!component) RaiseStorageError(rsLibraryError, "No component to write.");
  QByteArray& buffer = Scratch();
  {
    QDataStream ds(&buffer, QIODevice::WriteOnly);
    Prepare(ds);
    WriteHeader(ds, kComponentMagic);
    WriteComponentBody(ds, component, 0);
  }
  value.SetBytes(vkBinary, buffer.toStdString());
}

QObject* TrsKeyWrapper::ReadComponent(QObject* component) {
  const std::string& bytes = Value().Bytes();
  if (!component) RaiseStorageError(rsLibraryError, "No component to read into.");
  QByteArray& buffer = Scratch();
  buffer.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QDataStream ds(buffer);
  Prepare(ds);
  ReadHeader(ds, kComponentMagic);
  const ComponentImage image = ReadComponentBody(ds, 0);
  if (image.className != StoredClassName(component)) RaiseFormat();
  ApplyComponent(image, component);
  return component;
}

}  // namespace ql
