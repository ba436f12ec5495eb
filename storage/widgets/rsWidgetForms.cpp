// Forms, their event slots and placement, and value adapters of GUI types
// (see rsWidgetForms.h).
#include "rsWidgetForms.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <vector>

#include "rsStorageException.h"

namespace ql {

namespace {

// Parses a whole field with QString::toInt and raises TrsConvertError that quotes the text when
// the parse fails, for example on an empty field, on letters or on a number outside int range.
int StrictInteger(const std::string& text) {
  bool ok = false;
  const int value = QString::fromStdString(text).toInt(&ok);
  if (!ok) throw TrsConvertError("'" + text + "' is not a valid integer value");
  return value;
}

// A rectangle counts as on a screen only when its overlap with that screen's available geometry is
// at least 100 by 50 pixels. For example, an 800x600 window with just 60 pixels still inside the
// right edge of every screen fails.
bool WellOnSomeScreen(const QRect& rect) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect visible = screen->availableGeometry().intersected(rect);
    if (visible.width() >= 100 && visible.height() >= 50) return true;
  }
  return false;
}

}  // namespace

void InstallWidgetPropertySupport() {
  // The static flag makes every call after the first return at once, so forms and adapters are
  // registered only once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  TrsFormSupport support;
  // Only widgets that are windows count as forms; child widgets and plain QObjects do not.
  support.IsForm = [](const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget != nullptr && widget->isWindow();
  };
  // The isWindow check keeps only real windows out of the top-level list, whether they are shown
  // or hidden.
  support.Forms = [] {
    std::vector<QObject*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->isWindow()) forms.push_back(widget);
    return forms;
  };
  // Objects that are not widgets get no event slots.
  support.CreateEvents = [](QObject* form) -> TrsFormEvents* {
    auto* widget = qobject_cast<QWidget*>(form);
    return widget ? new TrsWidgetFormEvents(widget) : nullptr;
  };
  SetFormSupport(std::move(support));
  // These adapters let property paths step into the parts of QFont, QSize, QPoint and QRect
  // values.
  RegisterValueAdapter(QMetaType::QFont, [] { return std::make_unique<TrsFontObject>(); });
  RegisterValueAdapter(QMetaType::QSize, [] { return std::make_unique<TrsSizeObject>(); });
  RegisterValueAdapter(QMetaType::QPoint, [] { return std::make_unique<TrsPointObject>(); });
  RegisterValueAdapter(QMetaType::QRect, [] { return std::make_unique<TrsRectObject>(); });
}

// ---------------------------------------------------------------- fonts

TrsFontObject::TFontStyles TrsFontObject::Style() const {
  TFontStyles style;
  if (font_.bold()) style |= fsBold;
  if (font_.italic()) style |= fsItalic;
  if (font_.underline()) style |= fsUnderline;
  if (font_.strikeOut()) style |= fsStrikeOut;
  return style;
}

void TrsFontObject::SetStyle(TFontStyles style) {
  // Each of the four flags is set or cleared, so an empty set removes bold, italic, underline and
  // strike-out. Family and size stay as they are.
  font_.setBold(style.testFlag(fsBold));
  font_.setItalic(style.testFlag(fsItalic));
  font_.setUnderline(style.testFlag(fsUnderline));
  font_.setStrikeOut(style.testFlag(fsStrikeOut));
}

// ---------------------------------------------------------------- form events

TrsWidgetFormEvents::TrsWidgetFormEvents(QWidget* form) : TrsFormEvents(form), form_(form) {
  // The filter sees the form's events before its own handlers do, which lets the Close case run
  // closeEvent itself.
  form->installEventFilter(this);
  if (auto* dialog = qobject_cast<QDialog*>(form)) {
    // Any dialog result fires the close query, because every way a dialog ends goes through
    // finished.
    connect(dialog, &QDialog::finished, this, [this] { FireCloseQuery(); });
  }
}

bool TrsWidgetFormEvents::WindowExists() {
  // winId creates the native window when there is none yet, so the answer is always true.
  form_->winId();  // made on demand
  return true;
}

