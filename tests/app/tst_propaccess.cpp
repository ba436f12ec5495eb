// Property access by path on real widgets: one row per kind of the kind
// table (stored kind and text, then applied back), fonts through their
// adapter, whole components, references to components of other forms, the
// main window's status bar panels as a collection, and the window placement.
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QtTest>

#include <functional>
#include <numeric>

#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "rsPropSaver.h"
#include "rsStorage.h"
#include "rsWidgetForms.h"

using namespace ql;
using namespace ql::ui;

// A widget with the property types plain widgets lack.
class TExtraWidget final : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QWidget* Partner MEMBER partner)
  Q_PROPERTY(QStringList Lines MEMBER lines)
  Q_PROPERTY(QVariant Tag MEMBER tag)
  Q_PROPERTY(qint64 Big MEMBER big)
  Q_PROPERTY(QChar Letter MEMBER letter)

 public:
  using QWidget::QWidget;
  // Stored through the Partner property; the tests expect the target's object name, with the form
  // name in front when the target sits on another top-level widget.
  QWidget* partner = nullptr;
  QStringList lines;
  // Holding a double, this is expected to be stored with the float kind, like a plain double
  // property.
  QVariant tag;
  // Needs the 64-bit kind: the table sets (1 << 40) + 1 = 1099511627777, which does not fit in 32
  // bits.
  qint64 big = 0;
  // Expected to be stored as its character code: 'Z' gives the integer 90.
  QChar letter;
};

namespace {

// One form with a child for each property kind under test and a saver writing to its own storage;
// each test builds a fresh one, so no widget or key carries over between rows.
struct TForm {
  QWidget form;
  QSpinBox* count;
  QLineEdit* name;
  QDoubleSpinBox* ratio;
  QLabel* title;
  TExtraWidget* extra;
  QPushButton* button;
  TrsStorage storage;
  TrsPropSaver* saver;

  TForm() {
    // Each test that reads or writes widget properties by path calls this before it creates a
    // saver.
    InstallWidgetPropertySupport();
    form.setObjectName("formProps");
    count = new QSpinBox(&form);
    count->setObjectName("spnCount");
    // Widens the range so the table's -42 fits; a QSpinBox's default range starts at 0 and would
    // clamp the value.
    count->setRange(-1000, 1000);
    name = new QLineEdit(&form);
    name->setObjectName("edtName");
    ratio = new QDoubleSpinBox(&form);
    ratio->setObjectName("spnRatio");
    title = new QLabel(&form);
    title->setObjectName("lblTitle");
    extra = new TExtraWidget(&form);
    extra->setObjectName("wdgExtra");
    button = new QPushButton(&form);
    button->setObjectName("btnGo");
    // Parented to the form, so the form deletes it. Paths with no component name, such as
    // Font.Name, address this owner form itself.
    saver = new TrsPropSaver(&form);
    saver->SetStorage(&storage);
    // The rows expect a key even for values such as the empty alignment set, stored as "[]". Every
    // saver in these tests sets this option before it saves.
    saver->SetOptions(poStoreDefValues);
    // Keys land under this section, so a test that writes a raw key uses the matching path, e.g.
    // \formProps.Properties\lblTitle.alignment.
    saver->SetRootSection("formProps.Properties");
  }
  // Saves one line and returns the stored key's kind and text.
  std::pair<int, QString> Save(const std::string& line) {
    // Replaces the saver's whole property list with this one line, so each save or load touches a
    // single key.
    saver->SetProperties({line});
    saver->SaveProperties();
    TrsProperty parsed;
    parsed.Parse(line);
    // The line is parsed the same way the saver parses it to get the key name. A path that
    // resolves to nothing leaves no key, so the index is negative and the result is {-1, empty}.
    const int index = storage.FindKey(parsed.KeyName, false);
    if (index < 0) return {-1, QString()};
    // Kind() is compared with the vk constants. The text is read back as a string whatever the
    // kind, so the integer row reads "-42".
    return {storage.KeyItems(index).Value.Kind(),
            QString::fromStdString(storage.ReadString(parsed.KeyName, ""))};
  }
  // Applies the key stored earlier back onto the widget named in the line.
  void Load(const std::string& line) {
    saver->SetProperties({line});
    saver->LoadProperties();
  }
};

}  // namespace

