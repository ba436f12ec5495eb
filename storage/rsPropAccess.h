// Property access by path over Qt's meta-object system: how a property path
// such as Height, Font.Name or StatusBar.Panels.Width is resolved from an
// owner object, and how a property's value is read into a stored value and
// applied from one.
//
// Contract:
//  - Published properties are Q_PROPERTYs, found by name (the exact name
//    first, otherwise ignoring the case of ASCII letters). Components are
//    QObjects; the components an object owns are its descendants, found by
//    objectName ignoring the case of ASCII letters (nearest first).
//  - Kinds and their stored form (see ReadProperty/ApplyProperty):
//      integer (int, unsigned, short, char, QChar)  integer key
//      enumeration (Q_ENUM, bool)   the member's name ("True"/"False"); on
//                                   apply the member whose name matches
//                                   ignoring case; other names change nothing
//      float (double, float)        float key
//      string (QString, QByteArray) string key (UTF-8)
//      set (Q_FLAG)                 "[a,b]": names of the single-bit members
//                                   of bits 0..30, ascending; on apply an
//                                   integer key is the bit pattern, a text is
//                                   parsed (unknown names are skipped)
//      object                       a component (a QObject with a name): its
//                                   name, or "form.name" when its parent is
//                                   not the owner; a string list: its lines,
//                                   each ended by CR LF; any other object (an
//                                   unnamed object the holder owns, or a value
//                                   type with an adapter such as a font): its
//                                   properties as one binary value
//      variant (QVariant)           SetVariant / AsVariant
//      64-bit (qint64, quint64, long) Int64 key
//    Other types are neither read nor applied.
//  - Value types are not objects in Qt: a value type with a registered
//    adapter (RegisterValueAdapter) is walked into and stored through a
//    temporary TrsValueObject that exposes its parts as properties and writes
//    the assembled value back into the holder's property after every change.
//  - Collections: an object that implements TrsCollection. A path ending in
//    a collection and a property name reads every item's property, joined by
//    commas between double quotes; applying it sets the items in order, adds
//    items at the end and frees the last ones to match the field count.
//  - Forms are the application's top-level windows (supplied by the form
//    support, see rsFormEvents.h) found by objectName, letter case included;
//    data modules are TrsDataModule objects, in a process-wide list.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsStorageValues.h"

class QMetaProperty;

namespace ql {

// A collection whose items are objects with properties.
class TrsCollection {
 public:
  virtual ~TrsCollection() = default;
  virtual int Count() const = 0;
  virtual QObject* Item(int index) const = 0;
  // Adds an item at the end and returns it.
  virtual QObject* Add() = 0;
  // Frees the last item.
  virtual void FreeLast() = 0;
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};
#define TrsCollection_iid "Quillon.Storage.TrsCollection"
}  // namespace ql
Q_DECLARE_INTERFACE(ql::TrsCollection, TrsCollection_iid)
namespace ql {

// The properties of a value type, exposed for the time of one access. Writes
// go through Commit, which stores the assembled value back into the holder's
// property (and, for nested value types, on up to the first real object).
class TrsValueObject : public QObject {
  Q_OBJECT

 public:
  TrsValueObject() = default;
  // The value as it stands after the writes.
  virtual QVariant Value() const = 0;
  virtual void SetValue(const QVariant& value) = 0;

  // Binds the adapter to the property it came from.
  void Bind(QObject* holder, const QByteArray& property) {
    holder_ = holder;
    property_ = property;
  }
  // Writes Value() back into the holder's property, then commits the holder
  // when it is itself a value object.
  void Commit();

 private:
  QPointer<QObject> holder_;
  QByteArray property_;
};

using TrsValueAdapterFactory = std::function<std::unique_ptr<TrsValueObject>()>;
// Registers the adapter of a value type (by its meta type id); a later
// registration of the same type replaces the earlier one.
void RegisterValueAdapter(int metaTypeId, TrsValueAdapterFactory factory);
// A new adapter for the type, or null when none is registered.
std::unique_ptr<TrsValueObject> CreateValueAdapter(int metaTypeId);

// A non-visual owner of components, listed while it exists.
class TrsDataModule : public QObject {
  Q_OBJECT

 public:
  explicit TrsDataModule(QObject* parent = nullptr);
  // Fires the destroy event (see rsFormEvents.h) unless FireDestroy already
  // did, before the children go.
  ~TrsDataModule() override;
  // The data modules in the order they were created.
  static std::vector<TrsDataModule*> DataModules();

 protected:
  // Fires the destroy event once. A derived module whose own properties are
  // saved on destroy calls it first in its destructor, while they exist.
  void FireDestroy();

 private:
  bool destroyFired_ = false;
};

// Supplies values that are not published properties (lines with source C).
class TrsAddInProperties : public QObject {
  Q_OBJECT

 public:
  explicit TrsAddInProperties(QObject* owner = nullptr) : QObject(owner) {}
  // Sets value to the property's value; leaves it invalid when there is none.
  virtual void GetCustomValue(QObject* sender, QObject* instance, const std::string& propName,
                              QVariant& value);
  virtual void SetCustomValue(QObject* sender, QObject* instance, const std::string& propName,
                              const QVariant& value);
};

// Veto of one property while saving or loading: value carries the value
// about to be applied on load (changes are discarded); allow comes in true.
using TrsPropertyEvent = std::function<void(
    QObject* sender, QObject* instance, const std::string& propName, QVariant& value, bool& allow)>;

// The result of resolving a path. Owns the value objects made on the way.
struct TrsResolvedPath {
  bool ok = false;
  QObject* object = nullptr;  // the object that holds the property
  std::string property;       // empty: the whole component
  std::vector<std::unique_ptr<TrsValueObject>> adapters;
};

// Walks the path from start (Part of the saver's contract above).
TrsResolvedPath ResolvePropertyPath(QObject* start, const std::string& path);

// The index of a published property (exact name first, then ignoring the
// case of ASCII letters); -1 when there is none.
int FindPropertyIndex(const QMetaObject* meta, const std::string& name);

// Finds a component by the stored text of a reference: "name" among the
// owner's components, "form.name" on the open form of exactly that name,
// else on the data module of that name.
QObject* FindComponentByName(QObject* owner, const std::string& text);

// Reads the property (or collection, or whole component) at a resolved path
// into the wrapper; false when no value was produced. owner is the object the
// path started at (component references are named relative to it).
bool ReadResolvedValue(TrsResolvedPath& resolved, TrsKeyWrapper& wrapper, QObject* owner);
// Applies the wrapper's value to the property, collection or whole component.
void ApplyResolvedValue(TrsResolvedPath& resolved, TrsKeyWrapper& wrapper, QObject* owner);

// One published property by kind (the table above). ReadProperty returns
// false when the kind is not stored or nothing is referenced.
bool ReadProperty(QObject* object, const QMetaProperty& property, TrsKeyWrapper& wrapper,
                  QObject* owner);
void ApplyProperty(QObject* object, const QMetaProperty& property, TrsKeyWrapper& wrapper,
                   QObject* owner);

// The text of a set (Q_FLAG) value and back.
std::string SetToText(const QMetaEnum& flags, int bits);
int SetFromText(const QMetaEnum& flags, const std::string& text);

// The fields of a text split at every comma; none for an empty text.
std::vector<std::string> SplitAtCommas(const std::string& text);

}  // namespace ql
