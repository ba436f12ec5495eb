// Typed values of the settings storage and the wrapper that converts them.
//
// TrsValue is the value record of one key: a tag (always 0 here, copied along),
// a kind (TrsValueKind) and a payload. Kinds 1 (string) and 2 (binary) own a
// byte string (any bytes, 0 included); every other kind keeps its value in the
// 8-byte payload, little-endian in the leading bytes (kinds 3, 7, 10: 32 bits;
// 4, 5, 6, 9: 64 bits; 8: x then y, 32 bits each; 0: nothing). Back ends read
// and write the payload through Payload()/SetRaw() without interpreting it.
//
// TrsKeyWrapper is the typed view of one bound value: setters replace kind and
// payload whatever they were; getters convert by a fixed table and raise
// TrsException code 0 ("Can't read value as %s type.") for kinds that do not
// convert, or TrsConvertError for string values that do not parse. Rounding is
// to the nearest integer with halves to even. Floats, currency and date-times
// are rendered in the user's locale (QLocale()). Every operation except Bind,
// IsBound and ReleaseStream requires a bound value (TrsException otherwise).
#pragma once

#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>

#include "rsStorageException.h"

class QByteArray;
class QDateTime;
class QIODevice;
class QObject;
struct QMetaObject;

namespace ql {

class TrsStorage;

enum TrsValueKind : uint16_t {
  vkEmpty = 0,
  vkString = 1,
  vkBinary = 2,
  vkInteger = 3,
  vkFloat = 4,
  vkCurrency = 5,  // 64-bit integer: the amount times 10000
  vkDateTime = 6,  // double: days since 30 December 1899, fraction = time of day
  vkBoolean = 7,   // 32-bit, 0 = false
  vkPoint = 8,
  vkInt64 = 9,
  vkDword = 10,  // a 32-bit number no setter produces; survives load, save and copy
};

struct TrsPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TrsPoint&, const TrsPoint&) = default;
};

// Days since 30 December 1899; the fraction is the time of day.
using TrsDateTime = double;
TrsDateTime DateTimeFromQt(const QDateTime& dt);
QDateTime DateTimeToQt(TrsDateTime value);

// A currency amount as the 64-bit integer amount times 10000. Carried in a
// QVariant (AsVariant of kind 5, SetVariant to kind 5).
struct TrsCurrency {
  int64_t Scaled = 0;
  friend bool operator==(const TrsCurrency&, const TrsCurrency&) = default;
};
}  // namespace ql
Q_DECLARE_METATYPE(ql::TrsCurrency)
namespace ql {

// Value record of a key. Copying copies the byte string.
class TrsValue final {
 public:
  uint16_t Tag() const { return tag_; }
  void SetTag(uint16_t tag) { tag_ = tag; }
  uint16_t Kind() const { return kind_; }

  // Kinds 1 and 2: the owned bytes (empty for other kinds).
  const std::string& Bytes() const { return bytes_; }
  // The 8 payload bytes as a little-endian number (0 for kinds 0, 1 and 2).
  uint64_t Payload() const { return payload_; }
  int32_t Int32() const { return static_cast<int32_t>(static_cast<uint32_t>(payload_)); }
  int64_t Int64() const { return static_cast<int64_t>(payload_); }
  double Double() const;
  TrsPoint Point() const;

  // Releases the payload (the byte string of kinds 1 and 2); the kind stays.
  void ClearValue();
  // Replaces kind and payload: a byte string for kinds 1 and 2, otherwise the
  // 8-byte payload (callers pass the little-endian number).
  void SetRaw(uint16_t kind, uint64_t payload);
  void SetBytes(uint16_t kind, std::string bytes);

  friend bool operator==(const TrsValue&, const TrsValue&) = default;

 private:
  uint16_t tag_ = 0;
  uint16_t kind_ = vkEmpty;
  uint64_t payload_ = 0;
  std::string bytes_;
};

class TrsKeyWrapper final {
 public:
  explicit TrsKeyWrapper(TrsStorage* storage);
  ~TrsKeyWrapper();
  TrsKeyWrapper(const TrsKeyWrapper&) = delete;
  TrsKeyWrapper& operator=(const TrsKeyWrapper&) = delete;

  TrsStorage* Storage() const { return storage_; }
  void Bind(TrsValue* value) { value_ = value; }
  bool IsBound() const { return value_ != nullptr; }
  TrsValue& Value() const;
  uint16_t Kind() const { return Value().Kind(); }

  // Setters.
  void SetString(const std::string& text);
  void SetBinary(const void* buffer, int64_t size);
  void SetBinary(QIODevice* stream);  // whole content, read from position 0
  void SetInteger(int32_t value);
  void SetFloat(double value);
  void SetCurrency(TrsCurrency value);
  void SetDateTime(TrsDateTime value);
  void SetBoolean(bool value);  // stores 1 for true
  void SetPoint(TrsPoint value);
  void SetInt64(int64_t value);
  // Invalid/null: kind 0; short, int, (un)signed char: 3; float, double: 4;
  // TrsCurrency: 5; QDate, QDateTime: 6; QString: 1 (UTF-8), QByteArray: 1;
  // bool: 7; unsigned and 64-bit integers: 9 (Int64); anything else
  // convertible to text: 1; otherwise kind 0.
  void SetVariant(const QVariant& value);

  // Getters (see the conversion table in the implementation).
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsFloat() const;
  // Kind 1 as QString (UTF-8), 2 as QByteArray, 3 int, 4 double, 5 TrsCurrency,
  // 6 QDateTime, 7 bool; other kinds the invalid QVariant. Never raises.
  QVariant AsVariant() const;

  // Kinds 1 and 2: writes the bytes to the stream at its position and returns
  // their count; other kinds: 0.
  int64_t ReadBinary(QIODevice* stream) const;

  // Object streaming over the meta-object system: a self-describing binary
  // form (kind 2) that reads back what it wrote. Corrupt or foreign bytes raise
  // TrsException and change nothing.
  void WriteComponent(const QObject* component);
  QObject* ReadComponent(QObject* component);
  void WriteProperties(const QObject* object);
  void ReadProperties(QObject* object);
  // The same for a gadget (a Q_GADGET value such as a settings struct).
  void WriteProperties(const void* gadget, const QMetaObject& meta);
  void ReadProperties(void* gadget, const QMetaObject& meta);

  // Releases the target's payload, then copies tag, kind and payload.
  void CopyTo(TrsValue& target) const;
  void ClearValue();
  // Frees the scratch stream (the storage does so in Close).
  void ReleaseStream();

 private:
  QByteArray& Scratch();

  TrsStorage* storage_;
  TrsValue* value_ = nullptr;
  std::unique_ptr<QByteArray> scratch_;
};

// Hexadecimal text of a binary value: "01,AB,FF", 26 bytes per CR LF line, the
// last line up to 27.
std::string BinaryToHexText(const std::string& bytes);

}  // namespace ql
