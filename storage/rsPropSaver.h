// TrsPropSaver: stores listed properties of a form (or data module) and of the
// components it owns in a TrsStorage, and restores them, at chosen moments.
//
// Contract:
//  - Properties holds one line per property: path [,default [,"key"]] [,flags]
//    parsed exactly as TrsProperty::Parse says. The path is resolved from the
//    saver's owner (its parent object) by rsPropAccess.h.
//  - LoadProperties / SaveProperties make RootSection the storage's current
//    section (and leave it so), bracket the work with the before and after
//    events (the after event fires also when a step raised; the error then
//    propagates) and do nothing else without a storage.
//  - Save: a line that produces no value (disabled, V, an unresolved path, a
//    veto) removes its key; with poStoreDefValues cleared a value equal to
//    its default (ignoring the case of ASCII letters) removes it too; lines
//    of direction R are left alone. Load: a missing key with an empty default
//    is skipped; a default arrives as a string value.
//  - Hooks: WhenLoad / WhenSave attach the saver to the owner's event slot
//    (rsFormEvents.h): it remembers the slot's handler, runs it in the
//    specified order (load hooks before it, save hooks after it; the close
//    query saves only when the close was not refused) and gives it back when
//    the value changes or the saver is destroyed. Errors inside a hook go to
//    the error reporter (SetHookErrorReporter) and never stop the event.
//    An owner that is not a form accepts only wlOnCreate and wsOnDestroy.
//  - "FormPlacement" (poStoreFormPlacement): ten numbers of the form's
//    window placement (see TrsFormEvents::Placement); a text without exactly
//    ten fields is ignored.
#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsFormEvents.h"
#include "rsPropAccess.h"
#include "rsStorage.h"

namespace ql {

enum TrsPropSaverOption : unsigned {
  poStoreFormPlacement = 0x1,
  poStoreDefValues = 0x2,
  poEncryptFormPlacement = 0x4,
};
Q_DECLARE_FLAGS(TrsPropSaverOptions, TrsPropSaverOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TrsPropSaverOptions)

enum TrsPropSaverLoad : int { wlManual = 0, wlOnActivate = 1, wlOnCreate = 2, wlOnShow = 3 };
enum TrsPropSaverSave : int {
  wsManual = 0,
  wsOnClose = 1,
  wsOnDeactivate = 2,
  wsOnDestroy = 3,
  wsOnHide = 4
};

enum class TrsPropSource { Published, Custom, User, None };
enum class TrsPropDirection { Both, LoadOnly, SaveOnly };

// One parsed property line. Parsing reuses the object: a flag letter that is
// not known leaves that field as the previous line set it.
class TrsProperty final {
 public:
  void Parse(const std::string& line);

  std::string Path;
  std::string DefaultValue;
  std::string KeyName;  // the path when the line names no key
  bool Enabled = true;
  TrsPropSource Source = TrsPropSource::Published;
  TrsPropDirection Direction = TrsPropDirection::Both;
  bool Encrypt = false;
};

using TrsUserPropertyEvent =
    std::function<void(QObject* sender, const std::string& propName, QVariant& value)>;

class TrsPropSaver : public TrsStorageClient {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(TrsAddInProperties* CustomProperties READ CustomProperties WRITE SetCustomProperties)
  Q_PROPERTY(TrsStorage* Storage READ Storage WRITE SetStorage)
  Q_PROPERTY(int Options READ OptionsValue WRITE SetOptionsValue)
  Q_PROPERTY(QString RootSection READ RootSectionText WRITE SetRootSectionText)
  Q_PROPERTY(QStringList Properties READ PropertiesText WRITE SetPropertiesText)
  Q_PROPERTY(int WhenLoad READ WhenLoadValue WRITE SetWhenLoadValue)
  Q_PROPERTY(int WhenSave READ WhenSaveValue WRITE SetWhenSaveValue)

 public:
  explicit TrsPropSaver(QObject* owner);
  ~TrsPropSaver() override;

  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  TrsAddInProperties* CustomProperties() const { return custom_; }
  void SetCustomProperties(TrsAddInProperties* custom) { custom_ = custom; }
  TrsPropSaverOptions Options() const { return options_; }
  void SetOptions(TrsPropSaverOptions options) { options_ = options; }
  const std::string& RootSection() const { return rootSection_; }
  void SetRootSection(const std::string& section);
  const std::vector<std::string>& Properties() const { return properties_; }
  void SetProperties(const std::vector<std::string>& lines) { properties_ = lines; }
  TrsPropSaverLoad WhenLoad() const { return whenLoad_; }
  void SetWhenLoad(TrsPropSaverLoad when);
  TrsPropSaverSave WhenSave() const { return whenSave_; }
  void SetWhenSave(TrsPropSaverSave when);

  // The form or data module the saver works for (null: none).
  QObject* OwnerForm() const { return ownerForm_; }
  bool OwnerIsForm() const { return ownerIsForm_; }
  // The prefix of keys marked for encryption: "\", RootSection, "\".
  const std::string& EncryptionPrefix() const { return encryptionPrefix_; }

  void LoadProperties();
  void SaveProperties();

  TrsNotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
  TrsUserPropertyEvent OnGetUserProperty, OnSetUserProperty;
  TrsPropertyEvent OnGetProperty, OnSetProperty;

  // Where errors raised inside a hook go (the application's error handler);
  // without a reporter they are written to the diagnostic output.
  static void SetHookErrorReporter(std::function<void(const std::exception&)> reporter);

 private:
  int OptionsValue() const { return static_cast<int>(options_.toInt()); }
  void SetOptionsValue(int v) { options_ = TrsPropSaverOptions::fromInt(v); }
  QString RootSectionText() const { return QString::fromStdString(rootSection_); }
  void SetRootSectionText(const QString& t) { SetRootSection(t.toStdString()); }
  QStringList PropertiesText() const;
  void SetPropertiesText(const QStringList& lines);
  int WhenLoadValue() const { return whenLoad_; }
  void SetWhenLoadValue(int v) { SetWhenLoad(static_cast<TrsPropSaverLoad>(v)); }
  int WhenSaveValue() const { return whenSave_; }
  void SetWhenSaveValue(int v) { SetWhenSave(static_cast<TrsPropSaverSave>(v)); }

  bool ReadValue(const TrsProperty& line);
  void ApplyValue(const TrsProperty& line);
  void MarkForEncryption(const std::string& keyName);
  void RunHooked(void (TrsPropSaver::*work)());
  bool WindowExists();
  void Unhook(bool load);
  void Hook(bool load);

  bool active_ = true;
  QPointer<TrsAddInProperties> custom_;
  TrsPropSaverOptions options_ = TrsPropSaverOptions(poStoreFormPlacement) | poStoreDefValues;
  std::string rootSection_;
  std::string encryptionPrefix_ = "\\";
  std::vector<std::string> properties_;
  TrsPropSaverLoad whenLoad_ = wlManual;
  TrsPropSaverSave whenSave_ = wsManual;

  QPointer<QObject> ownerForm_;
  bool ownerIsForm_ = false;
  QPointer<TrsFormEvents> events_;
  TrsProperty line_;
  TrsValue value_;
  TrsKeyWrapper wrapper_{nullptr};
  // The handlers the hooks replaced.
  TrsNotifyHandler previousLoad_;
  TrsCloseQueryHandler previousCloseQuery_;
  TrsNotifyHandler previousSave_;
};

}  // namespace ql
