// Values of the settings storage: the conversion table, texts, variants and
// object streaming of TrsKeyWrapper.
#include <QBuffer>
#include <QDateTime>
#include <QEasingCurve>
#include <QLocale>
#include <QPropertyAnimation>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "rsStorage.h"

using namespace ql;

// Objects with published properties of every common kind.
class Settings final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Count MEMBER count)
  Q_PROPERTY(double Ratio MEMBER ratio)
  Q_PROPERTY(QString Caption MEMBER caption)
  Q_PROPERTY(bool Visible MEMBER visible)
  Q_PROPERTY(Shape Kind MEMBER kind)
  Q_PROPERTY(Styles Decoration READ Decoration WRITE SetDecoration)
  Q_PROPERTY(QStringList Lines MEMBER lines)
  Q_PROPERTY(QSize Size MEMBER size)
  Q_PROPERTY(QVariant Extra MEMBER extra)
  Q_PROPERTY(int Transient MEMBER transient STORED false)
  Q_PROPERTY(QObject* Link MEMBER link)
  Q_PROPERTY(int ReadOnly READ ReadOnly)

 public:
  // Q_ENUM registers Shape so a Kind property can be streamed through the meta-object system.
  enum Shape { Round, Square, Oval };
  Q_ENUM(Shape)
  enum Style { Bold = 1, Italic = 2, Underline = 4 };
  Q_DECLARE_FLAGS(Styles, Style)
  Q_FLAG(Styles)

  int ReadOnly() const { return 5; }
  // Decoration is reached through these accessors instead of MEMBER, so property streaming is also
  // exercised through a READ/WRITE pair.
  Styles Decoration() const { return style; }
  void SetDecoration(Styles s) { style = s; }
  int count = 0;
  double ratio = 0;
  QString caption;
  bool visible = false;
  Shape kind = Round;
  Styles style;
  QStringList lines;
  QSize size;
  QVariant extra;
  // Declared STORED false, so WriteProperties leaves it out and the target keeps 0.
  int transient = 0;
  // An object pointer property; the round trip expects it to come back null.
  QObject* link = nullptr;
};

// A gadget, not a QObject. It has no metaObject() of its own, so its staticMetaObject is passed
// explicitly.
struct Margins {
  Q_GADGET
  Q_PROPERTY(int Left MEMBER left)
  Q_PROPERTY(QString Name MEMBER name)

 public:
  int left = 0;
  QString name;
};

namespace {

// Each test runs under the US English default locale so float and date texts are predictable, and
// the C locale is restored afterwards.
class ValuesTest : public ::testing::Test {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
  TrsValue value;
  // Starts unbound. Bound() attaches it to value, so tests can inspect the raw kind and payload
  // directly.
  TrsKeyWrapper w{nullptr};
  TrsKeyWrapper& Bound() {
    w.Bind(&value);
    return w;
  }
};

// Returns the message of a raised TrsException, requiring code 0 (the "get key value" prefix), or
// "no exception" when f returns normally.
std::string ReadMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const TrsException& e) {
    EXPECT_EQ(e.Code(), 0);
    return e.what();
  }
  return "no exception";
}

// One table row: set stores one kind in the bound value, and every optional gives the expected
// reading or nullopt for a raise.
struct ConversionRow {
  const char* name;
  std::function<void(TrsKeyWrapper&)> set;
  std::optional<std::string> asString;  // nullopt: raises
  std::optional<int32_t> asInteger;
  std::optional<int64_t> asInt64;
  std::optional<double> asFloat;
};

class ConversionTest : public ValuesTest, public ::testing::WithParamInterface<ConversionRow> {};

// Each of the four readers is compared either with its value or with the exact error text for that
// target type.
TEST_P(ConversionTest, FollowsTheTable) {
  const ConversionRow& row = GetParam();
  TrsKeyWrapper& k = Bound();
  row.set(k);
  const std::string prefix = "TrsStorage get key value error: Can't read value as ";
  if (row.asString)
    EXPECT_EQ(k.AsString(), *row.asString);
  else
    EXPECT_EQ(ReadMessage([&] { k.AsString(); }), prefix + "string type.");
  if (row.asInteger)
    EXPECT_EQ(k.AsInteger(), *row.asInteger);
  else
    EXPECT_EQ(ReadMessage([&] { k.AsInteger(); }), prefix + "integer type.");
  if (row.asInt64)
    EXPECT_EQ(k.AsInt64(), *row.asInt64);
  else
    EXPECT_EQ(ReadMessage([&] { k.AsInt64(); }), prefix + "Int64 type.");
  if (row.asFloat)
    EXPECT_DOUBLE_EQ(k.AsFloat(), *row.asFloat);
  else
    EXPECT_EQ(ReadMessage([&] { k.AsFloat(); }), prefix + "float type.");
}

