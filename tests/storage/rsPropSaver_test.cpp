// The property saver without widgets: the line parser, loading and saving
// with defaults and flags, vetoes, custom and user values, collections, the
// event hooks of a data module, and the encryption mark.
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rsEncryptor.h"
#include "rsPropSaver.h"
#include "rsStorage.h"

using namespace ql;

// A collection item whose Width property goes through its accessors.
class TTestItem final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

 public:
  using QObject::QObject;
  int Width() const { return width_; }
  void SetWidth(int w) { width_ = w; }

 private:
  int width_ = 0;
};

// A collection the saver reaches through TrsCollection; Add makes an item owned by this object,
// FreeLast deletes the last one, and updates counts open BeginUpdate calls, so 0 after a load
// means every BeginUpdate was matched.
class TTestItems final : public QObject, public TrsCollection {
  Q_OBJECT
  Q_INTERFACES(ql::TrsCollection)

 public:
  using QObject::QObject;
  int Count() const override { return static_cast<int>(items_.size()); }
  QObject* Item(int i) const override { return items_[static_cast<size_t>(i)]; }
  QObject* Add() override {
    items_.push_back(new TTestItem(this));
    return items_.back();
  }
  void FreeLast() override {
    delete items_.back();
    items_.pop_back();
  }
  void BeginUpdate() override { ++updates; }
  void EndUpdate() override { --updates; }
  int updates = 0;

 private:
  std::vector<TTestItem*> items_;
};

// A plain component with one property of each kind the saver reads.
class TTestComponent final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Left MEMBER left)
  Q_PROPERTY(QString Caption MEMBER caption)
  Q_PROPERTY(bool Visible MEMBER visible)
  Q_PROPERTY(QObject* Items READ Items)

 public:
  // The item collection is a child of the component and is freed with it.
  explicit TTestComponent(QObject* parent = nullptr)
      : QObject(parent), items_(new TTestItems(this)) {}
  QObject* Items() const { return items_; }
  TTestItems* items_;
  int left = 0;
  QString caption;
  bool visible = false;
};

// A data module whose destructor fires the destroy event itself, so a saver hooked to it can still
// read Left while saving.
class TTestModule final : public TrsDataModule {
  Q_OBJECT
  Q_PROPERTY(int Left MEMBER left)

 public:
  using TrsDataModule::TrsDataModule;
  ~TTestModule() override { FireDestroy(); }
  int left = 0;
};

namespace {

// One property line and the fields Parse should set from it.
struct ParseCase {
  const char* line;
  const char* path;
  const char* def;
  const char* key;
  bool enabled;
  TrsPropSource source;
  TrsPropDirection direction;
  bool encrypt;
};

class PropertyLineParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PropertyLineParser, Fields) {
  const ParseCase& c = GetParam();
  TrsProperty p;
  p.Parse(c.line);
  EXPECT_EQ(p.Path, c.path);
  EXPECT_EQ(p.DefaultValue, c.def);
  EXPECT_EQ(p.KeyName, c.key);
  EXPECT_EQ(p.Enabled, c.enabled);
  EXPECT_EQ(p.Source, c.source);
  EXPECT_EQ(p.Direction, c.direction);
  EXPECT_EQ(p.Encrypt, c.encrypt);
}

