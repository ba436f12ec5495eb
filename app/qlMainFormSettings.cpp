// The one-time initialisation on first show, the shutdown routine and the
// tool bar positions kept beside the settings tree (through the registry back
// end).
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "qlErrorHandler.h"
#include "qlListModels.h"
#include "qlMainForm.h"
#include "rsRegData.h"
#include "rsStorage.h"

namespace ql::ui {

namespace {

const char* const kSection = "formMain.Properties";
const char* const kToolbarRevision = "2000";
// Stored only while the option is on, so the settings of a user who never
// turns it on stay as they were.
const char* const kKeepInternational = "KeepInternational";

// Opens the storage and closes it (which saves the tree) on every path.
class TStorageBracket final {
 public:
  explicit TStorageBracket(TrsStorage& storage) : storage_(storage) { storage_.Open(); }
  ~TStorageBracket() noexcept(false) {
    if (std::uncaught_exceptions() > 0) {
      try {
        storage_.Close();
      } catch (...) {
      }
    } else {
      storage_.Close();
    }
  }
  TStorageBracket(const TStorageBracket&) = delete;
  TStorageBracket& operator=(const TStorageBracket&) = delete;

 private:
  TrsStorage& storage_;
};

struct TDockName {
  Qt::ToolBarArea area;
  const char* name;
};
constexpr TDockName kDocks[] = {
    {Qt::TopToolBarArea, "dockTop"},
    {Qt::BottomToolBarArea, "dockBottom"},
    {Qt::LeftToolBarArea, "dockLeft"},
    {Qt::RightToolBarArea, "dockRight"},
};

const char* DockName(Qt::ToolBarArea area) {
  for (const TDockName& dock : kDocks)
    if (dock.area == area) return dock.name;
  return "";
}

std::optional<Qt::ToolBarArea> DockByName(const std::string& name) {
  for (const TDockName& dock : kDocks)
    if (QString::fromStdString(name).compare(QLatin1String(dock.name), Qt::CaseInsensitive) == 0)
      return dock.area;
  return std::nullopt;
}

// A number stored as text; a missing value or one that is not a number gives
// the default.
int ReadNumber(const std::vector<std::pair<std::string, std::string>>& values, const char* name,
               int def) {
  for (const auto& [key, text] : values) {
    if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
      continue;
    bool ok = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? value : def;
  }
  return def;
}

std::string ReadText(const std::vector<std::pair<std::string, std::string>>& values,
                     const char* name) {
  for (const auto& [key, text] : values)
    if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
      return text;
  return std::string();
}

// A stored position is used only when a good part of the window would be on
// a screen (the screens may have changed since it was stored).
bool OnSomeScreen(const QRect& frame) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect visible = screen->availableGeometry().intersected(frame);
    if (visible.width() >= 100 && visible.height() >= 50) return true;
  }
  return false;
}

// Moves a window (its own area, without the frame) so that the frame's title
// bar lies inside the available area of the screen it is on: the top not
// above the area, and the window not wholly beside it.
QRect KeepTitleBarReachable(QRect window, QMargins frame = QMargins()) {
  const QScreen* screen = QGuiApplication::screenAt(window.center());
  if (screen == nullptr) screen = QGuiApplication::screenAt(window.topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return window;
  const QRect area = screen->availableGeometry();
  if (window.top() - frame.top() < area.top()) window.moveTop(area.top() + frame.top());
  if (window.top() - frame.top() > area.bottom() - 20)
    window.moveTop(std::max(area.top(), area.bottom() - 20) + frame.top());
  if (window.right() < area.left() + 40) window.moveLeft(area.left() + 40 - window.width());
  if (window.left() > area.right() - 40) window.moveLeft(area.right() - 40);
  return window;
}

bool Horizontal(Qt::ToolBarArea area) {
  return area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
}

}  // namespace

void TformMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!document_.ListsMade() && !document_.ListsReleased())
    ql::ui::RunGuarded(this, [this] { FormShow(); });
}

