// The flat look of the main window's tool bars, menus and status bar: white
// menus with a tinted icon column and a framed blue highlight, flat tool
// buttons that show a frame only under the pointer.
#include <QStatusBar>

#include "qlMainForm.h"

namespace ql::ui {

void TformMain::applyLook() {
  setStyleSheet(QStringLiteral(R"(
QToolBar { background: palette(window); border: none; spacing: 1px; padding: 1px; }
QToolBar#tbrMenuBar { padding: 0px; }
QToolBar::separator { background: palette(mid); width: 1px; height: 1px; margin: 3px 3px; }
QToolButton { border: 1px solid transparent; border-radius: 0px; padding: 2px; background: transparent; }
QToolButton:hover { border: 1px solid #316AC5; background: #C1D2EE; }
QToolButton:pressed, QToolButton:checked { border: 1px solid #316AC5; background: #98B5E2; }
QToolButton:disabled { background: transparent; border: 1px solid transparent; }
QMenuBar { background: palette(window); border: none; }
QMenuBar::item { padding: 3px 7px; background: transparent; border: 1px solid transparent; }
QMenuBar::item:selected { border: 1px solid #316AC5; background: #C1D2EE; color: black; }
QMenuBar::item:pressed { border: 1px solid #666666; background: #F0F0F0; color: black; }
QMenu { background: white; border: 1px solid #666666; padding: 1px; }
QMenu::item { padding: 3px 24px 3px 28px; border: 1px solid transparent; color: black; }
QMenu::item:selected { border: 1px solid #316AC5; background: #C1D2EE; }
QMenu::item:disabled { color: #8D8D8D; }
QMenu::item:disabled:selected { background: white; border: 1px solid #A0A0A0; }
QMenu::icon { padding-left: 4px; }
QMenu::separator { height: 1px; background: #C5C5C5; margin: 2px 2px 2px 28px; }
QStatusBar::item { border: 1px solid palette(mid); }
QStatusBar QLabel { padding: 0px 3px; }
)"));
}

}  // namespace ql::ui