constexpr auto P = TrsPropSource::Published;
constexpr auto D = TrsPropDirection::Both;
// The last comma field is always the flag group: E or D for enabled, then a source letter (P, U,
// C, V), a direction letter (D, R, W) and an optional C to encrypt. So "Left,100" reads 100 as
// flags, giving no default and a disabled line, while "Left,100," has empty flags and keeps the
// defaults. An unquoted default runs to the last comma ("a,b"); an empty default before a quoted
// key swallows the rest, leaving the path as key name; an unknown extra letter such as X is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, PropertyLineParser,
    ::testing::Values(
        ParseCase{"Height", "Height", "", "Height", true, P, D, false},
        ParseCase{"Left,100,EPD", "Left", "100", "Left", true, P, D, false},
        ParseCase{"Caption,\"Untitled\",\"Title\",EPR", "Caption", "Untitled", "Title", true, P,
                  TrsPropDirection::LoadOnly, false},
        ParseCase{"Left,100,", "Left", "100", "Left", true, P, D, false},
        ParseCase{"Left,100", "Left", "", "Left", false, P, D, false},
        ParseCase{"Font.Name,\"Arial\",\"FontName\",EUWC", "Font.Name", "Arial", "FontName", true,
                  TrsPropSource::User, TrsPropDirection::SaveOnly, true},
        ParseCase{"Width,\"\",\"W\",ECD", "Width", "", "W", true, TrsPropSource::Custom, D, false},
        ParseCase{"Width,,\"W\",ECD", "Width", ",\"W\"", "Width", true, TrsPropSource::Custom, D,
                  false},
        ParseCase{"Tag,a,b,EVD", "Tag", "a,b", "Tag", true, TrsPropSource::None, D, false},
        ParseCase{"X,\"q\",EPDX", "X", "q", "X", true, P, D, false},
        ParseCase{"Ab", "Ab", "", "Ab", true, P, D, false},
        ParseCase{"Top,,DPD", "Top", "", "Top", false, P, D, false},
        ParseCase{"StatusBar.Panels.Width", "StatusBar.Panels.Width", "", "StatusBar.Panels.Width",
                  true, P, D, false}));

// A letter Parse does not know keeps what the previous Parse set, so the same TrsProperty carries
// User and LoadOnly over; a line with no flag group resets them.
TEST(PropertyLineParser, UnknownLettersKeepThePreviousLinesSetting) {
  TrsProperty p;
  p.Parse("A,EUR");
  p.Parse("B,E?X");
  EXPECT_EQ(p.Source, TrsPropSource::User);
  EXPECT_EQ(p.Direction, TrsPropDirection::LoadOnly);
  p.Parse("C");  // no flags: the defaults again
  EXPECT_EQ(p.Source, TrsPropSource::Published);
}

// The saver is a child of the form, so the form frees it; default values are stored and keys live
// under formTest.Properties.
struct SaverFixture {
  TTestComponent form;
  TrsStorage storage;
  TrsPropSaver* saver;
  SaverFixture() : saver(new TrsPropSaver(&form)) {
    form.setObjectName("formTest");
    saver->SetStorage(&storage);
    saver->SetOptions(poStoreDefValues);
    saver->SetRootSection("formTest.Properties");
  }
};

// Saving makes the saver's root section the storage's, so relative names resolve under it; Left
// stays an integer, Caption is stored under its key name Title, and a bool is written as the
// string "True".
TEST(PropSaver, SavesAndLoadsPublishedValuesUnderRootSection) {
  SaverFixture f;
  f.saver->SetProperties({"Left", "Caption,\"\",\"Title\",EPD", "Visible"});
  f.form.left = 42;
  f.form.caption = "Hello";
  f.form.visible = true;
  f.saver->SaveProperties();
  EXPECT_EQ(f.storage.RootSection(), "formTest.Properties");
  EXPECT_EQ(f.storage.KeyItems(f.storage.FindKey("Left", false)).Value.Kind(), vkInteger);
  EXPECT_EQ(f.storage.ReadInteger("\\formTest.Properties\\Left", 0), 42);
  EXPECT_EQ(f.storage.ReadString("Title", ""), "Hello");
  EXPECT_EQ(f.storage.ReadString("Visible", ""), "True");
  f.form.left = 0;
  f.form.caption.clear();
  f.form.visible = false;
  // Load sets the root section again, so clearing it here must not lose the values.
  f.storage.SetRootSection("");
  f.saver->LoadProperties();
  EXPECT_EQ(f.form.left, 42);
  EXPECT_EQ(f.form.caption, "Hello");
  EXPECT_TRUE(f.form.visible);
}

// Without poStoreDefValues a value equal to its default is removed rather than written, and
// loading a missing key applies the default text, converted to the integer 100.
TEST(PropSaver, DefaultsWithoutStoreDefValues) {
  SaverFixture f;
  f.saver->SetOptions({});
  f.saver->SetProperties({"Left,100,EPD"});
  f.form.left = 100;
  f.storage.WriteInteger("\\formTest.Properties\\Left", 5);
  f.saver->SaveProperties();
  EXPECT_FALSE(f.storage.KeyExists("Left"));  // equal to its default: removed
  f.form.left = 7;
  f.saver->LoadProperties();
  EXPECT_EQ(f.form.left, 100);  // the default arrives as a string value
  f.form.left = 8;
  f.saver->SaveProperties();
  EXPECT_EQ(f.storage.ReadInteger("Left", 0), 8);
}

