// The property saver: line parsing, load and save, the event hooks (see
// rsPropSaver.h).
#include "rsPropSaver.h"

#include <QtGlobal>

#include "rsEncryptor.h"

namespace ql {

namespace {

// The sizes are compared first, so names of different length are never passed to CompareNames; the
// header describes the match as ignoring the case of ASCII letters.
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

// A function-local static, so one reporter is shared by every saver; SetHookErrorReporter replaces
// it and ReportHookError reads it.
std::function<void(const std::exception&)>& HookErrorReporter() {
  static std::function<void(const std::exception&)> reporter;
  return reporter;
}

// Sends the error to the installed reporter, or writes it with qWarning when none is set.
void ReportHookError(const std::exception& error) {
  if (HookErrorReporter())
    HookErrorReporter()(error);
  else
    qWarning("Properties were not stored or restored: %s", error.what());
}

// Characters from position first to last (1-based, inclusive); empty when
// the range is empty.
std::string Span(const std::string& s, long first, long last) {
  // Out-of-range ends are clamped to the text: Span("abc", 0, 5) gives "abc", Span("abcdef", 2, 4)
  // gives "bcd", and a reversed range gives "".
  if (first < 1) first = 1;
  if (last > static_cast<long>(s.size())) last = static_cast<long>(s.size());
  if (last < first) return std::string();
  return s.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// The character at a 1-based position, 0 outside the text.
char At(const std::string& s, long pos) {
  // Lets Parse probe positions such as n - 4 or q + 2 without checking bounds first.
  return pos >= 1 && pos <= static_cast<long>(s.size()) ? s[static_cast<size_t>(pos - 1)] : '\0';
}

}  // namespace

// ---------------------------------------------------------------- TrsProperty

void TrsProperty::Parse(const std::string& line) {
  // Works with 1-based positions; n is the end of the part not yet parsed and shrinks as flags,
  // the key and the default are taken off the right.
  long n = static_cast<long>(line.size());
  std::string flags;
  // A line ending in a comma has no flags. Otherwise the last three or four characters after a
  // comma are taken as flags, e.g. "Form.Width,100,EPD" gives flags "EPD" and n = 15, which leaves
  // n on that comma.
  if (n >= 3 && At(line, n) != ',') {
    if (n - 3 >= 1 && At(line, n - 3) == ',') {
      flags = Span(line, n - 2, n);
      n -= 3;
    } else if (n - 4 >= 1 && At(line, n - 4) == ',') {
      flags = Span(line, n - 3, n);
      n -= 4;
    }
  }
  // A line without flags is enabled, published, both directions and not encrypted.
  if (flags.empty()) {
    Enabled = true;
    Source = TrsPropSource::Published;
    Direction = TrsPropDirection::Both;
    Encrypt = false;
  } else {
    // Only 'E' enables. A source or direction letter not listed below leaves the field as the
    // previous Parse set it, because line_ is reused across lines.
    Enabled = flags[0] == 'E';
    switch (flags[1]) {
      case 'P':
        Source = TrsPropSource::Published;
        break;
      case 'C':
        Source = TrsPropSource::Custom;
        break;
      case 'U':
        Source = TrsPropSource::User;
        break;
      case 'V':
        Source = TrsPropSource::None;
        break;
      default:
        break;
    }
    switch (flags[2]) {
      case 'D':
        Direction = TrsPropDirection::Both;
        break;
      case 'R':
        Direction = TrsPropDirection::LoadOnly;
        break;
      case 'W':
        Direction = TrsPropDirection::SaveOnly;
        break;
      default:
        break;
    }
    // The fourth flag letter, when present, must be 'C' to encrypt.
    Encrypt = flags.size() == 4 && flags[3] == 'C';
  }

  // Cleared on every call so a line without a default or key doesn't inherit the previous line's.
  DefaultValue.clear();
  KeyName.clear();
  // Only text that ends in a comma (the flag comma or a literal trailing one) carries a default. p
  // is the 1-based position of the first comma and q that of the quote starting ",".
  if (n >= 1 && At(line, n) == ',') {
    const size_t comma = line.find(',');
    const long p = comma == std::string::npos ? 0 : static_cast<long>(comma) + 1;
    const size_t quoted = line.find("\",\"");
    const long q = quoted == std::string::npos ? 0 : static_cast<long>(quoted) + 1;
    // A key is read only when "," comes after the first comma. Example:
    // Form.Caption,"Hello","Cap",EPD gives p = 13, q = 20, n = 27, so KeyName = "Cap" with its
    // quotes stripped.
    if (q != 0 && p < q) {
      if (At(line, n - 1) == '"' && At(line, q + 2) == '"')
        KeyName = Span(line, q + 3, n - 2);
      else
        KeyName = Span(line, q + 2, n - 1);
      // Moves n to the comma after the default, so the default is cut the same way as a
      // trailing-comma line: in the example DefaultValue = "Hello" and Path = "Form.Caption".
      n = q + 1;
    }
    // p equals n when the only comma is the trailing one, e.g. "Form.Width," gives Path
    // "Form.Width" and no default.
    if (p < n) {
      if (At(line, n - 1) == '"' && At(line, p + 1) == '"')
        DefaultValue = Span(line, p + 2, n - 2);
      else
        DefaultValue = Span(line, p + 1, n - 1);
      Path = Span(line, 1, p - 1);
    } else {
      Path = Span(line, 1, n - 1);
    }
  } else {
    Path = Span(line, 1, n);
  }
  // A line without a key name stores under its path.
  if (KeyName.empty()) KeyName = Path;
}

// ---------------------------------------------------------------- TrsPropSaver

TrsPropSaver::TrsPropSaver(QObject* owner) : TrsStorageClient(owner) {
  // Both are computed once from the owner; the hook setters and the load and save paths consult
  // them later.
  ownerForm_ = OwnerFormOf(owner);
  ownerIsForm_ = IsFormObject(ownerForm_);
  // wrapper_ points at value_ whenever it is not temporarily bound to a storage key.
  wrapper_.Bind(&value_);
}

// The hook handlers capture this, so returning both modes to manual gives the form its previous
// handlers back before the saver goes away.
TrsPropSaver::~TrsPropSaver() {
  SetWhenLoad(wlManual);
  SetWhenSave(wsManual);
}

// The setter is static, so the reporter it installs is shared by all savers.
void TrsPropSaver::SetHookErrorReporter(std::function<void(const std::exception&)> reporter) {
  HookErrorReporter() = std::move(reporter);
}

// Example: "Opts" gives the prefix "\Opts\", and "/Forms/Main/" keeps its separators, giving
// "/Forms/Main/".
void TrsPropSaver::SetRootSection(const std::string& section) {
  rootSection_ = section;
  encryptionPrefix_.clear();
  if (section.empty() || (section.front() != '\\' && section.front() != '/'))
    encryptionPrefix_ = "\\";
  encryptionPrefix_ += section;
  if (section.empty() || (section.back() != '\\' && section.back() != '/'))
    encryptionPrefix_ += '\\';
  // For an empty section the steps above yield two backslashes; the prefix becomes a single one.
  if (section.empty()) encryptionPrefix_ = "\\";
}

// Converts between the std::string lines and the QStringList used by the Properties Q_PROPERTY.
QStringList TrsPropSaver::PropertiesText() const {
  QStringList lines;
  for (const std::string& line : properties_) lines << QString::fromStdString(line);
  return lines;
}

void TrsPropSaver::SetPropertiesText(const QStringList& lines) {
  properties_.clear();
  for (const QString& line : lines) properties_.push_back(line.toStdString());
}

// ---------------------------------------------------------------- load, save

bool TrsPropSaver::ReadValue(const TrsProperty& line) {
  // Paths resolve from parent(). The OnGetProperty handler can only veto: the QVariant it gets is
  // a blank local that is never read back. The value lands in whatever wrapper_ is bound to.
  TrsResolvedPath resolved = ResolvePropertyPath(parent(), line.Path);
  if (!resolved.ok) return false;
  if (OnGetProperty) {
    QVariant ignored;
    bool allow = true;
    OnGetProperty(this, resolved.object, resolved.property, ignored, allow);
    if (!allow) return false;
  }
  return ReadResolvedValue(resolved, wrapper_, parent());
}

// OnSetProperty sees a local QVariant built from wrapper_; only its allow flag is honoured, and
// the value applied is still the one wrapper_ holds.
void TrsPropSaver::ApplyValue(const TrsProperty& line) {
  TrsResolvedPath resolved = ResolvePropertyPath(parent(), line.Path);
  if (!resolved.ok) return;
  if (OnSetProperty) {
    QVariant value = wrapper_.AsVariant();
    bool allow = true;
    OnSetProperty(this, resolved.object, resolved.property, value, allow);
    if (!allow) return;
  }
  ApplyResolvedValue(resolved, wrapper_, parent());
}

// The before and after events fire even when there is no storage.
void TrsPropSaver::LoadProperties() {
  if (OnBeforeLoad) OnBeforeLoad(this);
  TrsStorage* storage = Storage();
  if (storage == nullptr) {
    if (OnAfterLoad) OnAfterLoad(this);
    return;
  }
  try {
    storage->SetRootSection(rootSection_);
    for (const std::string& text : properties_) {
      line_.Parse(text);
      // Disabled lines and save-only lines are not loaded.
      if (!line_.Enabled || line_.Direction == TrsPropDirection::SaveOnly) continue;
      const int index = storage->FindKey(line_.KeyName, false);
      if (index >= 0) {
        // Bound straight to the stored value, so applying reads it in place.
        wrapper_.Bind(&storage->KeyItems(index).Value);
      } else {
        // A missing key with no default leaves the property untouched.
        if (line_.DefaultValue.empty()) continue;
        wrapper_.Bind(&value_);
        // The default is always handed over as a string value.
        wrapper_.SetString(line_.DefaultValue);
      }
      switch (line_.Source) {
        case TrsPropSource::Published:
          ApplyValue(line_);
          break;
        case TrsPropSource::Custom:
          // custom_ is a QPointer, so it is null once the add-in object has been destroyed.
          if (custom_) {
            TrsResolvedPath resolved = ResolvePropertyPath(parent(), line_.Path);
            if (resolved.ok)
              custom_->SetCustomValue(this, resolved.object, resolved.property,
                                      wrapper_.AsVariant());
          }
          break;
        case TrsPropSource::User:
          if (OnSetUserProperty) {
            QVariant value = wrapper_.AsVariant();
            OnSetUserProperty(this, line_.KeyName, value);
          }
          break;
        case TrsPropSource::None:
          break;
      }
      // Rebinding after every line keeps wrapper_ from pointing into the storage's key items after
      // the line is done.
      wrapper_.Bind(&value_);
    }
    if (options_.testFlag(poStoreFormPlacement) && storage->KeyExists("FormPlacement")) {
      // The placement key is decrypted only when the option is set and the storage has an
      // encryptor; the placement is applied only when the owner is a form.
      if (options_.testFlag(poEncryptFormPlacement) && storage->Encryptor())
        storage->Encryptor()->DecryptKey("FormPlacement");
      const std::string placement = storage->ReadString("FormPlacement", std::string());
      if (ownerIsForm_ && ownerForm_)
        if (TrsFormEvents* events = TrsFormEvents::Of(ownerForm_))
          events->ApplyPlacement(placement);
    }
  } catch (...) {
    // Restores the binding and fires OnAfterLoad before rethrowing, so the after event still
    // brackets a failed load.
    wrapper_.Bind(&value_);
    if (OnAfterLoad) OnAfterLoad(this);
    throw;
  }
  if (OnAfterLoad) OnAfterLoad(this);
}

void TrsPropSaver::SaveProperties() {
  if (OnBeforeSave) OnBeforeSave(this);
  TrsStorage* storage = Storage();
  if (storage == nullptr) {
    if (OnAfterSave) OnAfterSave(this);
    return;
  }
  try {
    storage->SetRootSection(rootSection_);
    // Values are gathered into value_ and copied into the storage key afterwards.
    wrapper_.Bind(&value_);
    for (const std::string& text : properties_) {
      line_.Parse(text);
      // Load-only lines are skipped entirely, so their stored key is neither written nor deleted.
      if (line_.Direction == TrsPropDirection::LoadOnly) continue;
      bool got = false;
      // Resets the previous line's value before this one is gathered.
      value_ = TrsValue();
      // A disabled line keeps got false and so deletes its key below.
      if (line_.Enabled) {
        switch (line_.Source) {
          case TrsPropSource::Published:
            got = ReadValue(line_);
            break;
          case TrsPropSource::Custom:
            if (custom_) {
              TrsResolvedPath resolved = ResolvePropertyPath(parent(), line_.Path);
              if (resolved.ok) {
                QVariant value;
                custom_->GetCustomValue(this, resolved.object, resolved.property, value);
                // An invalid QVariant from the add-in counts as no value.
                got = value.isValid();
                if (got) wrapper_.SetVariant(value);
              }
            }
            break;
          case TrsPropSource::User:
            if (OnGetUserProperty) {
              QVariant value;
              OnGetUserProperty(this, line_.KeyName, value);
              // Once the handler exists, the line always counts as having a value, even if the
              // handler leaves it invalid.
              got = true;
              wrapper_.SetVariant(value);
            }
            break;
          case TrsPropSource::None:
            break;
        }
      }
      // With poStoreDefValues cleared, a value that matches its default deletes the key, e.g.
      // default "100" and read value "100".
      if (got && !options_.testFlag(poStoreDefValues) &&
          SameAscii(wrapper_.AsString(), line_.DefaultValue))
        got = false;
      if (got) {
        const int index = storage->FindKey(line_.KeyName, true);
        if (index >= 0) {
          wrapper_.CopyTo(storage->KeyItems(index).Value);
          // Key names are marked after the value has been copied into the storage.
          if (line_.Encrypt) MarkForEncryption(line_.KeyName);
        }
      } else {
        // Each line that produced no value removes its key.
        storage->DeleteKey(line_.KeyName);
      }
    }
    // The placement is written even when the owner is not a form, as an empty string.
    if (options_.testFlag(poStoreFormPlacement)) {
      std::string placement;
      if (ownerIsForm_ && ownerForm_)
        if (TrsFormEvents* events = TrsFormEvents::Of(ownerForm_)) placement = events->Placement();
      storage->WriteString("FormPlacement", placement);
      if (options_.testFlag(poEncryptFormPlacement)) MarkForEncryption("FormPlacement");
    }
  } catch (...) {
    if (OnAfterSave) OnAfterSave(this);
    throw;
  }
  if (OnAfterSave) OnAfterSave(this);
}

// Builds the full name from the prefix, e.g. root "Opts" and key "Width" give "\Opts\Width". It is
// appended only if no entry matches it, with or without its leading separator. Nothing happens
// without a storage or an encryptor.
void TrsPropSaver::MarkForEncryption(const std::string& keyName) {
  TrsStorage* storage = Storage();
  if (storage == nullptr || storage->Encryptor() == nullptr) return;
  const std::string full = encryptionPrefix_ + keyName;
  std::vector<std::string>& lines = storage->Encryptor()->EncryptKeys();
  for (const std::string& line : lines) {
    if (SameAscii(line, full)) return;
    if (!full.empty() && (full[0] == '\\' || full[0] == '/') &&
        SameAscii(line, std::string_view(full).substr(1)))
      return;
  }
  lines.push_back(full);
}

// ---------------------------------------------------------------- hooks

namespace {

// feCount stands for no form event: wlManual, or any other value, hooks nothing.
TrsFormEvent LoadEvent(TrsPropSaverLoad when) {
  switch (when) {
    case wlOnActivate:
      return feActivate;
    case wlOnCreate:
      return feCreate;
    case wlOnShow:
      return feShow;
    default:
      return feCount;
  }
}

// As LoadEvent, but for the save modes; wsOnClose goes to the close query.
TrsFormEvent SaveEvent(TrsPropSaverSave when) {
  switch (when) {
    case wsOnClose:
      return feCloseQuery;
    case wsOnDeactivate:
      return feDeactivate;
    case wsOnDestroy:
      return feDestroy;
    case wsOnHide:
      return feHide;
    default:
      return feCount;
  }
}

}  // namespace

// Fetches the owner's form events lazily and reports false when there are none.
bool TrsPropSaver::WindowExists() {
  if (!events_ && ownerForm_) events_ = TrsFormEvents::Of(ownerForm_);
  return events_ && events_->WindowExists();
}

// Only std::exception is caught and reported, so a failed load or save does not stop the event
// that triggered it; other exceptions still propagate.
void TrsPropSaver::RunHooked(void (TrsPropSaver::*work)()) {
  try {
    (this->*work)();
  } catch (const std::exception& error) {
    ReportHookError(error);
  }
}

// Unhook must run while whenLoad_ or whenSave_ still holds the old mode, because the event is
// derived from it.
void TrsPropSaver::Unhook(bool load) {
  const TrsFormEvent event = load ? LoadEvent(whenLoad_) : SaveEvent(whenSave_);
  if (event == feCount) return;
  // The slots may have moved to the form support's own object meanwhile.
  if (!events_ && ownerForm_) events_ = TrsFormEvents::Of(ownerForm_);
  if (!events_) return;
  // The remembered handler is moved back into the slot it came from, then the stored copies are
  // cleared.
  if (event == feCloseQuery)
    events_->SetCloseQueryHandler(std::move(previousCloseQuery_));
  else
    events_->SetHandler(event, std::move(load ? previousLoad_ : previousSave_));
  previousCloseQuery_ = nullptr;
  (load ? previousLoad_ : previousSave_) = nullptr;
}

// The current slot handler is saved first and is called from the new one.
void TrsPropSaver::Hook(bool load) {
  const TrsFormEvent event = load ? LoadEvent(whenLoad_) : SaveEvent(whenSave_);
  if (event == feCount || !ownerForm_) return;
  if (!events_) events_ = TrsFormEvents::Of(ownerForm_);
  if (!events_) return;
  if (load) {
    previousLoad_ = events_->Handler(event);
    // Loads before the previous handler runs.
    events_->SetHandler(event, [this](QObject* sender) {
      if (active_) RunHooked(&TrsPropSaver::LoadProperties);
      if (previousLoad_) previousLoad_(sender);
    });
  } else if (event == feCloseQuery) {
    previousCloseQuery_ = events_->CloseQueryHandler();
    // The previous handler runs first, and the save happens only if it left canClose true and the
    // window still exists.
    events_->SetCloseQueryHandler([this](QObject* sender, bool& canClose) {
      if (previousCloseQuery_) previousCloseQuery_(sender, canClose);
      if (canClose && active_ && ownerIsForm_ && WindowExists())
        RunHooked(&TrsPropSaver::SaveProperties);
    });
  } else {
    // Other save events run the previous handler first. An owner that is not a form saves without
    // the window check.
    previousSave_ = events_->Handler(event);
    events_->SetHandler(event, [this](QObject* sender) {
      if (previousSave_) previousSave_(sender);
      if (active_ && ownerForm_ && (!ownerIsForm_ || (WindowExists())))
        RunHooked(&TrsPropSaver::SaveProperties);
    });
  }
}

// Setting the same mode again is ignored. Hooking twice would store the saver's own handler as the
// previous one.
void TrsPropSaver::SetWhenLoad(TrsPropSaverLoad when) {
  if (when == whenLoad_) return;
  // An owner that is not a form accepts only manual and on-create; other values are ignored
  // silently.
  if (!ownerIsForm_ && when != wlManual && when != wlOnCreate) return;
  if (!ownerForm_ && when != wlManual) return;
  Unhook(true);
  whenLoad_ = when;
  Hook(true);
}

// Same rules as SetWhenLoad, with on-destroy as the only event allowed for owners that are not
// forms.
void TrsPropSaver::SetWhenSave(TrsPropSaverSave when) {
  if (when == whenSave_) return;
  if (!ownerIsForm_ && when != wsManual && when != wsOnDestroy) return;
  if (!ownerForm_ && when != wsManual) return;
  Unhook(false);
  whenSave_ = when;
  Hook(false);
}

}  // namespace ql
