// qlDialogCommon: pieces shared by the program's own modal dialogs.
//
// Contract: the dialog font ("Arial", 8 point), buttons with the standard
// size (75 x 25 unless a width is given) and an optional glyph, the window
// flags of the two border kinds, the design frame allowance that turns a
// client size into an outer size (X11 frames differ between window managers,
// so sizes stored or computed as "outer" use the design allowance), and the
// Enter rule: Enter on a focused enabled button presses it, otherwise the
// default button (if any) is pressed by QDialog itself. Buttons never become
// default just by taking the focus, so a dialog without a default button
// stays without one.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QDialog;
class QKeyEvent;
class QPushButton;
class QWidget;

class QFileDialog;

namespace ql::ui {

// Outer size minus client size of a sizeable dialog at design time.
inline constexpr int kSizeableFrameWidth = 8;
inline constexpr int kSizeableFrameHeight = 27;

enum class TGlyph { None, Ok, Cancel, Close };

void UseDialogFont(QWidget* dialog);
// Fixed dialog border (not resizable) with the given client size.
void UseFixedBorder(QDialog* dialog, const QSize& client);
// Sizeable border with only the system menu (no minimise or maximise button).
void UseSizeableBorder(QDialog* dialog, const QSize& client, bool minMaxButtons = false);

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, int left,
                        int top, int width = 75, TGlyph glyph = TGlyph::None);

// Enter pressed while a button holds the focus presses that button. Returns
// true when the event was taken.
bool PressFocusedButton(QDialog* dialog, QKeyEvent* event);

QSize OuterSizeOf(const QWidget* sizeableDialog);
QSize ClientSizeFor(const QSize& outer);

// The "Save as CSV" file dialog of a results dialog (object name
// "SaveCsvDialog"), owned by parent, proposing fileName.
QFileDialog* MakeSaveCsvDialog(QWidget* parent, const QString& fileName);

}  // namespace ql::ui