TEST(PropSaver, FlagsDecideWhatIsWrittenRemovedOrLeft) {
  SaverFixture f;
  // DPD is disabled, ERR load only and EVD has no source; all three keys start as "old".
  f.saver->SetProperties({"Left,,DPD", "Caption,,ERR", "Visible,,EVD"});
  for (const char* key : {"Left", "Caption", "Visible"})
    f.storage.WriteString(std::string("\\formTest.Properties\\") + key, "old");
  f.form.left = 3;
  f.saver->SaveProperties();
  EXPECT_FALSE(f.storage.KeyExists("Left"));              // disabled: removed
  EXPECT_EQ(f.storage.ReadString("Caption", ""), "old");  // load only: left alone
  EXPECT_FALSE(f.storage.KeyExists("Visible"));           // no source: removed
  // A stored 9 that the disabled line must not load.
  f.storage.WriteInteger("Left", 9);
  f.saver->LoadProperties();
  EXPECT_EQ(f.form.left, 3);  // disabled lines are not loaded
  EXPECT_EQ(f.form.caption, "old");
}

TEST(PropSaver, VetoedPropertiesAreRemovedOnSaveAndKeptOnLoad) {
  SaverFixture f;
  f.saver->SetProperties({"Left", "Caption"});
  f.form.left = 1;
  f.form.caption = "c";
  std::vector<std::string> asked;
  // Asked once per line, in line order, with the saver as sender and the form as instance;
  // refusing Left removes its key on save.
  f.saver->OnGetProperty = [&](QObject* sender, QObject* instance, const std::string& name,
                               QVariant&, bool& allow) {
    EXPECT_EQ(sender, f.saver);
    EXPECT_EQ(instance, &f.form);
    asked.push_back(name);
    allow = name != "Left";
  };
  f.storage.WriteInteger("\\formTest.Properties\\Left", 5);
  f.saver->SaveProperties();
  EXPECT_EQ(asked, (std::vector<std::string>{"Left", "Caption"}));
  EXPECT_FALSE(f.storage.KeyExists("Left"));
  f.storage.WriteInteger("Left", 6);
  // On load the handler sees the stored 6 before it is applied; refusing keeps the form's 1.
  f.saver->OnSetProperty = [](QObject*, QObject*, const std::string& name, QVariant& value,
                              bool& allow) {
    if (name == "Left") {
      EXPECT_EQ(value.toInt(), 6);
      allow = false;
    }
  };
  f.saver->LoadProperties();
  EXPECT_EQ(f.form.left, 1);
}

TEST(PropSaver, UserAndCustomValues) {
  SaverFixture f;
  // Add-in for C lines: it gives 42 only for Answer and records the last value handed back to it.
  class TAddIn final : public TrsAddInProperties {
   public:
    void GetCustomValue(QObject*, QObject* instance, const std::string& name,
                        QVariant& value) override {
      if (name == "Answer" && instance) value = 42;
    }
    void SetCustomValue(QObject*, QObject*, const std::string& name,
                        const QVariant& value) override {
      got = name + "=" + value.toString().toStdString();
    }
    std::string got;
  } addIn;
  f.saver->SetCustomProperties(&addIn);
  f.saver->SetProperties({"Answer,,ECD", "Nothing,,ECD", "Mine,,EUD", "Empty,,EUD"});
  f.saver->OnGetUserProperty = [](QObject*, const std::string& name, QVariant& value) {
    if (name == "Mine") value = QStringLiteral("user");
  };
  // A custom line that yields no value stores no key, while a user line whose handler gives
  // nothing stores an empty value.
  f.saver->SaveProperties();
  EXPECT_EQ(f.storage.ReadInteger("Answer", 0), 42);
  EXPECT_FALSE(f.storage.KeyExists("Nothing"));
  EXPECT_EQ(f.storage.ReadString("Mine", ""), "user");
  ASSERT_TRUE(f.storage.KeyExists("Empty"));  // a handler that gives nothing stores empty
  EXPECT_EQ(f.storage.KeyItems(f.storage.FindKey("Empty", false)).Value.Kind(), vkEmpty);
  std::string userSet;
  f.saver->OnSetUserProperty = [&](QObject*, const std::string& name, QVariant& value) {
    userSet += name + "=" + value.toString().toStdString() + ";";
  };
  // Loading hands each user value to OnSetUserProperty in line order, the empty one as empty text.
  f.saver->LoadProperties();
  EXPECT_EQ(addIn.got, "Answer=42");
  EXPECT_EQ(userSet, "Mine=user;Empty=;");
}

