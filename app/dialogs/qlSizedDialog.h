// qlSizedDialog: a sizeable dialog that remembers its size and opens within
// the screen.
//
// Contract: a dialog derives from TSizedDialog and calls RememberSize at the
// end of its construction with its settings section ("formSplitList.
// Properties") and its create handler. RememberSize makes the dialog's own
// Storage (TrsStorage) bound to RegData (TrsRegData, rkCurrentUser, the
// program's settings root), active from creation, and PropSaver
// (TrsPropSaver) with the lines "Height" and "Width" (the outer size, see
// qlDialogCommon.h) under that section; then it fires the create event, so
// the saver restores the size before the create handler runs. The size is
// stored into Storage whenever the dialog closes (OK, Cancel, Escape or the
// close box) and written to the registry when the dialog is released.
//
// Whatever size the dialog was given (designed, restored or set by its
// caller), it is shown within the available area of its screen: a larger
// size is cut down to that area (never below the dialog's minimum size) when
// the dialog is shown, and the stored size is the one the user last saw.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace ql {
class TrsPropSaver;
class TrsRegData;
class TrsStorage;
}  // namespace ql

namespace ql::ui {

class TSizedDialog : public QDialog {
  Q_OBJECT
  Q_PROPERTY(int Height READ OuterHeight WRITE SetOuterHeight)
  Q_PROPERTY(int Width READ OuterWidth WRITE SetOuterWidth)

 public:
  ~TSizedDialog() override;

  TrsStorage* Storage() const { return storage_.get(); }
  TrsRegData* RegData() const { return regData_.get(); }
  TrsPropSaver* PropSaver() const { return propSaver_; }

  int OuterHeight() const;
  void SetOuterHeight(int height);
  int OuterWidth() const;
  void SetOuterWidth(int width);

  // The largest size within available (a screen's free area, in the
  // dialog's coordinates) that does not exceed size nor fall below minimum;
  // frame is the allowance of the window manager's frame.
  static QSize FitSize(const QSize& size, const QSize& minimum, const QSize& available,
                       const QSize& frame);

  void setVisible(bool visible) override;

 protected:
  explicit TSizedDialog(QWidget* owner);
  void RememberSize(const std::string& rootSection, std::function<void()> createHandler = {});

 private:
  void FitToScreen();

  // Declared in this order so Storage (which saves through RegData when it is
  // released) goes first.
  std::unique_ptr<TrsRegData> regData_;
  std::unique_ptr<TrsStorage> storage_;
  TrsPropSaver* propSaver_ = nullptr;  // a child of the dialog
};

}  // namespace ql::ui