// Each slot builds its own form or window; only the temporary config made in initTestCase lives
// for the whole run.
class TstPropAccess final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { config_ = std::make_unique<ql::test::TTempConfig>(); }
  void kindTable_data();
  void kindTable();
  void setTextParsing();
  void fontAdapter();
  void wholeComponent();
  void componentOfAnotherForm();
  void statusBarPanels();
  void placement();
  void windowEventHooks();
  void placementThroughTheSaver();

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
};

using TSetter = std::function<void(TForm&, bool)>;  // false: value A, true: value B
using TGetter = std::function<QString(TForm&)>;
// Registered so that the setter and getter lambdas can travel through QTest data columns and
// QFETCH.
Q_DECLARE_METATYPE(TSetter)
Q_DECLARE_METATYPE(TGetter)

void TstPropAccess::kindTable_data() {
  // A row gives a path, a setter for two different values (A when false, B when true), a reader of
  // the widget's state, and the kind and text that A must be stored as.
  QTest::addColumn<QString>("path");
  QTest::addColumn<TSetter>("set");
  QTest::addColumn<TGetter>("get");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");

  // Value A (-42) relies on the range widened in TForm. B is 1, so reloading visibly brings the
  // value back.
  QTest::newRow("integer") << "spnCount.value"
                           << TSetter([](TForm& f, bool b) { f.count->setValue(b ? 1 : -42); })
                           << TGetter([](TForm& f) { return QString::number(f.count->value()); })
                           << int(vkInteger) << "-42";
  QTest::newRow("character") << "wdgExtra.Letter"
                             << TSetter([](TForm& f, bool b) { f.extra->letter = b ? 'a' : 'Z'; })
                             << TGetter([](TForm& f) { return QString(f.extra->letter); })
                             << int(vkInteger) << "90";
  // An enumeration is stored by its enumerator name, not its number.
  QTest::newRow("enumeration") << "edtName.echoMode" << TSetter([](TForm& f, bool b) {
    f.name->setEchoMode(b ? QLineEdit::Normal : QLineEdit::Password);
  }) << TGetter([](TForm& f) { return QString::number(f.name->echoMode()); })
                               << int(vkString) << "Password";
  // A is read-only (setReadOnly(!false)), which is stored as the text True.
  QTest::newRow("boolean") << "edtName.readOnly" << TSetter([](TForm& f, bool b) {
    f.name->setReadOnly(!b);
  }) << TGetter([](TForm& f) { return QString::number(f.name->isReadOnly()); })
                           << int(vkString) << "True";
  // The expected text follows the current locale's decimal separator, so 12.25 is formatted
  // through QLocale rather than written out.
  QTest::newRow("float") << "spnRatio.value"
                         << TSetter([](TForm& f, bool b) { f.ratio->setValue(b ? 0 : 12.25); })
                         << TGetter([](TForm& f) { return QString::number(f.ratio->value()); })
                         << int(vkFloat) << QLocale().toString(12.25);
  QTest::newRow("string") << "edtName.text" << TSetter([](TForm& f, bool b) {
    f.name->setText(b ? "" : "caf\u00e9");
  }) << TGetter([](TForm& f) { return f.name->text(); })
                          << int(vkString) << "caf\u00e9";
  // A flag set is stored as enumerator names in brackets, separated by commas with no spaces.
  QTest::newRow("set") << "lblTitle.alignment" << TSetter([](TForm& f, bool b) {
    f.title->setAlignment(b ? Qt::AlignLeft : Qt::AlignRight | Qt::AlignBottom);
  }) << TGetter([](TForm& f) { return QString::number(f.title->alignment()); })
                       << int(vkString) << "[AlignRight,AlignBottom]";
  QTest::newRow("empty set") << "lblTitle.alignment" << TSetter([](TForm& f, bool b) {
    f.title->setAlignment(b ? Qt::AlignLeft : Qt::Alignment());
  }) << TGetter([](TForm& f) { return QString::number(f.title->alignment()); })
                             << int(vkString) << "[]";
  // The reference is stored as the object name of the referenced widget.
  QTest::newRow("component") << "wdgExtra.Partner" << TSetter([](TForm& f, bool b) {
    f.extra->partner = b ? nullptr : f.button;
  }) << TGetter([](TForm& f) {
    return f.extra->partner ? f.extra->partner->objectName() : QString();
  }) << int(vkString) << "btnGo";
  // Every entry ends with CR LF, empty ones too: {"a","","c"} gives a\r\n\r\nc\r\n. The getter
  // joins with '|' so that the empty entry stays visible in the comparison.
  QTest::newRow("string list") << "wdgExtra.Lines" << TSetter([](TForm& f, bool b) {
    f.extra->lines = b ? QStringList{"x"} : QStringList{"a", "", "c"};
  }) << TGetter([](TForm& f) { return f.extra->lines.join('|'); })
                               << int(vkString) << "a\r\n\r\nc\r\n";
  // The variant is stored with the kind of the value it holds, here a double.
  QTest::newRow("variant") << "wdgExtra.Tag"
                           << TSetter([](TForm& f, bool b) { f.extra->tag = b ? QVariant() : 3.5; })
                           << TGetter([](TForm& f) { return f.extra->tag.toString(); })
                           << int(vkFloat) << QLocale().toString(3.5);
  QTest::newRow("64-bit") << "wdgExtra.Big" << TSetter([](TForm& f, bool b) {
    f.extra->big = b ? 0 : (qint64(1) << 40) + 1;
  }) << TGetter([](TForm& f) { return QString::number(f.extra->big); })
                          << int(vkInt64) << "1099511627777";
}

