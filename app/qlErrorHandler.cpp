#include "qlErrorHandler.h"

#include <exception>

#include "qlDialogSeams.h"
#include "qlErrors.h"

namespace ql::ui {

void ShowCurrentException(QWidget* owner) {
  QString message;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Out of memory");
  } catch (const std::exception& error) {
    // The message, then why, as the system says it ("Cannot create file X:
    // Permission denied").
    message = QString::fromUtf8(ql::MessageWithReason(error).c_str());
  } catch (...) {
    message = QStringLiteral("Unexpected error");
  }
  MessageBox(owner, message, QStringLiteral("Quillon"), TMessageButtons::Ok, TMessageIcon::Error);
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