// One-time initialisation, run by the first show.
void TformMain::FormShow() {
  // The lists exist from here on, whatever fails below.
  document_.MakeLists();
  ql::TAddressList& emails = *document_.EmailList();
  ql::TAddressList& removes = *document_.RemoveList();
  WatchList(emails, false);
  emailsModel_->SetList(&emails);
  WatchList(removes, false);
  removesModel_->SetList(&removes);

  {
    TStorageBracket bracket(*storage_);
    storage_->SetRootSection(kSection);
    document_.DomainFilterList()->SetCommaText(storage_->ReadString("RemoveDomains", ""));
    document_.TextFilterList()->SetCommaText(storage_->ReadString("RemoveText", ""));
    SetKeepInternational(storage_->ReadInteger(kKeepInternational, 0) != 0);
    document_.AllowList()->SetCommaText(storage_->ReadString("AllowDomains", ""));
    // Size and position are those of the window itself, without the window
    // manager's frame: the one reference point the window can both read and
    // set whether or not the frame is known yet.
    const QRect current = geometry();
    const int height = storage_->ReadInteger("Height", current.height());
    const int width = storage_->ReadInteger("Width", current.width());
    const int left = storage_->ReadInteger("Left", current.x());
    const int top = storage_->ReadInteger("Top", current.y());
    QRect wanted(current.x(), current.y(), width, height);
    if (OnSomeScreen(QRect(left, top, width, height))) wanted.moveTopLeft(QPoint(left, top));
    if (wanted != current) setGeometry(KeepTitleBarReachable(wanted));
    CheckTitleBarOnceFramed(wanted.topLeft() != current.topLeft()
                                ? std::optional<QPoint>(wanted.topLeft())
                                : std::nullopt);
    switch (storage_->ReadInteger("WindowState", 0)) {
      case 1:
        setWindowState(Qt::WindowMinimized);
        break;
      case 2:
        setWindowState(Qt::WindowMaximized);
        break;
      default:
        break;
    }
  }
  LoadToolbarPositions();
  LoadRecentFiles();
  document_.Mark(&emails, false);
  document_.Mark(&removes, false);
}

// The window manager's frame is known only once the window is mapped. Then
// the window is put where it was restored to, should the window manager have
// placed it otherwise (a request made before the frame existed may be read
// as the frame's position), and its title bar onto the available area.
void TformMain::CheckTitleBarOnceFramed(std::optional<QPoint> restored) {
  auto* timer = new QTimer(this);
  timer->setInterval(50);
  auto tries = std::make_shared<int>(0);
  connect(timer, &QTimer::timeout, this, [this, timer, tries, restored] {
    QWindow* window = windowHandle();
    const bool framed =
        window != nullptr && window->isExposed() && !window->frameMargins().isNull();
    // A busy machine may take seconds to map and frame the window; without
    // a window manager there is never a frame, and the placement made before
    // showing already kept the title bar on the screen.
    if (!framed && ++*tries < 200) return;
    timer->deleteLater();
    if (!framed || windowState() != Qt::WindowNoState) return;
    const QMargins frame = window->frameMargins();
    QRect placed = geometry();
    if (restored) placed.moveTopLeft(*restored);
    placed = KeepTitleBarReachable(placed, frame);
    // With the frame known, the frame's position is the one to ask for.
    if (placed.topLeft() != geometry().topLeft())
      move(placed.topLeft() - QPoint(frame.left(), frame.top()));
  });
  timer->start();
}

void TformMain::Shutdown() {
  if (document_.ListsReleased()) return;
  // Stored only when the lists were made (never shown: nothing was read).
  if (document_.HoldsLists()) {
    try {
      FormDestroy();
    } catch (const std::exception& error) {
      qWarning("Quillon: settings not saved: %s", error.what());
    } catch (...) {
      qWarning("Quillon: settings not saved");
    }
  }
  // Released on every path, so no command finds the lists again.
  document_.ReleaseLists();
}

// The shutdown routine.
void TformMain::FormDestroy() {
  emailsModel_->SetList(nullptr);
  removesModel_->SetList(nullptr);
  const std::string domains = document_.DomainFilterList()->GetCommaText();
  const std::string texts = document_.TextFilterList()->GetCommaText();
  const bool keepInternational = document_.KeepInternational();
  const std::string allowed = document_.AllowList()->GetCommaText();
  document_.ReleaseLists();
  {
    TStorageBracket bracket(*storage_);
    storage_->SetRootSection(kSection);
    storage_->WriteString("RemoveDomains", domains);
    storage_->WriteString("RemoveText", texts);
    if (keepInternational) {
      storage_->WriteInteger(kKeepInternational, 1);
    } else {
      storage_->DeleteKey(kKeepInternational);
    }
    storage_->WriteString("AllowDomains", allowed);
    const Qt::WindowStates state = windowState();
    if (!state.testFlag(Qt::WindowMinimized)) {
      const bool maximised =
          state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen);
      storage_->WriteInteger("WindowState", maximised ? 2 : 0);
      if (!maximised) {
        storage_->WriteInteger("Height", height());
        storage_->WriteInteger("Width", width());
        storage_->WriteInteger("Left", geometry().x());
        storage_->WriteInteger("Top", geometry().y());
      }
    }
  }
  SaveToolbarPositions();
}