// Round trip: set A, save it and check the kind and text, overwrite with B, then load and expect
// A's reading again.
void TstPropAccess::kindTable() {
  QFETCH(QString, path);
  QFETCH(TSetter, set);
  QFETCH(TGetter, get);
  QFETCH(int, kind);
  QFETCH(QString, text);
  TForm f;
  set(f, false);
  const QString expected = get(f);
  const auto [storedKind, storedText] = f.Save(path.toStdString());
  QCOMPARE(storedKind, kind);
  QCOMPARE(storedText, text);
  set(f, true);
  // Ensures B really differs from A; otherwise the load below would prove nothing.
  QVERIFY(get(f) != expected);
  f.Load(path.toStdString());
  QCOMPARE(get(f), expected);
}

void TstPropAccess::setTextParsing() {
  TForm f;
  f.title->setAlignment(Qt::AlignLeft);
  // Names match regardless of case (aligntop), and an unknown name is skipped. Only AlignTop is
  // left, and it replaces the AlignLeft set earlier.
  f.storage.WriteString("\\formProps.Properties\\lblTitle.alignment", "[aligntop,NoSuchMember]");
  f.Load("lblTitle.alignment");
  QCOMPARE(f.title->alignment(), Qt::Alignment(Qt::AlignTop));
  // An integer key is the bit pattern.
  f.storage.WriteInteger("\\formProps.Properties\\lblTitle.alignment", int(Qt::AlignHCenter));
  f.Load("lblTitle.alignment");
  QCOMPARE(f.title->alignment(), Qt::Alignment(Qt::AlignHCenter));
  // An enumeration name the type does not have changes nothing.
  f.name->setEchoMode(QLineEdit::NoEcho);
  f.storage.WriteString("\\formProps.Properties\\edtName.echoMode", "Sideways");
  f.Load("edtName.echoMode");
  QCOMPARE(f.name->echoMode(), QLineEdit::NoEcho);
  // The lower-case name still matches Password.
  f.storage.WriteString("\\formProps.Properties\\edtName.echoMode", "password");
  f.Load("edtName.echoMode");
  QCOMPARE(f.name->echoMode(), QLineEdit::Password);
}

