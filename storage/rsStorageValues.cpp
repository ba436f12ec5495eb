// The value record and the typed setters, getters and conversions of
// TrsKeyWrapper (object streaming lives in rsStorageStreaming.cpp).
//
// Conversion table of the getters ("raise": TrsException code 0):
//   kind          AsString          AsInteger       AsInt64         AsFloat
//   0 empty       ""                0               0               0
//   1 string      the text          parsed          parsed          parsed
//   2 binary      hexadecimal text  raise           raise           raise
//   3 integer     decimal           the number      the number      the number
//   4 float       general decimal   rounded         rounded         the number
//   5 currency    currency text     amount rounded  amount rounded  amount
//   6 date-time   date and time     days rounded    raise           raise
//   7 boolean     True/False        1 or 0          raise           raise
//   8 point       (x,y)             raise           raise           raise
//   9 Int64       decimal           low 32 bits     the number      the number
//   10            decimal           raise           raise           raise
//   above 10      raise             raise           raise           raise
// Rounding is to the nearest integer, halves to even.
#include <QDateTime>
#include <QIODevice>
#include <QLocale>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "rsStorage.h"

namespace ql {

// ---------------------------------------------------------------- value record

double TrsValue::Double() const {
  // Float and date-time values keep the bit pattern of their double in the 64-bit payload.
  return std::bit_cast<double>(payload_);
}

TrsPoint TrsValue::Point() const {
  // X sits in the low 32 bits and Y in the high 32; going through uint32_t keeps the sign, so a
  // stored -1 reads back as -1.
  return {static_cast<int32_t>(static_cast<uint32_t>(payload_)),
          static_cast<int32_t>(static_cast<uint32_t>(payload_ >> 32))};
}

void TrsValue::ClearValue() {
  // Swapping with an empty string frees the buffer's memory rather than only setting its length to
  // zero.
  std::string().swap(bytes_);
  payload_ = 0;
}

void TrsValue::SetRaw(uint16_t kind, uint64_t payload) {
  ClearValue();
  kind_ = kind;
  // String and binary kinds keep their data in bytes_, so their payload stays zero.
  if (kind == vkString || kind == vkBinary) return;
  payload_ = payload;
}

void TrsValue::SetBytes(uint16_t kind, std::string bytes) {
  ClearValue();
  kind_ = kind;
  // For any other kind the bytes are dropped, so a numeric value never carries text.
  if (kind == vkString || kind == vkBinary) bytes_ = std::move(bytes);
}

// ---------------------------------------------------------------- date-time

namespace {

constexpr qint64 kMsecsPerDay = 86400000;
// Day 0 of the stored scale: the whole part counts days from it and the fraction is the time of
// day.
const QDate kEpoch(1899, 12, 30);

}  // namespace

TrsDateTime DateTimeFromQt(const QDateTime& dt) {
  if (!dt.isValid()) return 0;
  const double days = static_cast<double>(kEpoch.daysTo(dt.date()));
  const double frac = static_cast<double>(dt.time().msecsSinceStartOfDay()) / kMsecsPerDay;
  // Before the epoch the time is subtracted, so the fraction stays the time of day: one day before
  // at 06:00 gives -1.25, not -0.75.
  return days >= 0 ? days + frac : days - frac;
}

QDateTime DateTimeToQt(TrsDateTime value) {
  if (!std::isfinite(value)) return QDateTime();
  double whole = std::trunc(value);
  // The fraction is taken as an absolute value to match DateTimeFromQt's sign rule: -1.25 gives
  // whole -1 and 21600000 ms, i.e. 06:00.
  qint64 msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
  // Rounding a fraction just below 1 can reach a full day; the day count is then raised by one and
  // the time becomes midnight.
  if (msecs >= kMsecsPerDay) {
    whole += 1;
    msecs = 0;
  }
  return QDateTime(kEpoch.addDays(static_cast<qint64>(whole)),
                   QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

// ---------------------------------------------------------------- texts

namespace {

[[noreturn]] void RaiseRead(const char* typeName) {
  RaiseStorageError(rsGetKeyValueError, std::string("Can't read value as ") + typeName + " type.");
}

QLocale UserLocale() {
  QLocale loc;
  // Group separators are left out so the text stays one plain number; the decimal point still
  // follows the user's locale.
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return loc;
}

std::string FloatText(double value) {
  return UserLocale().toString(value, 'g', 15).toStdString();
}

// Currency is an integer scaled by 10000: -12345 gives "-1.2345" and 15000 gives "1.5" once
// trailing zeros are trimmed.
std::string CurrencyText(int64_t scaled) {
  const QLocale loc = UserLocale();
  const bool negative = scaled < 0;
  // The magnitude is computed in unsigned arithmetic so that INT64_MIN does not overflow when
  // negated.
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    // Pads to four digits, so 50 (0.005) becomes "0050" before trimming to "005".
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += loc.decimalPoint().toStdString() + digits;
  }
  if (negative) text.insert(0, loc.negativeSign().toStdString());
  return text;
}

// The user's long time format without its time-zone field: a stored
// date-time has no zone.
QString LongTimeFormat(const QLocale& loc) {
  const QString fmt = loc.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (const QChar c : fmt) {
    // A quote toggles a quoted run, so a literal 't' inside quotes is kept; simplified() then
    // removes blanks left by removed fields.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  return out.simplified();
}

std::string DateTimeText(double value) {
  const QDateTime dt = DateTimeToQt(value);
  // A value that QDateTime cannot hold is shown as its plain number instead.
  if (!dt.isValid()) return FloatText(value);
  const QLocale loc;
  QString text = loc.toString(dt.date(), QLocale::ShortFormat);
  // At midnight only the date is shown.
  if (dt.time().msecsSinceStartOfDay() != 0)
    text += QLatin1Char(' ') + loc.toString(dt.time(), LongTimeFormat(loc));
  return text.toStdString();
}

// Integer text as the runtime reads it: optional leading blanks, a sign, and
// decimal digits or "$"/"0x" hexadecimal digits; nothing after them.
int64_t ParseInteger(const std::string& text, int64_t lo, int64_t hi) {
  auto fail = [&]() -> int64_t {
    throw TrsConvertError("'" + text + "' is not a valid integer value");
  };
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // An empty or blank-only text, or a sign or hex prefix with no digits after it, fails here.
  if (i >= text.size()) return fail();
  // This is the largest magnitude allowed for the sign; -(lo+1)+1 computes |lo| without overflow,
  // e.g. 2147483648 for INT32_MIN.
  const uint64_t limit =
      negative ? static_cast<uint64_t>(-(lo + 1)) + 1 : static_cast<uint64_t>(hi);
  uint64_t mag = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return fail();
    // The check comes before the multiply, so mag never passes limit; with limit 2147483647 the
    // text "2147483648" fails at its last digit.
    if (mag > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return fail();
    mag = mag * base + d;
  }
  // Negating in unsigned arithmetic lets the magnitude 2^63 become INT64_MIN.
  return negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

double ParseFloat(const std::string& text) {
  const QString trimmed = QString::fromStdString(text).trimmed();
  bool ok = false;
  double v = 0;
  if (!trimmed.isEmpty()) {
    v = QLocale().toDouble(trimmed, &ok);
    // The C locale is tried when the user's locale rejects the text, so a point as decimal
    // separator can still parse.
    if (!ok) v = QLocale::c().toDouble(trimmed, &ok);
  }
  if (!ok) throw TrsConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

// Nearest integer, halves to even; values that no 64-bit integer holds raise.
int64_t RoundHalfEven(double v, const char* typeName) {
  // The bounds are ±2^63: 2^63 itself is excluded because it does not fit in int64_t, while -2^63
  // does fit.
  if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
    RaiseRead(typeName);
  const int saved = std::fegetround();
  // The mode is forced for nearbyint and then restored, so the caller's rounding mode is
  // unchanged; 2.5 gives 2 and 3.5 gives 4.
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(saved);
  return static_cast<int64_t>(r);
}

int64_t RoundCurrency(int64_t scaled) {
  int64_t q = scaled / 10000;
  const int64_t r = scaled % 10000;
  const int64_t sign = scaled < 0 ? -1 : 1;
  const int64_t a = r < 0 ? -r : r;
  // Division truncates toward zero, so sign gives the direction away from zero: -35000 gives q -3
  // with remainder 5000, q is odd, so the result is -4.
  if (a > 5000 || (a == 5000 && (q % 2) != 0)) q += sign;
  return q;
}

inline int32_t Low32(int64_t v) {
  // Wraps rather than saturates: 4294967297 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

// Each byte becomes two uppercase digits, with a comma between bytes and none after the last.
std::string BinaryToHexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  const size_t n = bytes.size();
  if (n == 0) return text;
  text.reserve(n * 3 + (n / 26) * 2);
  int column = 1;
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
    if (i + 1 == n) break;
    text += ',';
    column += 3;
    // After 26 bytes (column 79) a line break follows the comma, unless only one byte remains, so
    // a last line never holds a single byte.
    if (column > 77 && n - 1 - i >= 2) {
      text += "\r\n";
      column = 1;
    }
  }
  return text;
}

// ---------------------------------------------------------------- wrapper

TrsKeyWrapper::TrsKeyWrapper(TrsStorage* storage) : storage_(storage) {}
TrsKeyWrapper::~TrsKeyWrapper() = default;

TrsValue& TrsKeyWrapper::Value() const {
  // Every typed accessor except AsVariant goes through here, so using a wrapper with no bound
  // value raises instead of dereferencing null.
  if (!value_) RaiseStorageError(rsLibraryError, "No key value is bound.");
  return *value_;
}

QByteArray& TrsKeyWrapper::Scratch() {
  // Created on first use and emptied on each call, so the streaming code reuses one buffer until
  // ReleaseStream frees it.
  if (!scratch_) scratch_ = std::make_unique<QByteArray>();
  scratch_->truncate(0);
  return *scratch_;
}

void TrsKeyWrapper::ReleaseStream() {
  scratch_.reset();
}

void TrsKeyWrapper::ClearValue() {
  Value().ClearValue();
}

void TrsKeyWrapper::CopyTo(TrsValue& target) const {
  const TrsValue& v = Value();
  // Copying a value onto itself is skipped.
  if (&target == &v) return;
  target.ClearValue();
  target = v;
}

void TrsKeyWrapper::SetString(const std::string& text) {
  Value().SetBytes(vkString, text);
}

void TrsKeyWrapper::SetBinary(const void* buffer, int64_t size) {
  std::string bytes;
  // A null buffer or a size of zero or less stores an empty binary value.
  if (buffer && size > 0) bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(size));
  Value().SetBytes(vkBinary, std::move(bytes));
}

void TrsKeyWrapper::SetBinary(QIODevice* stream) {
  std::string bytes;
  if (stream) {
    // Seekable devices are rewound so their whole content is stored; sequential ones are read from
    // their current position.
    if (!stream->isSequential()) stream->seek(0);
    const QByteArray all = stream->readAll();
    bytes.assign(all.constData(), static_cast<size_t>(all.size()));
  }
  Value().SetBytes(vkBinary, std::move(bytes));
}

void TrsKeyWrapper::SetInteger(int32_t value) {
  // Widening through uint32_t leaves the payload's upper 32 bits zero.
  Value().SetRaw(vkInteger, static_cast<uint32_t>(value));
}

void TrsKeyWrapper::SetFloat(double value) {
  Value().SetRaw(vkFloat, std::bit_cast<uint64_t>(value));
}

void TrsKeyWrapper::SetCurrency(TrsCurrency value) {
  Value().SetRaw(vkCurrency, static_cast<uint64_t>(value.Scaled));
}

void TrsKeyWrapper::SetDateTime(TrsDateTime value) {
  Value().SetRaw(vkDateTime, std::bit_cast<uint64_t>(value));
}

void TrsKeyWrapper::SetBoolean(bool value) {
  Value().SetRaw(vkBoolean, value ? 1 : 0);
}

void TrsKeyWrapper::SetPoint(TrsPoint value) {
  Value().SetRaw(vkPoint, static_cast<uint64_t>(static_cast<uint32_t>(value.X)) |
                              (static_cast<uint64_t>(static_cast<uint32_t>(value.Y)) << 32));
}

void TrsKeyWrapper::SetInt64(int64_t value) {
  Value().SetRaw(vkInt64, static_cast<uint64_t>(value));
}

void TrsKeyWrapper::SetVariant(const QVariant& v) {
  TrsValue& value = Value();
  // Invalid and null variants both become the empty kind.
  if (!v.isValid() || v.isNull()) {
    value.SetRaw(vkEmpty, 0);
    return;
  }
  // Small integer types go to the 32-bit kind; UInt and the long types go to Int64.
  switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      SetInteger(v.toInt());
      return;
    case QMetaType::Float:
    case QMetaType::Double:
      SetFloat(v.toDouble());
      return;
    case QMetaType::QDate:
      SetDateTime(DateTimeFromQt(v.toDate().startOfDay()));
      return;
    case QMetaType::QDateTime:
      SetDateTime(DateTimeFromQt(v.toDateTime()));
      return;
    case QMetaType::QTime:
      // A bare time becomes a day fraction with whole part 0; 12:00 gives 0.5.
      SetDateTime(static_cast<double>(v.toTime().msecsSinceStartOfDay()) / kMsecsPerDay);
      return;
    case QMetaType::QString:
    case QMetaType::QChar:
      SetString(v.toString().toStdString());
      return;
    // Byte arrays are stored as the string kind, not as binary.
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      SetString(std::string(b.constData(), static_cast<size_t>(b.size())));
      return;
    }
    case QMetaType::Bool:
      SetBoolean(v.toBool());
      return;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      SetInt64(v.toLongLong());
      return;
    default:
      break;
  }
  if (v.metaType() == QMetaType::fromType<TrsCurrency>()) {
    SetCurrency(v.value<TrsCurrency>());
  } else if (v.canConvert<QString>()) {
    SetString(v.toString().toStdString());
  } else {
    value.SetRaw(vkEmpty, 0);
  }
}

std::string TrsKeyWrapper::AsString() const {
  const TrsValue& v = Value();
  switch (v.Kind()) {
    case vkEmpty:
      return std::string();
    case vkString:
      return v.Bytes();
    case vkBinary:
      return BinaryToHexText(v.Bytes());
    case vkInteger:
    // Kind 10 prints like the 32-bit integer; the numeric getters raise for it.
    case vkDword:
      return std::to_string(v.Int32());
    case vkFloat:
      return FloatText(v.Double());
    case vkCurrency:
      return CurrencyText(v.Int64());
    case vkDateTime:
      return DateTimeText(v.Double());
    case vkBoolean:
      // Any nonzero payload reads as "True".
      return v.Int32() != 0 ? "True" : "False";
    case vkPoint: {
      const TrsPoint p = v.Point();
      return "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
    }
    case vkInt64:
      return std::to_string(v.Int64());
    default:
      RaiseRead("string");
  }
}

int32_t TrsKeyWrapper::AsInteger() const {
  const TrsValue& v = Value();
  switch (v.Kind()) {
    case vkEmpty:
      return 0;
    case vkString:
      // The text is parsed within int32 range, so "2147483648" raises TrsConvertError instead of
      // wrapping.
      return static_cast<int32_t>(ParseInteger(v.Bytes(), INT32_MIN, INT32_MAX));
    case vkInteger:
      return v.Int32();
    case vkFloat:
      // Rounded half to even, then cut to the low 32 bits, so 2.5 gives 2; a value outside int64
      // raises code 0.
      return Low32(RoundHalfEven(v.Double(), "integer"));
    case vkCurrency:
      // Rounded to whole units first, so 15000 (1.5) gives 2.
      return Low32(RoundCurrency(v.Int64()));
    case vkDateTime:
      return Low32(RoundHalfEven(v.Double(), "integer"));
    case vkBoolean:
      return v.Int32() != 0 ? 1 : 0;
    case vkInt64:
      return Low32(v.Int64());
    default:
      RaiseRead("integer");
  }
}

int64_t TrsKeyWrapper::AsInt64() const {
  const TrsValue& v = Value();
  switch (v.Kind()) {
    case vkEmpty:
      return 0;
    case vkString:
      return ParseInteger(v.Bytes(), INT64_MIN, INT64_MAX);
    case vkInteger:
      return v.Int32();
    case vkFloat:
      return RoundHalfEven(v.Double(), "Int64");
    case vkCurrency:
      return RoundCurrency(v.Int64());
    case vkInt64:
      return v.Int64();
    // Date-time and boolean are not listed here, so they raise even though AsInteger accepts them.
    default:
      RaiseRead("Int64");
  }
}

double TrsKeyWrapper::AsFloat() const {
  const TrsValue& v = Value();
  switch (v.Kind()) {
    case vkEmpty:
      return 0;
    case vkString:
      return ParseFloat(v.Bytes());
    case vkInteger:
      return v.Int32();
    case vkFloat:
      return v.Double();
    case vkCurrency:
      // 12345 gives 1.2345.
      return static_cast<double>(v.Int64()) / 10000.0;
    case vkInt64:
      return static_cast<double>(v.Int64());
    default:
      RaiseRead("float");
  }
}

QVariant TrsKeyWrapper::AsVariant() const {
  // Unlike the other getters, an unbound wrapper gives an invalid variant instead of raising.
  if (!value_) return QVariant();
  const TrsValue& v = *value_;
  switch (v.Kind()) {
    case vkString:
      return QString::fromStdString(v.Bytes());
    case vkBinary:
      return QByteArray(v.Bytes().data(), static_cast<qsizetype>(v.Bytes().size()));
    case vkInteger:
      return v.Int32();
    case vkFloat:
      return v.Double();
    case vkCurrency:
      return QVariant::fromValue(TrsCurrency{v.Int64()});
    case vkDateTime:
      return DateTimeToQt(v.Double());
    case vkBoolean:
      return v.Int32() != 0;
    // Empty, point, Int64 and any other unlisted kind come back as an invalid variant.
    default:
      return QVariant();
  }
}

int64_t TrsKeyWrapper::ReadBinary(QIODevice* stream) const {
  const TrsValue& v = Value();
  // Only string and binary values have bytes; any other kind writes nothing and returns 0.
  if (v.Kind() != vkString && v.Kind() != vkBinary) return 0;
  const std::string& bytes = v.Bytes();
  if (!bytes.empty() && stream) stream->write(bytes.data(), static_cast<qint64>(bytes.size()));
  // The byte count is returned even when no stream was given and nothing was written.
  return static_cast<int64_t>(bytes.size());
}

}  // namespace ql