void TformMain::SaveToolbarPositions() {
  std::vector<TrsRegData::TKeyStrings> keys;
  for (QToolBar* bar : {tbrMenuBar_, tbrStandard_}) {
    const Qt::ToolBarArea area = toolBarArea(bar);
    const bool floating = bar->isFloating();
    if (!floating && area == Qt::NoToolBarArea) continue;
    // Row: the rank of the bar's line among the lines of its dock.
    std::vector<int> lines;
    for (QToolBar* other : findChildren<QToolBar*>())
      if (toolBarArea(other) == area && other->parentWidget() == this)
        lines.push_back(Horizontal(area) ? other->y() : other->x());
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    const int line = Horizontal(area) ? bar->y() : bar->x();
    const int row =
        static_cast<int>(std::lower_bound(lines.begin(), lines.end(), line) - lines.begin());
    const int pos = Horizontal(area) ? bar->x() : bar->y() - centralWidget()->y();
    const std::string dock = floating ? "+" : DockName(area);
    keys.push_back({bar->objectName().toStdString(),
                    {{"Rev", kToolbarRevision},
                     {"Visible", bar->isVisibleTo(this) ? "1" : "0"},
                     {"DockedTo", dock},
                     {"LastDock", DockName(area)},
                     {"DockRow", std::to_string(row)},
                     {"DockPos", std::to_string(std::max(0, pos))},
                     {"FloatLeft", "0"},
                     {"FloatTop", "0"},
                     {"FloatRightX", "0"}}});
  }
  // The registry's failures are never reported to the user.
  regData_->WriteKeyStrings(keys);
}

void TformMain::LoadToolbarPositions() {
  struct TPlace {
    QToolBar* bar;
    Qt::ToolBarArea area;
    int row;
    int pos;
    bool visible;
  };
  std::vector<TPlace> places;
  for (QToolBar* bar : {tbrMenuBar_, tbrStandard_}) {
    const auto values = regData_->ReadKeyStrings(bar->objectName().toStdString());
    const Qt::ToolBarArea current = toolBarArea(bar);
    // As designed: one bar per row, a break before the second one.
    const int row = toolBarBreak(bar) ? 1 : 0;
    TPlace place{bar, current, row, Horizontal(current) ? bar->x() : bar->y(),
                 bar->isVisibleTo(this)};
    if (values && ReadNumber(*values, "Rev", 0) == 2000) {
      place.visible = ReadNumber(*values, "Visible", place.visible ? 1 : 0) != 0;
      // The menu bar cannot be closed, so nothing could bring it back.
      if (!bar->toggleViewAction()->isEnabled()) place.visible = true;
      const std::string dock = ReadText(*values, "DockedTo");
      // Neither tool bar can float, so "+" leaves it where it is.
      if (!dock.empty() && dock != "+") {
        const std::optional<Qt::ToolBarArea> area = DockByName(dock);
        if (area && bar->isAreaAllowed(*area)) {
          place.area = *area;
          place.row = ReadNumber(*values, "DockRow", place.row);
          place.pos = ReadNumber(*values, "DockPos", place.pos);
        }
      }
    }
    places.push_back(place);
  }
  // Lay the bars out again: per dock by row, then by position along the row,
  // a break between rows.
  std::stable_sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
    if (a.area != b.area) return a.area < b.area;
    if (a.row != b.row) return a.row < b.row;
    return a.pos < b.pos;
  });
  for (const TPlace& place : places)
    if (toolBarBreak(place.bar)) removeToolBarBreak(place.bar);
  for (const TPlace& place : places) removeToolBar(place.bar);
  const TPlace* previous = nullptr;
  for (const TPlace& place : places) {
    if (previous != nullptr && previous->area == place.area && previous->row != place.row)
      addToolBarBreak(place.area);
    addToolBar(place.area, place.bar);
    place.bar->setVisible(place.visible);
    previous = &place;
  }
}

}  // namespace ql::ui
