// The edit-list box's in-place editing, the spin edit's text rules and the
// flat frame.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QtTest>

#include "qlEditListBox.h"
#include "qlFrameController.h"
#include "qlSpinEdit.h"

using namespace ql::ui;

namespace {

// A window holding the list box and one more control to take the focus.
struct TFixture {
  QWidget window;
  TEditListBox* list = nullptr;
  QLineEdit* other = nullptr;

  TFixture() {
    auto* layout = new QVBoxLayout(&window);
    list = new TEditListBox(&window);
    other = new QLineEdit(&window);
    layout->addWidget(list);
    layout->addWidget(other);
    // Three items, so row 1 ("beta") is the middle one used by most tests.
    list->SetItems({"alpha", "beta", "gamma"});
    window.resize(240, 200);
    window.show();
  }
  QPoint Centre(int row) const { return list->visualItemRect(list->item(row)).center(); }
};

}  // namespace

class TstEditListBox final : public QObject {
  Q_OBJECT

 private slots:
  void design();
  void f2StartsEditingOverFocusedItem();
  void endings_data();
  void endings();
  void tabStaysInEditor();
  void slowSecondClickStartsEditing();
  void firstClickAndDoubleClickDoNot();
  void spinEditText_data();
  void spinEditText();
  void flatFrame();
};

void TstEditListBox::design() {
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QCOMPARE(f.list->selectionMode(), QAbstractItemView::ExtendedSelection);
  // Rows must be 14 pixels high, and the editing delay must be 400 ms.
  QCOMPARE(f.list->visualItemRect(f.list->item(1)).height(), 14);
  QCOMPARE(f.list->Items(), QStringList({"alpha", "beta", "gamma"}));
  QCOMPARE(TEditListBox::EditDelayMs, 400);
}

void TstEditListBox::f2StartsEditingOverFocusedItem() {
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  // Focus checks only pass in the active window, so each test activates the fixture's window
  // first.
  QApplication::setActiveWindow(&f.window);
  f.list->setFocus();
  f.list->setCurrentRow(1);
  QTest::keyClick(f.list, Qt::Key_F2);
  QVERIFY(f.list->IsEditing());
  QLineEdit* editor = f.list->Editor();
  QCOMPARE(editor->text(), QStringLiteral("beta"));
  // The editor covers the item's rectangle, inset by 2 pixels on the left and on the right.
  QCOMPARE(editor->geometry(), f.list->visualItemRect(f.list->item(1)).adjusted(2, 0, -2, 0));
  QTRY_VERIFY(editor->hasFocus());
}

void TstEditListBox::endings_data() {
  QTest::addColumn<QString>("ending");
  QTest::addColumn<QString>("expected");
  // Enter, keypad Enter and focus loss all commit "beta2", while Escape keeps "beta". No ending
  // adds or removes items, so the count stays 3.
  QTest::newRow("Enter stores") << "enter"
                                << "beta2";
  QTest::newRow("keypad Enter stores") << "keypad"
                                       << "beta2";
  QTest::newRow("focus loss stores") << "focus"
                                     << "beta2";
  QTest::newRow("Escape drops") << "escape"
                                << "beta";
}

void TstEditListBox::endings() {
  QFETCH(QString, ending);
  QFETCH(QString, expected);
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  f.list->setCurrentRow(1);
  QVERIFY(f.list->StartEditing());
  QLineEdit* editor = f.list->Editor();
  QTRY_VERIFY(editor->hasFocus());
  // End and then "2" append to the existing text, giving "beta2".
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClicks(editor, "2");
  if (ending == "enter")
    QTest::keyClick(editor, Qt::Key_Return);
  else if (ending == "keypad")
    QTest::keyClick(editor, Qt::Key_Enter, Qt::KeypadModifier);
  else if (ending == "escape")
    QTest::keyClick(editor, Qt::Key_Escape);
  else
    f.other->setFocus();
  QTRY_VERIFY(!f.list->IsEditing());
  QCOMPARE(f.list->item(1)->text(), expected);
  QCOMPARE(f.list->count(), 3);
}