void TstPropAccess::fontAdapter() {
  TForm f;
  QFont font(QStringLiteral("Arial"), 8);
  font.setItalic(true);
  f.form.setFont(font);
  // Name, Size and Style are separate parts of the form's font. Style is a set of fs names, so an
  // italic font gives [fsItalic].
  QCOMPARE(f.Save("Font.Name"), std::make_pair(int(vkString), QStringLiteral("Arial")));
  QCOMPARE(f.Save("Font.Size"), std::make_pair(int(vkInteger), QStringLiteral("8")));
  QCOMPARE(f.Save("Font.Style"), std::make_pair(int(vkString), QStringLiteral("[fsItalic]")));
  // The bare Font path stores the whole font as one binary value.
  QCOMPARE(f.Save("Font").first, int(vkBinary));

  f.form.setFont(QFont(QStringLiteral("Courier"), 12));
  // Only the family part is applied; the size 12 of the Courier font stays.
  f.Load("Font.Name");
  QCOMPARE(f.form.font().family(), QStringLiteral("Arial"));
  QCOMPARE(f.form.font().pointSize(), 12);  // only the name was applied
  // Loading a style set replaces the whole style: the earlier italic is cleared, leaving only bold
  // and underline.
  f.storage.WriteString("\\formProps.Properties\\Font.Style", "[fsBold,fsUnderline]");
  f.Load("Font.Style");
  QVERIFY(f.form.font().bold());
  QVERIFY(f.form.font().underline());
  QVERIFY(!f.form.font().italic());

  // The whole font as one binary value.
  f.form.setFont(QFont(QStringLiteral("Courier"), 14));
  f.Load("Font");
  QCOMPARE(f.form.font().family(), QStringLiteral("Arial"));
  QCOMPARE(f.form.font().pointSize(), 8);
  QVERIFY(f.form.font().italic());
  // A nested part of a child's font: the child gets the changed font.
  f.storage.WriteString("\\formProps.Properties\\edtName.font.Name", "Courier");
  f.Load("edtName.font.Name");
  QCOMPARE(f.name->font().family(), QStringLiteral("Courier"));
}

void TstPropAccess::wholeComponent() {
  TForm f;
  f.name->setText(QStringLiteral("kept"));
  f.name->setMaxLength(20);
  // A bare component name stores the whole widget as binary, and loading it restores its text and
  // maxLength together.
  QCOMPARE(f.Save("edtName").first, int(vkBinary));
  f.name->setText(QStringLiteral("changed"));
  f.name->setMaxLength(5);
  f.Load("edtName");
  QCOMPARE(f.name->text(), QStringLiteral("kept"));
  QCOMPARE(f.name->maxLength(), 20);
  // A path that resolves to nothing stores nothing and loads nothing.
  QCOMPARE(f.Save("noSuchThing").first, -1);
  QCOMPARE(f.Save("edtName.noSuchProperty").first, -1);
}

void TstPropAccess::componentOfAnotherForm() {
  TForm f;
  auto other = std::make_unique<QWidget>();
  other->setObjectName("formOther");
  auto* there = new QPushButton(other.get());
  there->setObjectName("btnThere");
  f.extra->partner = there;
  // A target on another top-level widget is stored as form name, dot, object name.
  QCOMPARE(f.Save("wdgExtra.Partner").second, QStringLiteral("formOther.btnThere"));
  f.extra->partner = nullptr;
  f.Load("wdgExtra.Partner");
  // The load resolves the name back to the very same widget pointer.
  QCOMPARE(f.extra->partner, static_cast<QWidget*>(there));
  // Found only on a form of exactly that name.
  f.storage.WriteString("\\formProps.Properties\\wdgExtra.Partner", "FORMOTHER.btnThere");
  // Preset to the button, so a reference that fails to resolve shows up as an unchanged value.
  f.extra->partner = f.button;
  f.Load("wdgExtra.Partner");
  QCOMPARE(f.extra->partner, static_cast<QWidget*>(f.button));
  // An empty reference stores nothing.
  f.extra->partner = nullptr;
  QCOMPARE(f.Save("wdgExtra.Partner").first, -1);
}

