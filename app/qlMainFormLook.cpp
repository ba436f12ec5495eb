// The flat look of the main window's tool bars, menus and status bar: menus
// with a framed highlight, flat tool buttons that show a frame only under
// the pointer. Every colour comes from the palette (a tint of its highlight
// over its base), so a dark palette stays readable.
#include <QStatusBar>

#include "qlMainForm.h"

namespace ql::ui {

namespace {

// a weighted by share over b.
QColor Mix(const QColor& a, const QColor& b, double share) {
  auto channel = [share](int x, int y) { return static_cast<int>(x * share + y * (1 - share)); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                channel(a.blue(), b.blue()));
}

}  // namespace

void TformMain::applyLook() {
  const QPalette& pal = palette();
  const QColor base = pal.color(QPalette::Base);
  const QColor highlight = pal.color(QPalette::Highlight);
  QString sheet = QStringLiteral(R"(
QToolBar { background: palette(window); border: none; spacing: 1px; padding: 1px; }
QToolBar#tbrMenuBar { padding: 0px; }
QToolBar::separator { background: palette(mid); width: 1px; height: 1px; margin: 3px 3px; }
QToolButton { border: 1px solid transparent; border-radius: 0px; padding: 2px; background: transparent; }
QToolButton:hover { border: 1px solid @frame; background: @hover; }
QToolButton:pressed, QToolButton:checked { border: 1px solid @frame; background: @pressed; }
QToolButton:disabled { background: transparent; border: 1px solid transparent; }
QMenuBar { background: palette(window); border: none; }
QMenuBar::item { padding: 3px 7px; background: transparent; border: 1px solid transparent; color: palette(window-text); }
QMenuBar::item:selected { border: 1px solid @frame; background: @hover; color: @text; }
QMenuBar::item:pressed { border: 1px solid @line; background: @base; color: @text; }
QMenu { background: @base; border: 1px solid @line; padding: 1px; }
QMenu::item { padding: 3px 24px 3px 28px; border: 1px solid transparent; color: @text; }
QMenu::item:selected { border: 1px solid @frame; background: @hover; }
QMenu::item:disabled { color: @disabled; }
QMenu::item:disabled:selected { background: @base; border: 1px solid @line; }
QMenu::icon { padding-left: 4px; }
QMenu::separator { height: 1px; background: @separator; margin: 2px 2px 2px 28px; }
QStatusBar::item { border: 1px solid palette(mid); }
QStatusBar QLabel { padding: 0px 3px; }
)");
  const std::pair<const char*, QColor> colours[] = {
      {"@frame", highlight},
      {"@hover", Mix(highlight, base, 0.3)},
      {"@pressed", Mix(highlight, base, 0.5)},
      {"@base", base},
      {"@text", pal.color(QPalette::Text)},
      {"@line", pal.color(QPalette::Dark)},
      {"@disabled", pal.color(QPalette::Disabled, QPalette::Text)},
      {"@separator", pal.color(QPalette::Mid)},
  };
  for (const auto& [name, colour] : colours) sheet.replace(QLatin1String(name), colour.name());
  setStyleSheet(sheet);
}

}  // namespace ql::ui
