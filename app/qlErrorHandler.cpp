#include "qlErrorHandler.h"

#include <exception>

#include "qlDialogSeams.h"

namespace ql::ui {

void ShowCurrentException(QWidget* owner) {
  QString message;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Out of memory");
  } catch (const std::exception& error) {
    message = QString::fromUtf8(error.what());
  } catch (...) {
    message = QStringLiteral("Unexpected error");
  }
  MessageBox(owner, message, QStringLiteral("Quillon"), mbOk | mbIconError);
}

bool RunGuarded(QWidget* owner, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (...) {
    ShowCurrentException(owner);
    return false;
  }
}

}  // namespace ql::ui
