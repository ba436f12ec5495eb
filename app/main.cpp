// Program start: the application object, its display name, the main window
// formMain (the only window created at start) and the event loop until that
// window closes.
#include <QApplication>

#include "qlMainForm.h"
#include "qlMainFormImages.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quillon"));
  QApplication::setApplicationDisplayName(QStringLiteral("Quillon"));
  QApplication::setDesktopFileName(QStringLiteral("quillon"));
  QApplication::setWindowIcon(ql::ui::ApplicationIcon());

  TformMain formMain;
  formMain.show();
  return QApplication::exec();
}