void TstPropAccess::statusBarPanels() {
  TformMain main;
  TrsStorage storage;
  auto* saver = new TrsPropSaver(&main);
  saver->SetStorage(&storage);
  saver->SetOptions(poStoreDefValues);
  // The panels are read and written as one quoted, comma-separated list with one width per panel.
  saver->SetProperties({"StatusBar.Panels.Width"});
  saver->SaveProperties();
  auto* emails = main.findChild<QWidget*>("EmailsPane");
  auto* removes = main.findChild<QWidget*>("RemovesPane");
  auto* clock = main.findChild<QWidget*>("ClockStatus");
  // The count panes are as wide as their longest texts need, the clock 72.
  const QString text = QString::fromStdString(storage.ReadString("StatusBar.Panels.Width", ""));
  QCOMPARE(
      text,
      QStringLiteral("\"%1,%2,0,72\"").arg(emails->maximumWidth()).arg(removes->maximumWidth()));
  QVERIFY(emails->maximumWidth() >= 100);
  // Five widths are loaded where four were saved. The next save gives the same five back rather
  // than the four panels' values.
  storage.WriteString("StatusBar.Panels.Width", "\"120,90,0,60,40\"");
  saver->LoadProperties();
  QCOMPARE(emails->maximumWidth(), 120);
  QCOMPARE(clock->maximumWidth(), 60);
  saver->SaveProperties();
  QCOMPARE(QString::fromStdString(storage.ReadString("StatusBar.Panels.Width", "")),
           QStringLiteral("\"120,90,0,60,40\""));
  // A single width sets only the first pane, hides the clock, and is saved back as "110".
  storage.WriteString("StatusBar.Panels.Width", "\"110\"");
  saver->LoadProperties();
  saver->SaveProperties();
  QCOMPARE(QString::fromStdString(storage.ReadString("StatusBar.Panels.Width", "")),
           QStringLiteral("\"110\""));
  QCOMPARE(emails->maximumWidth(), 110);
  QVERIFY(clock->isHidden());
}

void TstPropAccess::placement() {
  InstallWidgetPropertySupport();
  QWidget form;
  form.setObjectName("formPlaced");
  form.setMinimumSize(200, 150);
  form.setGeometry(100, 100, 400, 300);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  TrsFormEvents* events = TrsFormEvents::Of(&form);
  QVERIFY(events->IsForm());
  const QRect normal = form.normalGeometry();
  // The placement has ten comma fields; the last four are the normal geometry as left, top, right,
  // bottom.
  QCOMPARE(QString::fromStdString(events->Placement()),
           QStringLiteral("0,1,-1,-1,-1,-1,%1,%2,%3,%4")
               .arg(normal.left())
               .arg(normal.top())
               .arg(normal.left() + normal.width())
               .arg(normal.top() + normal.height()));

  events->ApplyPlacement("0,1,-1,-1,-1,-1,10,20,810");  // nine fields: ignored
  QCOMPARE(form.normalGeometry().size(), QSize(400, 300));
  // A non-number field throws TrsConvertError straight out of ApplyPlacement.
  QVERIFY_THROWS_EXCEPTION(TrsConvertError, events->ApplyPlacement("0,1,-1,-1,-1,-1,10,x,810,620"));
  events->ApplyPlacement("0,1,-1,-1,-1,-1,10,20,110,60");  // below the minimum
  // The form is held at its minimum size of 200x150.
  QTRY_COMPARE(form.size(), QSize(200, 150));
  // The size is kept at 400x300, and the form is expected to end up where it can be seen.
  events->ApplyPlacement("0,1,-1,-1,-1,-1,5000,5000,5400,5300");  // off every screen
  QTRY_COMPARE(form.size(), QSize(400, 300));
  QVERIFY(form.x() < 1280 && form.y() < 1024);
  // With 3 in the second field the form ends maximised, but only once the event loop has run,
  // hence the QTRY wait.
  events->ApplyPlacement("0,3,-1,-1,-1,-1,10,20,810,620");
  QVERIFY(!form.isMaximized());  // maximised through a queued call
  QTRY_VERIFY(form.isMaximized());
  QCOMPARE(QString::fromStdString(events->Placement()).section(',', 0, 1), QStringLiteral("0,3"));
}

// A window whose own closeEvent refuses while asked to.
class TRefusingWindow final : public QWidget {
 public:
  // While true, closeEvent ignores the event, so close() returns false and the window stays open.
  bool refuse = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (refuse) event->ignore();
  }
};