TEST(PropSaver, CollectionReadsQuotedFieldsAndAppliesAddingAndFreeing) {
  SaverFixture f;
  for (int w : {100, 50, 80}) static_cast<TTestItem*>(f.form.items_->Add())->SetWidth(w);
  f.saver->SetProperties({"Items.Width"});
  f.saver->SaveProperties();
  // A collection path stores one quoted text listing each item's value in order.
  EXPECT_EQ(f.storage.ReadString("Items.Width", ""), "\"100,50,80\"");

  // Whatever the item count before loading (more, fewer or none), Load adds or frees items to
  // reach the stored three, with BeginUpdate and EndUpdate in pairs.
  for (int count : {5, 1, 0}) {
    SCOPED_TRACE(count);
    while (f.form.items_->Count() > 0) f.form.items_->FreeLast();
    for (int i = 0; i < count; ++i) f.form.items_->Add();
    f.saver->LoadProperties();
    ASSERT_EQ(f.form.items_->Count(), 3);
    EXPECT_EQ(static_cast<TTestItem*>(f.form.items_->Item(2))->Width(), 80);
    EXPECT_EQ(f.form.items_->updates, 0);
  }
  // The key is left holding the text without its quotes.
  EXPECT_EQ(f.storage.ReadString("Items.Width", ""), "100,50,80");
  while (f.form.items_->Count() > 0) f.form.items_->FreeLast();
  // An empty collection is saved as empty text, not as a removed key.
  f.saver->SaveProperties();
  EXPECT_EQ(f.storage.ReadString("Items.Width", "x"), "");
}

TEST(PropSaver, EncryptionMarkUsesTheRootSectionPrefixOnce) {
  SaverFixture f;
  TrsEncryptor encryptor;
  f.storage.SetEncryptor(&encryptor);
  // C marks Left for encryption with the root section prefix; saving twice adds it only once.
  f.saver->SetProperties({"Left,,EPDC"});
  f.saver->SaveProperties();
  f.saver->SaveProperties();
  EXPECT_EQ(encryptor.EncryptKeys(), (std::vector<std::string>{"\\formTest.Properties\\Left"}));
  // A listed name without the leading separator already counts as the same key, so saving adds
  // nothing.
  encryptor.SetEncryptKeys({"formTest.Properties\\Left"});
  f.saver->SaveProperties();
  EXPECT_EQ(encryptor.EncryptKeys().size(), 1u);
  // The prefix gets a leading and closing backslash where missing; a root already wrapped in '/'
  // stays as is, and an empty root gives a lone backslash.
  f.saver->SetRootSection("A\\B");
  EXPECT_EQ(f.saver->EncryptionPrefix(), "\\A\\B\\");
  f.saver->SetRootSection("/A/");
  EXPECT_EQ(f.saver->EncryptionPrefix(), "/A/");
  f.saver->SetRootSection("");
  EXPECT_EQ(f.saver->EncryptionPrefix(), "\\");
}

// With no storage set, load and save still fire their before and after events, in that order.
TEST(PropSaver, WithoutStorageOnlyTheEventsFire) {
  TTestComponent form;
  TrsPropSaver saver(&form);
  std::vector<std::string> log;
  saver.OnBeforeLoad = [&](QObject*) { log.push_back("BL"); };
  saver.OnAfterLoad = [&](QObject*) { log.push_back("AL"); };
  saver.OnBeforeSave = [&](QObject*) { log.push_back("BS"); };
  saver.OnAfterSave = [&](QObject*) { log.push_back("AS"); };
  saver.SetProperties({"Left"});
  saver.LoadProperties();
  saver.SaveProperties();
  EXPECT_EQ(log, (std::vector<std::string>{"BL", "AL", "BS", "AS"}));
}

