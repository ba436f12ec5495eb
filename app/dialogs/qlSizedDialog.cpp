/*
 * Gives sizeable dialogs a stored outer size and a fit to the screen. RememberSize builds the
 * settings objects and the size saver, then fires the create event. The Height and Width
 * properties convert between outer and client size for the saver. setVisible shrinks the dialog to
 * its screen's free area just before each showing.
 */
#include "qlSizedDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "qlDialogCommon.h"
#include "qlFormSettings.h"
#include "rsFormEvents.h"
#include "rsPropSaver.h"
#include "rsRegData.h"
#include "rsStorage.h"

namespace ql::ui {

TSizedDialog::TSizedDialog(QWidget* owner) : QDialog(owner) {}

TSizedDialog::~TSizedDialog() = default;

void TSizedDialog::RememberSize(const std::string& rootSection,
                                std::function<void()> createHandler) {
  TrsFormEvents* events = FormEventsOf(this);
  // Registered before the event fires, so the handler runs within the Fire call below.
  if (createHandler)
    events->SetHandler(feCreate, [handler = std::move(createHandler)](QObject*) { handler(); });
  // Storage must exist before the saver, which is handed its pointer.
  CreateFormSettings(regData_, storage_);
  propSaver_ = CreateSizeSaver(this, storage_.get(), rootSection, {"Height", "Width"});
  events->Fire(feCreate);
}

int TSizedDialog::OuterHeight() const {
  return OuterSizeOf(this).height();
}
void TSizedDialog::SetOuterHeight(int height) {
  resize(width(), ClientSizeFor(QSize(0, height)).height());
}
int TSizedDialog::OuterWidth() const {
  return OuterSizeOf(this).width();
}
void TSizedDialog::SetOuterWidth(int width) {
  resize(ClientSizeFor(QSize(width, 0)).width(), height());
}

QSize TSizedDialog::FitSize(const QSize& size, const QSize& minimum, const QSize& available,
                            const QSize& frame) {
  // Example: available 1024x500 with frame 10x30 gives room 1014x470, so a size of 800x600 becomes
  // 800x470, then at least minimum. A frame larger than the area leaves room 0, so minimum wins.
  const QSize room = (available - frame).expandedTo(QSize(0, 0));
  return size.boundedTo(room).expandedTo(minimum);
}

void TSizedDialog::FitToScreen() {
  QScreen* screen = nullptr;
  // The owner's window decides the screen, with the primary screen as fallback; with no screen at
  // all the size is left as it is.
  if (parentWidget() != nullptr) screen = parentWidget()->window()->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QSize frame(kSizeableFrameWidth, kSizeableFrameHeight);
  const QSize fitted = FitSize(size(), minimumSize(), screen->availableGeometry().size(), frame);
  if (fitted != size()) resize(fitted);
}

void TSizedDialog::setVisible(bool visible) {
  // Before QDialog places the dialog, so it is centred with the size it gets.
  if (visible && !isVisible()) FitToScreen();
  QDialog::setVisible(visible);
}

}  // namespace ql::ui