const auto none = std::nullopt;

// Floats and currency round half to even (2.5 to 2, 3.5 to 4, -2.5 to -2). Currency is scaled by
// 10000, so 25000 is 2.5 and -123456 is -12.3456. DateTime 2.5 reads as day 2 at noon, and
// midnight prints the date only. Raw Boolean 7 reads True. Int64 2^32+1 gives its low 32 bits, 1.
// Kind 10 reads only as text, and kind 11 raises everywhere.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConversionTest,
    ::testing::Values(
        ConversionRow{"Empty", [](TrsKeyWrapper&) {}, "", 0, 0, 0.0},
        ConversionRow{"String", [](TrsKeyWrapper& k) { k.SetString("42"); }, "42", 42, 42, 42.0},
        ConversionRow{"StringLeadingBlanks", [](TrsKeyWrapper& k) { k.SetString("  -17"); },
                      "  -17", -17, -17, -17.0},
        ConversionRow{"Binary", [](TrsKeyWrapper& k) { k.SetBinary("\x01\xAB\xFF", 3); },
                      "01,AB,FF", none, none, none},
        ConversionRow{"Integer", [](TrsKeyWrapper& k) { k.SetInteger(-1); }, "-1", -1, -1, -1.0},
        ConversionRow{"FloatHalfDown", [](TrsKeyWrapper& k) { k.SetFloat(2.5); }, "2.5", 2, 2, 2.5},
        ConversionRow{"FloatHalfUp", [](TrsKeyWrapper& k) { k.SetFloat(3.5); }, "3.5", 4, 4, 3.5},
        ConversionRow{"FloatNegativeHalf", [](TrsKeyWrapper& k) { k.SetFloat(-2.5); }, "-2.5", -2,
                      -2, -2.5},
        ConversionRow{"FloatDigits", [](TrsKeyWrapper& k) { k.SetFloat(1.0 / 3); },
                      "0.333333333333333", 0, 0, 1.0 / 3},
        ConversionRow{"CurrencyHalf", [](TrsKeyWrapper& k) { k.SetCurrency({25000}); }, "2.5", 2, 2,
                      2.5},
        ConversionRow{"CurrencyHalfUp", [](TrsKeyWrapper& k) { k.SetCurrency({35000}); }, "3.5", 4,
                      4, 3.5},
        ConversionRow{"CurrencyFourDecimals", [](TrsKeyWrapper& k) { k.SetCurrency({-123456}); },
                      "-12.3456", -12, -12, -12.3456},
        ConversionRow{"DateTime", [](TrsKeyWrapper& k) { k.SetDateTime(2.5); },
                      "1/1/00 12:00:00 PM", 2, none, none},
        ConversionRow{"DateTimeMidnight", [](TrsKeyWrapper& k) { k.SetDateTime(3.0); }, "1/2/00", 3,
                      none, none},
        ConversionRow{"BooleanSeven", [](TrsKeyWrapper& k) { k.Value().SetRaw(vkBoolean, 7); },
                      "True", 1, none, none},
        ConversionRow{"BooleanFalse", [](TrsKeyWrapper& k) { k.SetBoolean(false); }, "False", 0,
                      none, none},
        ConversionRow{"Point",
                      [](TrsKeyWrapper& k) {
                        k.SetPoint({3, -4});
                      },
                      "(3,-4)", none, none, none},
        ConversionRow{"Int64Low32", [](TrsKeyWrapper& k) { k.SetInt64((int64_t{1} << 32) + 1); },
                      "4294967297", 1, 4294967297, 4294967297.0},
        ConversionRow{"Kind10", [](TrsKeyWrapper& k) { k.Value().SetRaw(vkDword, 5); }, "5", none,
                      none, none},
        ConversionRow{"Kind11", [](TrsKeyWrapper& k) { k.Value().SetRaw(11, 5); }, none, none, none,
                      none}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row says which readers accept the text. A trailing blank fails integers but not floats.
// 2147483648 overflows 32 bits but fits Int64. Empty text fails all three.
TEST_F(ValuesTest, UnparsableTextRaisesTheConversionError) {
  TrsKeyWrapper& k = Bound();
  struct {
    const char* text;
    bool intOk, int64Ok, floatOk;
  } rows[] = {{"abc", false, false, false},      {"12 ", false, false, true},
              {"2147483648", false, true, true}, {"-2147483648", true, true, true},
              {"1.5", false, false, true},       {"", false, false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    k.SetString(r.text);
    const std::string intMsg = std::string("'") + r.text + "' is not a valid integer value";
    const std::string floatMsg =
        std::string("'") + r.text + "' is not a valid floating point value";
    if (!r.intOk) {
      try {
        k.AsInteger();
        ADD_FAILURE();
      } catch (const TrsConvertError& e) {
        EXPECT_EQ(e.what(), intMsg);
      }
    }
    if (!r.int64Ok) {
      EXPECT_THROW(k.AsInt64(), TrsConvertError);
    }
    if (r.floatOk) {
      EXPECT_NO_THROW(k.AsFloat());
    } else {
      try {
        k.AsFloat();
        ADD_FAILURE();
      } catch (const TrsConvertError& e) {
        EXPECT_EQ(e.what(), floatMsg);
      }
    }
  }
  k.SetString("-2147483648");
  EXPECT_EQ(k.AsInteger(), INT32_MIN);
  // A $ hex prefix is accepted for integers but not for floats.
  k.SetString("$1F");
  EXPECT_EQ(k.AsInteger(), 31);
  EXPECT_THROW(k.AsFloat(), TrsConvertError);
  // The 0x prefix also parses as hex for Int64.
  k.SetString("0x10");
  EXPECT_EQ(k.AsInt64(), 16);
  k.SetString("-9223372036854775808");
  EXPECT_EQ(k.AsInt64(), INT64_MIN);
}

// 1e300 is out of range for both integer widths, so reading raises instead of wrapping.
TEST_F(ValuesTest, HugeFloatsDoNotConvertToIntegers) {
  TrsKeyWrapper& k = Bound();
  k.SetFloat(1e300);
  EXPECT_THROW(k.AsInteger(), TrsException);
  EXPECT_THROW(k.AsInt64(), TrsException);
}

TEST_F(ValuesTest, FloatTextFollowsTheUserLocale) {
  TrsKeyWrapper& k = Bound();
  // German uses a comma as the decimal mark, and the expected texts show no thousands separator.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  k.SetFloat(1234.5);
  EXPECT_EQ(k.AsString(), "1234,5");
  // 12345000 / 10000 = 1234.5, formatted with the same locale as floats.
  k.SetCurrency({12345000});
  EXPECT_EQ(k.AsString(), "1234,5");
  k.SetString("2,25");
  EXPECT_DOUBLE_EQ(k.AsFloat(), 2.25);
  k.SetString("2.25");  // text written in the C locale still reads
  EXPECT_DOUBLE_EQ(k.AsFloat(), 2.25);
}

// Each byte is two hex digits, with commas between bytes, so n bytes on one line take 3n-1
// characters. A break follows each 26-byte run only while at least two bytes remain. 27 bytes stay
// on one 80-character line, while 28 break at offset 78, after the 26th byte and its comma.
TEST_F(ValuesTest, HexTextBreaksLinesAfter26Bytes) {
  auto hex = [](size_t n) { return BinaryToHexText(std::string(n, '\x5A')); };
  EXPECT_EQ(hex(0), "");
  EXPECT_EQ(hex(1), "5A");
  EXPECT_EQ(hex(27).find('\r'), std::string::npos);
  EXPECT_EQ(hex(27).size(), 27u * 3 - 1);
  const std::string two = hex(28);
  ASSERT_EQ(two.find("\r\n"), 78u);
  EXPECT_EQ(two[77], ',');
  EXPECT_EQ(two.substr(80), "5A,5A");
  const std::string three = hex(26 + 26 + 27);
  EXPECT_EQ(three.find("\r\n"), 78u);
  EXPECT_EQ(three.find("\r\n", 80), 158u);
  EXPECT_EQ(three.substr(160).size(), 27u * 3 - 1);
  EXPECT_EQ(BinaryToHexText(std::string("\0\x10", 2)), "00,10");
}

// A setter replaces both kind and payload. Integer kinds keep no bytes, and ClearValue zeroes the
// payload but keeps the kind.
TEST_F(ValuesTest, SettersReplaceKindAndPayload) {
  TrsKeyWrapper& k = Bound();
  k.SetBinary(std::string("a\0b", 3).data(), 3);
  EXPECT_EQ(value.Kind(), vkBinary);
  EXPECT_EQ(value.Bytes(), std::string("a\0b", 3));
  k.SetString("text");
  EXPECT_EQ(value.Kind(), vkString);
  EXPECT_EQ(value.Bytes(), "text");
  k.SetInteger(5);
  EXPECT_EQ(value.Kind(), vkInteger);
  EXPECT_TRUE(value.Bytes().empty());
  k.ClearValue();
  EXPECT_EQ(value.Kind(), vkInteger);
  EXPECT_EQ(value.Payload(), 0u);

  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  buffer.write("stream");  // position at the end: the whole content is taken
  // The stream's whole content is taken regardless of its position.
  k.SetBinary(&buffer);
  EXPECT_EQ(value.Bytes(), "stream");
}

// ReadBinary writes string or binary bytes at the device's current position and returns their
// count. Other kinds and an empty binary write nothing and return 0.
TEST_F(ValuesTest, ReadBinaryWritesAtTheStreamPosition) {
  TrsKeyWrapper& k = Bound();
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  buffer.write("xy");
  k.SetString("abc");
  EXPECT_EQ(k.ReadBinary(&buffer), 3);
  EXPECT_EQ(buffer.data(), "xyabc");
  k.SetInteger(7);
  EXPECT_EQ(k.ReadBinary(&buffer), 0);
  k.SetBinary(nullptr, 0);
  EXPECT_EQ(k.ReadBinary(&buffer), 0);
  EXPECT_EQ(buffer.data(), "xyabc");
}

// The target's old string is replaced by the tag, kind and bytes, and later changes to the source
// leave the copy untouched.
TEST_F(ValuesTest, CopyToCopiesTagKindAndOwnBytes) {
  TrsKeyWrapper& k = Bound();
  value.SetTag(3);
  k.SetBinary("\x01\x02", 2);
  TrsValue target;
  target.SetBytes(vkString, "old");
  k.CopyTo(target);
  EXPECT_EQ(target, value);
  k.SetString("changed");
  EXPECT_EQ(target.Bytes(), "\x01\x02");
  EXPECT_EQ(target.Tag(), 3);
}

// Null variants map to the empty kind, and small integer types widen to the integer kind. Both
// float widths become vkFloat, both QDate and QDateTime become vkDateTime, and QByteArray becomes
// a string. Each row first stores a string, so every setter has to change the kind.
TEST_F(ValuesTest, VariantsMapToKinds) {
  TrsKeyWrapper& k = Bound();
  struct {
    QVariant v;
    uint16_t kind;
  } rows[] = {
      {QVariant(), vkEmpty},
      {QVariant::fromValue(nullptr), vkEmpty},
      {QVariant::fromValue<short>(-3), vkInteger},
      {QVariant::fromValue<uchar>(200), vkInteger},
      {QVariant(7), vkInteger},
      {QVariant(1.5f), vkFloat},
      {QVariant(1.5), vkFloat},
      {QVariant::fromValue(TrsCurrency{25000}), vkCurrency},
      {QVariant(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), vkDateTime},
      {QVariant(QDate(1900, 1, 1)), vkDateTime},
      {QVariant(QString("wide")), vkString},
      {QVariant(QByteArray("narrow")), vkString},
      {QVariant(true), vkBoolean},
      {QVariant(qint64(1) << 40), vkInt64},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.v.typeName() ? r.v.typeName() : "invalid");
    k.SetString("previous");
    k.SetVariant(r.v);
    EXPECT_EQ(value.Kind(), r.kind);
  }
  k.SetVariant(QVariant(true));
  EXPECT_EQ(value.Payload(), 1u);
  // 1900-01-01 12:00 is 2.5 days after the 1899-12-30 epoch.
  k.SetVariant(QVariant(QDateTime(QDate(1900, 1, 1), QTime(12, 0))));
  EXPECT_DOUBLE_EQ(value.Double(), 2.5);
  k.SetVariant(QVariant::fromValue<short>(-3));
  EXPECT_EQ(k.AsInteger(), -3);
}

TEST_F(ValuesTest, AsVariantNeverRaises) {
  TrsKeyWrapper& k = Bound();
  k.SetString("s");
  EXPECT_EQ(k.AsVariant(), QVariant(QString("s")));
  k.SetBinary("\0\1", 2);
  EXPECT_EQ(k.AsVariant().toByteArray(), QByteArray("\0\1", 2));
  k.SetInteger(-9);
  EXPECT_EQ(k.AsVariant(), QVariant(-9));
  k.SetFloat(0.25);
  EXPECT_EQ(k.AsVariant(), QVariant(0.25));
  k.SetCurrency({5});
  EXPECT_EQ(k.AsVariant().value<TrsCurrency>().Scaled, 5);
  k.SetDateTime(-1.25);
  // The whole part of -1.25 picks the day before the epoch, and the fraction .25 is added as
  // 06:00.
  EXPECT_EQ(k.AsVariant().toDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
  k.Value().SetRaw(vkBoolean, 7);
  EXPECT_EQ(k.AsVariant(), QVariant(true));
  // Kinds with no variant mapping give an invalid QVariant instead of raising.
  for (uint16_t kind : {0, 8, 9, 10, 11}) {
    k.Value().SetRaw(kind, 1);
    EXPECT_FALSE(k.AsVariant().isValid()) << kind;
  }
}

// 1900-01-01 18:00 is two days plus 0.75 of a day, which is 2.75.
TEST_F(ValuesTest, DateTimesCountDaysFromTheEpoch) {
  EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
  EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
  EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
  const QDateTime dt(QDate(2026, 12, 12), QTime(13, 45, 30));
  EXPECT_EQ(DateTimeToQt(DateTimeFromQt(dt)), dt);
}

// Reads and writes on an unbound wrapper raise, while AsVariant just returns an invalid QVariant.
TEST_F(ValuesTest, UnboundWrapperRaisesInsteadOfCrashing) {
  EXPECT_THROW(w.AsString(), TrsException);
  EXPECT_THROW(w.SetInteger(1), TrsException);
  EXPECT_FALSE(w.AsVariant().isValid());
}

TEST_F(ValuesTest, PropertiesRoundTrip) {
  TrsKeyWrapper& k = Bound();
  QPropertyAnimation source;
  source.setObjectName("source");
  source.setDuration(1234);
  source.setLoopCount(3);
  source.setDirection(QAbstractAnimation::Backward);
  source.setEasingCurve(QEasingCurve::InOutQuad);
  source.setPropertyName("geometry");
  source.setStartValue(2.5);
  source.setEndValue(QString("end"));
  k.WriteProperties(&source);
  // Properties are stored as one binary value.
  EXPECT_EQ(value.Kind(), vkBinary);

  QPropertyAnimation target;
  target.setObjectName("target");
  k.ReadProperties(&target);
  EXPECT_EQ(target.duration(), 1234);
  EXPECT_EQ(target.loopCount(), 3);
  EXPECT_EQ(target.direction(), QAbstractAnimation::Backward);
  EXPECT_EQ(target.easingCurve().type(), QEasingCurve::InOutQuad);
  EXPECT_EQ(target.propertyName(), "geometry");
  EXPECT_EQ(target.startValue(), QVariant(2.5));
  EXPECT_EQ(target.endValue(), QVariant(QString("end")));
  // The target keeps its own objectName.
  EXPECT_EQ(target.objectName(), "target");

  // Into an object of another class: only the properties it has.
  QTimer timer;
  // Reading animation properties into a QTimer must leave its interval at 77.
  timer.setInterval(77);
  k.ReadProperties(&timer);
  EXPECT_EQ(timer.interval(), 77);
}

TEST_F(ValuesTest, PublishedPropertiesOfEveryKindRoundTrip) {
  TrsKeyWrapper& k = Bound();
  Settings source;
  source.count = -7;
  source.ratio = 0.1;
  source.caption = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F");
  source.visible = true;
  source.kind = Settings::Oval;
  source.style = Settings::Styles(Settings::Bold) | Settings::Underline;
  source.lines = {"a", "", "c"};
  source.size = QSize(640, 480);
  source.extra = QVariant(qint64(1) << 40);
  source.transient = 9;
  source.link = &source;
  k.WriteProperties(&source);

  Settings target;
  k.ReadProperties(&target);
  EXPECT_EQ(target.count, -7);
  // An exact comparison: 0.1 must come back bit for bit.
  EXPECT_EQ(target.ratio, 0.1);
  EXPECT_EQ(target.caption, source.caption);
  EXPECT_TRUE(target.visible);
  EXPECT_EQ(target.kind, Settings::Oval);
  EXPECT_EQ(target.style, source.style);
  EXPECT_EQ(target.lines, source.lines);
  EXPECT_EQ(target.size, QSize(640, 480));
  EXPECT_EQ(target.extra, source.extra);
  EXPECT_EQ(target.transient, 0);   // not stored
  EXPECT_EQ(target.link, nullptr);  // references are not streamed

  Margins m{12, "left"};
  // The gadget is written and read through its static meta-object.
  k.WriteProperties(&m, Margins::staticMetaObject);
  Margins back;
  k.ReadProperties(&back, Margins::staticMetaObject);
  EXPECT_EQ(back.left, 12);
  EXPECT_EQ(back.name, "left");
}

TEST_F(ValuesTest, CorruptPropertyBytesChangeNothing) {
  TrsKeyWrapper& k = Bound();
  QTimer source;
  source.setInterval(500);
  k.WriteProperties(&source);
  std::string bytes = value.Bytes();
  QTimer target;
  target.setInterval(9);
  // The cases are a stream missing its last three bytes, unrelated text, and a stream whose first
  // byte is replaced.
  for (std::string bad : {bytes.substr(0, bytes.size() - 3), std::string("garbage"),
                          std::string(bytes).replace(0, 1, "X")}) {
    k.SetBinary(bad.data(), static_cast<int64_t>(bad.size()));
    EXPECT_THROW(k.ReadProperties(&target), TrsException);
    // The interval stays 9, so no property is applied from a stream that fails.
    EXPECT_EQ(target.interval(), 9);
  }
  k.SetBinary(nullptr, 0);  // nothing stored: nothing read
  EXPECT_NO_THROW(k.ReadProperties(&target));
}

// WriteComponent stores the object together with its children. On reading, children are matched to
// the target's existing children by objectName.
TEST_F(ValuesTest, ComponentRoundTripWithNamedChildren) {
  TrsKeyWrapper& k = Bound();
  QTimer source;
  source.setObjectName("timer");
  source.setInterval(10);
  source.setSingleShot(true);
  auto* child = new QTimer(&source);
  child->setObjectName("child");
  child->setInterval(20);
  k.WriteComponent(&source);

  QTimer target;
  auto* targetChild = new QTimer(&target);
  targetChild->setObjectName("child");
  // ReadComponent returns the object it filled.
  EXPECT_EQ(k.ReadComponent(&target), &target);
  EXPECT_EQ(target.interval(), 10);
  EXPECT_TRUE(target.isSingleShot());
  EXPECT_EQ(targetChild->interval(), 20);

  QPropertyAnimation other;
  EXPECT_THROW(k.ReadComponent(&other), TrsException);  // another class
}

// The library's own classes are stored under their bare names, as streams
// written before the library moved into the project's namespace carry them.
TEST_F(ValuesTest, ComponentStoresLibraryClassesUnderBareNames) {
  TrsKeyWrapper& k = Bound();
  QTimer source;
  auto* child = new TrsStorage(&source);
  child->setObjectName("store");
  child->SetRootSection("Saved");
  k.WriteComponent(&source);
  const std::string bytes = k.Value().Bytes();
  // The raw bytes must contain the class name with no namespace qualifier.
  EXPECT_NE(bytes.find("TrsStorage"), std::string::npos);
  EXPECT_EQ(bytes.find("ql::"), std::string::npos);

  QTimer target;
  auto* targetChild = new TrsStorage(&target);
  targetChild->setObjectName("store");
  k.ReadComponent(&target);
  EXPECT_EQ(targetChild->RootSection(), "Saved");
}

// Codes 0 to 4 each have their own prefix. Code 5, and anything outside that range such as -1,
// gets the library prefix.
TEST(StorageException, PrefixesByCode) {
  EXPECT_STREQ(TrsException(0, "x").what(), "TrsStorage get key value error: x");
  EXPECT_STREQ(TrsException(1, "x").what(), "TrsXMLData parser error: x");
  EXPECT_STREQ(TrsException(2, "x").what(), "TrsStorage set key value error: x");
  EXPECT_STREQ(TrsException(3, "x").what(), "TrsSearch prepare search error: x");
  EXPECT_STREQ(TrsException(4, "x").what(), "TrsSearch error: x");
  EXPECT_STREQ(TrsException(5, "x").what(), "Storage library error: x");
  EXPECT_STREQ(TrsException(-1, "x").what(), "Storage library error: x");
}

}  // namespace

#include "rsStorageValues_test.moc"