void TstPropAccess::windowEventHooks() {
  InstallWidgetPropertySupport();
  TRefusingWindow form;
  form.setObjectName("formHooked");
  form.resize(300, 200);
  TrsStorage storage;
  auto* saver = new TrsPropSaver(&form);
  QVERIFY(saver->OwnerIsForm());
  saver->SetStorage(&storage);
  saver->SetOptions(poStoreDefValues);
  saver->SetProperties({"windowTitle"});
  std::vector<std::string> log;
  TrsFormEvents* events = TrsFormEvents::Of(&form);
  // The form's own show handler; the log proves the saver's load runs before it.
  events->SetHandler(feShow, [&](QObject*) { log.push_back("own show"); });
  saver->OnAfterLoad = [&](QObject*) { log.push_back("load"); };
  saver->OnAfterSave = [&](QObject*) { log.push_back("save"); };
  // Load on show, save on hide: the first show restores "Restored", and the hide stores "Changed".
  saver->SetWhenLoad(wlOnShow);
  saver->SetWhenSave(wsOnHide);
  storage.WriteString("windowTitle", "Restored");
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.windowTitle(), QStringLiteral("Restored"));
  form.setWindowTitle("Changed");
  form.hide();
  QCOMPARE(log, (std::vector<std::string>{"load", "own show", "save"}));
  QCOMPARE(storage.ReadString("windowTitle", ""), std::string("Changed"));

  // The close query: the window's own refusal stores nothing and keeps it open.
  saver->SetWhenSave(wsOnClose);
  log.clear();
  form.show();
  form.refuse = true;
  form.setWindowTitle("Refused");
  QVERIFY(!form.close());
  QVERIFY(form.isVisible());
  form.refuse = false;
  // A close-query handler that refuses: likewise.
  saver->SetWhenSave(wsManual);
  // A handler that sets canClose to false also refuses the close: nothing is stored, and the title
  // stays "Changed".
  events->SetCloseQueryHandler([](QObject*, bool& canClose) { canClose = false; });
  saver->SetWhenSave(wsOnClose);
  QVERIFY(!form.close());
  QVERIFY(form.isVisible());
  QCOMPARE(storage.ReadString("windowTitle", ""), std::string("Changed"));
  saver->SetWhenSave(wsManual);
  events->SetCloseQueryHandler(nullptr);
  saver->SetWhenSave(wsOnClose);
  form.setWindowTitle("Closed");
  QVERIFY(form.close());
  QCOMPARE(storage.ReadString("windowTitle", ""), std::string("Closed"));
  // After the clear, the log holds the second show's load and own show plus the final close's
  // save; the two refused closes added nothing.
  QCOMPARE(QString::fromStdString(
               std::accumulate(log.begin(), log.end(), std::string(),
                               [](std::string a, const std::string& b) { return a + b + ";"; })),
           QStringLiteral("load;own show;save;"));  // the second show loaded again
}

void TstPropAccess::placementThroughTheSaver() {
  InstallWidgetPropertySupport();
  QWidget form;
  form.setObjectName("formPlaced");
  form.setGeometry(50, 60, 320, 240);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  TrsStorage storage;
  auto* saver = new TrsPropSaver(&form);
  saver->SetStorage(&storage);
  saver->SetRootSection("formPlaced.Properties");
  // No options are set on this saver, yet placement storing is already on.
  QVERIFY(saver->Options().testFlag(poStoreFormPlacement));
  saver->SaveProperties();
  // Ten fields, hence nine commas, stored under the FormPlacement key.
  const std::string stored = storage.ReadString("FormPlacement", "");
  QCOMPARE(QString::fromStdString(stored).count(','), 9);
  form.setGeometry(70, 80, 400, 300);
  QTRY_COMPARE(form.size(), QSize(400, 300));
  // Loading restores the saved 320x240 size.
  saver->LoadProperties();
  QTRY_COMPARE(form.size(), QSize(320, 240));
  storage.WriteString("FormPlacement", "1,2,3");  // not ten fields: ignored
  saver->LoadProperties();
  QCOMPARE(form.size(), QSize(320, 240));
  // A non-number is reported through the hook's error reporter, not thrown.
  storage.WriteString("FormPlacement", "0,1,-1,-1,-1,-1,a,b,c,d");
  // Called directly, LoadProperties lets the conversion error propagate.
  QVERIFY_THROWS_EXCEPTION(TrsConvertError, saver->LoadProperties());
  std::string reported;
  // With a reporter set, an error from a load started by the show hook goes to it instead of being
  // thrown.
  TrsPropSaver::SetHookErrorReporter([&](const std::exception& e) { reported = e.what(); });
  saver->SetWhenLoad(wlOnShow);
  // Hiding and showing again triggers the on-show load that reads the bad fields.
  form.hide();
  form.show();
  QCOMPARE(reported, std::string("'a' is not a valid integer value"));
  // Cleared so that the reporter, which captures a local variable, is never called after this test
  // returns.
  TrsPropSaver::SetHookErrorReporter(nullptr);
}

QTEST_MAIN(TstPropAccess)
#include "tst_propaccess.moc"