bool TrsWidgetFormEvents::eventFilter(QObject* watched, QEvent* event) {
  if (watched != form_) return false;
  switch (event->type()) {
    case QEvent::Show:
      // Spontaneous show and hide events come from the window system, for example on minimise and
      // restore. They do not fire the slots.
      if (!event->spontaneous()) Fire(feShow);
      break;
    case QEvent::Hide:
      if (!event->spontaneous()) Fire(feHide);
      break;
    case QEvent::WindowActivate:
      Fire(feActivate);
      break;
    case QEvent::WindowDeactivate:
      Fire(feDeactivate);
      break;
    case QEvent::Close: {
      if (qobject_cast<QDialog*>(form_) != nullptr) break;  // seen when it finishes
      // The window's own closeEvent decides first.
      static_cast<QObject*>(form_)->event(event);
      // If the window accepted the close but the query refuses it, ignoring the event keeps the
      // window open.
      if (event->isAccepted() && !FireCloseQuery()) event->ignore();
      return true;
    }
    default:
      break;
  }
  return false;
}

std::string TrsWidgetFormEvents::Placement() {
  const Qt::WindowStates state = form_->windowState();
  const int show = state.testFlag(Qt::WindowMinimized)   ? 2
                   : state.testFlag(Qt::WindowMaximized) ? 3
                                                         : 1;
  // normalGeometry keeps the restored rectangle while the window is minimised or maximised. It is
  // invalid before the window has one, and then the current geometry is used. Example: a normal
  // window at (100,50), 400x300 gives "0,1,-1,-1,-1,-1,100,50,500,350".
  QRect normal = form_->normalGeometry();
  if (!normal.isValid()) normal = form_->geometry();
  return "0," + std::to_string(show) + ",-1,-1,-1,-1," + std::to_string(normal.left()) + "," +
         std::to_string(normal.top()) + "," + std::to_string(normal.left() + normal.width()) + "," +
         std::to_string(normal.top() + normal.height());
}

void TrsWidgetFormEvents::ApplyPlacement(const std::string& text) {
  const std::vector<std::string> fields = SplitAtCommas(text);
  // Text without exactly ten fields is ignored. A non-integer field throws inside the loop before
  // the window is changed.
  if (fields.size() != 10) return;
  int numbers[10];
  for (int i = 0; i < 10; ++i) numbers[i] = StrictInteger(fields[static_cast<size_t>(i)]);
  const int show = numbers[1];
  // The stored right and bottom are exclusive, so one is taken off for QRect's inclusive corners.
  // For example, 100,50,500,350 becomes a rectangle at (100,50) of size 400x300.
  QRect rect(QPoint(numbers[6], numbers[7]), QPoint(numbers[8] - 1, numbers[9] - 1));
  // An empty or inverted rectangle leaves the geometry alone, but the show state is still applied.
  if (rect.width() > 0 && rect.height() > 0) {
    const QSize size = rect.size().expandedTo(form_->minimumSize()).boundedTo(form_->maximumSize());
    rect.setSize(size);
    // When the position is no longer well on any screen, only the clamped size is applied and the
    // window keeps its position.
    if (WellOnSomeScreen(rect))
      form_->setGeometry(rect);
    else
      form_->resize(size);
  }
  const Qt::WindowStates normalState =
      form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  // Show values 2, 6 and 7 minimise. Any value other than these and 3 restores the normal state.
  if (show == 2 || show == 6 || show == 7) {
    form_->setWindowState(normalState | Qt::WindowMinimized);
  } else if (show == 3) {
    QWidget* form = form_;
    // Maximising is posted to the event loop. When it runs, the lambda reads the window state
    // again and clears minimised before it adds maximised.
    QMetaObject::invokeMethod(
        form,
        [form] {
          form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        },
        Qt::QueuedConnection);
  } else {
    form_->setWindowState(normalState);
  }
  form_->update();
}

}  // namespace ql
