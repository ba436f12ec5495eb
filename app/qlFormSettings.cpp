#include "qlFormSettings.h"

#include "rsRegData.h"
#include "rsStorage.h"

void CreateFormSettings(std::unique_ptr<TrsRegData>& regData,
                        std::unique_ptr<TrsStorage>& storage) {
  regData = std::make_unique<TrsRegData>();
  regData->setObjectName(QStringLiteral("RegData"));
  regData->SetRootKey(rkCurrentUser);
  regData->SetRootPath("Software\\Corvane\\Quillon");
  storage = std::make_unique<TrsStorage>();
  storage->setObjectName(QStringLiteral("Storage"));
  // Active from creation: the tree is loaded once, after the back end is bound.
  storage->BeginInit();
  storage->SetStorageData(regData.get());
  storage->SetActive(true);
  storage->EndInit();
}