// Binary data cannot load into the integer Left, so Load throws; OnAfterLoad still runs once, and
// Caption, after Left, is never loaded.
TEST(PropSaver, ErrorsEndTheWorkAfterTheAfterEvent) {
  SaverFixture f;
  f.saver->SetProperties({"Left", "Caption"});
  f.storage.WriteBinary("\\formTest.Properties\\Left", "ab", 2);
  f.storage.WriteString("Caption", "not reached");
  int after = 0;
  f.saver->OnAfterLoad = [&](QObject*) { ++after; };
  EXPECT_THROW(f.saver->LoadProperties(), TrsException);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(f.form.caption.isEmpty());
}

// A data module takes only the create and destroy moments, so OnHide and OnShow fall back to
// manual. Create runs the saver's load before the module's own handler; destroy runs the own
// handler first and then the saver's save, which writes 13 as the module ends.
TEST(PropSaverHooks, DataModuleAcceptsOnlyCreateAndDestroy) {
  std::vector<std::string> log;
  TrsStorage storage;
  {
    TTestModule module;
    module.setObjectName("dmTest");
    TrsFormEvents* events = TrsFormEvents::Of(&module);
    events->SetHandler(feCreate, [&](QObject*) { log.push_back("own create"); });
    events->SetHandler(feDestroy, [&](QObject*) { log.push_back("own destroy"); });
    auto* saver = new TrsPropSaver(&module);
    EXPECT_EQ(saver->OwnerForm(), &module);
    EXPECT_FALSE(saver->OwnerIsForm());
    saver->SetStorage(&storage);
    saver->SetOptions(poStoreDefValues);
    saver->SetProperties({"Left"});
    saver->SetWhenSave(wsOnHide);
    EXPECT_EQ(saver->WhenSave(), wsManual);
    saver->SetWhenLoad(wlOnShow);
    EXPECT_EQ(saver->WhenLoad(), wlManual);
    saver->SetWhenLoad(wlOnCreate);
    saver->SetWhenSave(wsOnDestroy);
    storage.WriteInteger("\\Left", 12);
    saver->OnAfterLoad = [&](QObject*) { log.push_back("saver load"); };
    events->Fire(feCreate);
    EXPECT_EQ(module.left, 12);
    module.left = 13;
    saver->OnAfterSave = [&](QObject*) { log.push_back("saver save"); };
  }
  EXPECT_EQ(log,
            (std::vector<std::string>{"saver load", "own create", "own destroy", "saver save"}));
  EXPECT_EQ(storage.ReadInteger("\\Left", 0), 13);
}

// The saver chains in front of the module's own create handler: wlManual or an inactive saver
// passes the event straight on, and destroying the saver gives the handler back.
TEST(PropSaverHooks, ChangingOrDestroyingGivesTheHandlersBack) {
  TTestModule module;
  TrsFormEvents* events = TrsFormEvents::Of(&module);
  int own = 0;
  events->SetHandler(feCreate, [&](QObject*) { ++own; });
  {
    TrsPropSaver saver(&module);
    saver.SetWhenLoad(wlOnCreate);
    int loads = 0;
    saver.OnBeforeLoad = [&](QObject*) { ++loads; };
    events->Fire(feCreate);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(own, 1);
    saver.SetWhenLoad(wlManual);
    events->Fire(feCreate);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(own, 2);
    saver.SetWhenLoad(wlOnCreate);
    saver.SetActive(false);  // inactive hooks only pass the event on
    events->Fire(feCreate);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(own, 3);
  }
  events->Fire(feCreate);
  EXPECT_EQ(own, 4);
}

// Without an owner there is no event to hook, so only manual loading and saving are accepted.
TEST(PropSaverHooks, NoOwnerAcceptsOnlyManual) {
  TrsPropSaver saver(nullptr);
  saver.SetWhenLoad(wlOnCreate);
  saver.SetWhenSave(wsOnDestroy);
  EXPECT_EQ(saver.WhenLoad(), wlManual);
  EXPECT_EQ(saver.WhenSave(), wsManual);
}

}  // namespace

#include "rsPropSaver_test.moc"
