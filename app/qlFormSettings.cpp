// Settings of a window that keeps them: its storage and registry back end,
// the event slots of a form, and the size saver of a dialog.
#include "qlFormSettings.h"

#include <QWidget>

#include "qlErrorHandler.h"
#include "qlSettingsRoot.h"
#include "rsPropSaver.h"
#include "rsRegData.h"
#include "rsStorage.h"
#include "rsWidgetForms.h"

namespace ql::ui {

void CreateFormSettings(std::unique_ptr<TrsRegData>& regData,
                        std::unique_ptr<TrsStorage>& storage) {
  regData = std::make_unique<TrsRegData>();
  regData->setObjectName(QStringLiteral("RegData"));
  regData->SetRootKey(rkCurrentUser);
  regData->SetRootPath(ql::reg::kSettingsRoot);
  storage = std::make_unique<TrsStorage>();
  storage->setObjectName(QStringLiteral("Storage"));
  // Active from creation: the tree is loaded once, after the back end is bound.
  storage->BeginInit();
  storage->SetStorageData(regData.get());
  storage->SetActive(true);
  storage->EndInit();
}

TrsFormEvents* FormEventsOf(QWidget* form) {
  InstallWidgetPropertySupport();
  return TrsFormEvents::Of(form);
}

TrsPropSaver* CreateSizeSaver(QWidget* form, TrsStorage* storage, const std::string& rootSection,
                              const std::vector<std::string>& lines) {
  InstallWidgetPropertySupport();
  TrsPropSaver::SetHookErrorReporter(
      [](const std::exception&) { ql::ui::ShowCurrentException(nullptr); });
  auto* saver = new TrsPropSaver(form);
  saver->setObjectName(QStringLiteral("PropSaver"));
  saver->SetStorage(storage);
  saver->SetOptions(poStoreDefValues);
  saver->SetRootSection(rootSection);
  saver->SetProperties(lines);
  saver->SetWhenLoad(wlOnCreate);
  saver->SetWhenSave(wsOnClose);
  return saver;
}

}  // namespace ql::ui