void TstEditListBox::tabStaysInEditor() {
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  f.list->setCurrentRow(0);
  QVERIFY(f.list->StartEditing());
  QLineEdit* editor = f.list->Editor();
  QTRY_VERIFY(editor->hasFocus());
  // Tab and Shift+Tab must neither move the focus out of the editor, end editing nor change the
  // text.
  QTest::keyClick(editor, Qt::Key_Tab);
  QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
  QVERIFY(f.list->IsEditing());
  QVERIFY(editor->hasFocus());
  QCOMPARE(editor->text(), QStringLiteral("alpha"));
  QCOMPARE(f.list->item(0)->text(), QStringLiteral("alpha"));
}

void TstEditListBox::slowSecondClickStartsEditing() {
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  f.list->setFocus();
  QTRY_VERIFY(f.list->hasFocus());
  QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Centre(2));
  QCOMPARE(f.list->currentRow(), 2);
  // Waiting past the double-click interval by 50 ms keeps the second click from being taken as a
  // double click.
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  QVERIFY(!f.list->IsEditing());
  // The second click on the focused item starts editing 400 ms later.
  QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Centre(2));
  QVERIFY(!f.list->IsEditing());
  QVERIFY(f.list->IsEditPending());
  // Editing starts after a delay, not at once. The 2000 ms timeout leaves room above the 400 ms
  // delay.
  QTRY_VERIFY_WITH_TIMEOUT(f.list->IsEditing(), 2000);
  QCOMPARE(f.list->Editor()->text(), QStringLiteral("gamma"));
}

void TstEditListBox::firstClickAndDoubleClickDoNot() {
  TFixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QApplication::setActiveWindow(&f.window);
  f.list->setFocus();
  QTRY_VERIFY(f.list->hasFocus());
  f.list->setCurrentRow(0);
  // A click on another item only moves the focus there.
  QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Centre(1));
  QVERIFY(!f.list->IsEditPending());
  // A double click on the focused item does not start editing.
  QTest::mouseDClick(f.list->viewport(), Qt::LeftButton, {}, f.Centre(1));
  // The wait is longer than the edit delay, so an edit armed by the double click would have
  // started by now.
  QTest::qWait(TEditListBox::EditDelayMs + 200);
  QVERIFY(!f.list->IsEditing());
  // Nor does a click with Ctrl (a selection gesture).
  QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::ControlModifier, f.Centre(1));
  QVERIFY(!f.list->IsEditPending());
}

void TstEditListBox::spinEditText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("value");
  QTest::newRow("number") << "42" << 42;
  // With range 1 to 250, text that is not a number or is empty gives the minimum, 1. Fractions
  // round ("2.6" gives 3), values outside the range are clamped to 1 or 250, and surrounding
  // blanks are ignored.
  QTest::newRow("not a number") << "abc" << 1;
  QTest::newRow("empty") << "" << 1;
  QTest::newRow("rounded up") << "2.6" << 3;
  QTest::newRow("below") << "-5" << 1;
  QTest::newRow("zero") << "0" << 1;
  QTest::newRow("above") << "5000" << 250;
  QTest::newRow("blanks") << " 7 " << 7;
}

void TstEditListBox::spinEditText() {
  QFETCH(QString, text);
  QFETCH(int, value);
  TSpinEdit spin;
  spin.setRange(1, 250);
  QCOMPARE(spin.ValueOfText(text), value);
}

void TstEditListBox::flatFrame() {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* spin = new TSpinEdit(&window);
  auto* list = new TEditListBox(&window);
  auto* button = new QPushButton(&window);
  TFrameController controller(&window);
  QVERIFY(controller.Attach(edit));
  QVERIFY(controller.Attach(spin));
  QVERIFY(controller.Attach(list));
  // Attach accepts line edits, spin edits and edit-list boxes, but refuses a push button, which
  // then has no flat frame.
  QVERIFY(!controller.Attach(button));
  QVERIFY(TFrameController::HasFlatFrame(edit));
  QVERIFY(TFrameController::HasFlatFrame(list));
  QVERIFY(!TFrameController::HasFlatFrame(button));
  // With the flat frame, the list's frame is one pixel wide.
  QCOMPARE(list->frameWidth(), 1);
  // Painting works with the flat frame.
  window.resize(200, 200);
  // Grabbing the window paints it with the flat frames attached.
  QVERIFY(!window.grab().isNull());
}

QTEST_MAIN(TstEditListBox)
#include "tst_editlistbox.moc"
