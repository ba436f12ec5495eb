// Settings of a window that keeps them.
//
// Every such window (the main window, the Advanced Cleaning and Split List
// dialogs) owns a settings storage "Storage" bound to its own registry back end
// "RegData" at the program's root: HKEY_CURRENT_USER, "Software\Corvane\Quillon".
// CreateFormSettings makes both and activates the storage, which loads the whole
// settings tree. The back end must outlive the storage (a storage saves through
// it when destroyed), so the owner declares the back end's pointer first.
#pragma once

#include <memory>

class TrsRegData;
class TrsStorage;

void CreateFormSettings(std::unique_ptr<TrsRegData>& regData, std::unique_ptr<TrsStorage>& storage);
