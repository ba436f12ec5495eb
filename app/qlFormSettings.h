// Settings of a window that keeps them.
//
// Every such window (the main window, the Advanced Cleaning and Split List
// dialogs) owns a settings storage "Storage" bound to its own registry back end
// "RegData" at the program's root: HKEY_CURRENT_USER, ql::reg::kSettingsRoot
// (qlSettingsRoot.h).
// CreateFormSettings makes both and activates the storage, which loads the whole
// settings tree. The back end must outlive the storage (a storage saves through
// it when destroyed), so the owner declares the back end's pointer first.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace ql {
class TrsFormEvents;
class TrsPropSaver;
class TrsRegData;
class TrsStorage;
}  // namespace ql

namespace ql::ui {

void CreateFormSettings(std::unique_ptr<TrsRegData>& regData, std::unique_ptr<TrsStorage>& storage);

// The event slots of a form (rsFormEvents.h), with the widget support in
// place, so that its window's events reach them.
TrsFormEvents* FormEventsOf(QWidget* form);

// The property saver "PropSaver" of a dialog that remembers its size: a child
// of the form (which owns it), bound to storage, Options [poStoreDefValues],
// the given RootSection and lines, loading when the form fires its create
// event and saving whenever it closes (OK, Cancel, Escape or the close box).
// Errors inside its hooks are shown by the application's error handler.
TrsPropSaver* CreateSizeSaver(QWidget* form, TrsStorage* storage, const std::string& rootSection,
                              const std::vector<std::string>& lines);

}  // namespace ql::ui
