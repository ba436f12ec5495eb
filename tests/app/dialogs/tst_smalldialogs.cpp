// The Add/Edit dialog, the Entry dialog and the About box.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <vector>

#include "qlAboutDlg.h"
#include "qlAddEditDlg.h"
#include "qlAdvCleaningEntry.h"
#include "qlGuiTestSupport.h"
#include "qlLinkLabel.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlVersion.h"

using namespace ql::ui;

namespace {

// Searches all descendants by object name. On a miss it only warns and returns null, so callers
// must check the result themselves, as CheckControls does with QVERIFY2.
template <typename T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  // The warning names the missing control, so a later null-pointer failure can be traced back to
  // the name that was not found.
  if (child == nullptr) qWarning("missing child %s", name);
  return child;
}

// One control of a dialog: its object name, its text (a null text is not
// compared) and its geometry (a null rectangle is not compared).
struct TControlDesign {
  const char* name;
  // An empty but non-null text, such as QString(""), is still compared; only a default-constructed
  // QString() skips the text check.
  QString text;
  QRect geometry;
};

// Tries label, then button, then line edit, in that order; any other widget type yields a null
// string.
QString TextOf(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  return QString();
}

// Produces text such as "btnOK at 161,36 75x25". It is returned as UTF-8 bytes because QVERIFY2
// takes a const char* message.
QByteArray Describe(const char* name, const QRect& r) {
  return QStringLiteral("%1 at %2,%3 %4x%5")
      .arg(QLatin1String(name))
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toUtf8();
}

// Compares the controls of dialog with the table (waiting for a pending resize).
void CheckControls(QDialog& dialog, const std::vector<TControlDesign>& table) {
  for (const TControlDesign& control : table) {
    auto* widget = Child<QWidget>(&dialog, control.name);
    // A failed QVERIFY2 returns from CheckControls only, so the remaining rows are skipped and the
    // caller must check currentTestFailed itself.
    QVERIFY2(widget != nullptr, control.name);
    // QTRY_VERIFY2 polls until the geometry matches or the wait times out, giving a pending layout
    // time to settle. On failure the message shows the geometry actually reached.
    if (!control.geometry.isNull())
      QTRY_VERIFY2(widget->geometry() == control.geometry,
                   Describe(control.name, widget->geometry()).constData());
    if (!control.text.isNull()) QCOMPARE(TextOf(widget), control.text);
  }
}

// Shows dialog and compares its title, size, focused control (unless null)
// and the table.
void CheckDesign(QDialog& dialog, const QString& title, const QSize& size, const char* focus,
                 const std::vector<TControlDesign>& table) {
  // The window is shown and exposed before size and focus are compared, because both only settle
  // once the window is on screen.
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.windowTitle(), title);
  QCOMPARE(dialog.size(), size);
  if (focus != nullptr) QCOMPARE(dialog.focusWidget(), Child<QWidget>(&dialog, focus));
  CheckControls(dialog, table);
}

// Asks the shown dialog for another size; compares the size it takes and the
// controls with the table.
void CheckResize(QDialog& dialog, const QSize& asked, const QSize& size,
                 const std::vector<TControlDesign>& table) {
  dialog.resize(asked);
  // Polled, because a resize request can be applied asynchronously. For a fixed-size dialog, the
  // expected size is the original one rather than the size asked for.
  QTRY_COMPARE(dialog.size(), size);
  CheckControls(dialog, table);
}

// Collects every push button marked default, so tests can require exactly one, or none at all.
QList<QPushButton*> DefaultButtons(QWidget* dialog) {
  QList<QPushButton*> result;
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->isDefault()) result << button;
  return result;
}

// Runs dialog modally; once it shows, types text into the named edit box and
// presses key there. Returns the dialog's result.
int ExecTypingThen(QDialog& dialog, const char* editName, const QString& text, Qt::Key key) {
  // A zero-delay timer fires only once exec() has started its event loop, so the dialog is already
  // shown when the keys arrive. The by-reference capture is valid because exec() blocks until the
  // dialog closes.
  QTimer::singleShot(0, &dialog, [&] {
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(editName));
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, key);
    // A dialog that ignored the key is closed here, so the test never hangs.
    QTimer::singleShot(200, &dialog, [&] {
      if (dialog.isVisible()) dialog.done(ql::ui::mrNone);
    });
  });
  // Returns whatever value was passed to done(), either by the dialog's own buttons or by the
  // guard timer above.
  return dialog.exec();
}

}  // namespace

class TstSmallDialogs final : public QObject {
  Q_OBJECT

 private slots:
  // Created once before any test function runs, so every dialog reads and writes its settings in a
  // throwaway folder.
  void initTestCase() { config_ = std::make_unique<ql::test::TTempConfig>(); }
  void cleanupTestCase() {
    // The open hook is cleared here too, because aboutLink leaves it set if a comparison fails
    // before its own reset.
    ql::shell::SetOpenHookForTesting({});
    config_.reset();
  }

  void addEditDesign();
  void addEditDefaultMoves_data();
  void addEditDefaultMoves();
  void addEditEnter_data();
  void addEditEnter();
  void addEditEscapeCancels();

  void entryDesign();
  void entryNoDefaultAfterErase();
  void entryEnterOnFocusedButton();

  void aboutBox();
  void aboutLink();
  void aboutNoticeOnOneLine();

 private:
  // Owned for the whole run and released after the hook is cleared in cleanupTestCase.
  std::unique_ptr<ql::test::TTempConfig> config_;
};

void TstSmallDialogs::addEditDesign() {
  // The edit box's empty "" text is checked as well, so a fresh dialog must start with no address.
  const std::vector<TControlDesign> design = {
      {"lblEmail", QStringLiteral("Email: "), QRect(8, 12, 46, 14)},
      {"edtEmail", QString(""), QRect(56, 8, 254, 22)},
      {"btnOK", QStringLiteral("&OK"), QRect(161, 36, 75, 25)},
      {"btnCancel", QStringLiteral("&Cancel"), QRect(237, 36, 75, 25)},
  };
  TformAddEditDlg dialog(nullptr);
  CheckDesign(dialog, QStringLiteral("Add/Edit Dialog"), QSize(317, 66), "edtEmail", design);
  // CheckDesign's failures only leave the helper, so the test stops here rather than running the
  // resize checks on a broken dialog.
  if (QTest::currentTestFailed()) return;
  // A fixed size: asked for another, it keeps its own and its controls.
  CheckResize(dialog, QSize(417, 96), QSize(317, 66), design);
}

// typed chooses keyboard entry in a shown dialog or SetEmail on a hidden one; valid is whether OK
// should end up enabled and default.
void TstSmallDialogs::addEditDefaultMoves_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("typed");
  QTest::addColumn<bool>("valid");
  QTest::newRow("set valid") << "jane.doe@example.com" << false << true;
  QTest::newRow("set invalid") << "jane.doe@@example" << false << false;
  QTest::newRow("set empty") << "" << false << false;
  QTest::newRow("typed valid") << "bob@example.org" << true << true;
  QTest::newRow("typed invalid") << "bob at example.org" << true << false;
}

void TstSmallDialogs::addEditDefaultMoves() {
  QFETCH(QString, text);
  QFETCH(bool, typed);
  QFETCH(bool, valid);
  TformAddEditDlg dialog(nullptr);
  auto* ok = Child<QPushButton>(&dialog, "btnOK");
  auto* cancel = Child<QPushButton>(&dialog, "btnCancel");
  // Fresh dialog: OK disabled, Cancel the default.
  QVERIFY(!ok->isEnabled());
  QVERIFY(cancel->isDefault());
  // Key clicks need a shown, exposed window; the SetEmail path works without showing the dialog.
  if (typed) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClicks(Child<QLineEdit>(&dialog, "edtEmail"), text);
  } else {
    dialog.SetEmail(text);
  }
  // The text is kept as given in every row, including invalid and empty ones.
  QCOMPARE(dialog.Email(), text);
  QCOMPARE(ok->isEnabled(), valid);
  // Validity moves the default between OK and Cancel, and the last check requires exactly one
  // default button in every row.
  QCOMPARE(ok->isDefault(), valid);
  QCOMPARE(cancel->isDefault(), !valid);
  QCOMPARE(DefaultButtons(&dialog).size(), 1);
}

void TstSmallDialogs::addEditEnter_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("result");
  QTest::newRow("valid: Enter is OK") << "carol@example.net" << int(ql::ui::mrOk);
  QTest::newRow("invalid: Enter is Cancel") << "carol@" << int(ql::ui::mrCancel);
}

void TstSmallDialogs::addEditEnter() {
  QFETCH(QString, text);
  QFETCH(int, result);
  TformAddEditDlg dialog(nullptr);
  dialog.setWindowTitle(QStringLiteral("Add Email"));
  // Return in the edit box presses whichever button is default: OK for a valid address, Cancel
  // otherwise.
  QCOMPARE(ExecTypingThen(dialog, "edtEmail", text, Qt::Key_Return), result);
  // The typed text stays in the dialog even when Enter cancelled it.
  QCOMPARE(dialog.Email(), text);
}

void TstSmallDialogs::addEditEscapeCancels() {
  TformAddEditDlg dialog(nullptr);
  dialog.SetEmail(QStringLiteral("dave@example.com"));
  // No text is typed, so the valid preset address stays in place and Escape still ends with
  // Cancel.
  QCOMPARE(ExecTypingThen(dialog, "edtEmail", QString(), Qt::Key_Escape), int(ql::ui::mrCancel));
}

void TstSmallDialogs::entryDesign() {
  TformEntry dialog(nullptr);
  CheckDesign(dialog, QStringLiteral("Entry Dialog"), QSize(242, 67), "editEntry",
              {
                  {"lblEntry", QStringLiteral("Entry:"), QRect(4, 12, 58, 14)},
                  {"editEntry", QString(""), QRect(64, 8, 173, 22)},
                  {"btnOK", QStringLiteral("&OK"), QRect(87, 38, 75, 25)},
                  {"btnCancel", QStringLiteral("&Cancel"), QRect(163, 38, 75, 25)},
              });
  if (QTest::currentTestFailed()) return;
  // The label caption is read back through the dialog's own accessor, not only from the widget.
  QCOMPARE(dialog.Label(), QStringLiteral("Entry:"));
  // It stretches: the edit box with the width, the buttons with the corner.
  CheckResize(dialog, QSize(342, 97), QSize(342, 97),
              {
                  {"lblEntry", QString(), QRect(4, 12, 58, 14)},
                  {"editEntry", QString(), QRect(64, 8, 273, 22)},
                  {"btnOK", QString(), QRect(187, 68, 75, 25)},
                  {"btnCancel", QString(), QRect(263, 68, 75, 25)},
              });
}

// Unlike a fresh dialog, where Cancel is default, erasing the text leaves no default button at
// all.
void TstSmallDialogs::entryNoDefaultAfterErase() {
  TformEntry dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* ok = Child<QPushButton>(&dialog, "btnOK");
  auto* cancel = Child<QPushButton>(&dialog, "btnCancel");
  auto* edit = Child<QLineEdit>(&dialog, "editEntry");
  QVERIFY(!ok->isEnabled());
  QVERIFY(cancel->isDefault());

  // One character is enough to enable OK and move the default from Cancel to OK.
  QTest::keyClick(edit, Qt::Key_X);
  QVERIFY(ok->isEnabled());
  QVERIFY(ok->isDefault());
  QVERIFY(!cancel->isDefault());

  QTest::keyClick(edit, Qt::Key_Backspace);
  QVERIFY(!ok->isEnabled());
  QVERIFY(DefaultButtons(&dialog).isEmpty());
  // Enter has nothing to press: the dialog stays open.
  QTest::keyClick(edit, Qt::Key_Return);
  QVERIFY(dialog.isVisible());
  // A result of 0 means done() was never called.
  QCOMPARE(dialog.result(), 0);
  // Any non-empty text is accepted, blanks included.
  QTest::keyClick(edit, Qt::Key_Space);
  QVERIFY(ok->isEnabled());
}

// With "spam" entered OK is enabled, yet Return on a focused Cancel must still give mrCancel.
void TstSmallDialogs::entryEnterOnFocusedButton() {
  TformEntry dialog(nullptr);
  dialog.SetEntry(QStringLiteral("spam"));
  QTimer::singleShot(0, &dialog, [&] {
    auto* cancel = Child<QPushButton>(&dialog, "btnCancel");
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
  });
  QCOMPARE(dialog.exec(), int(ql::ui::mrCancel));
}

void TstSmallDialogs::aboutBox() {
  TformAbout dialog(nullptr);
  // A null focus name skips the focus check; null rectangles skip the geometry checks for the
  // text-only rows.
  CheckDesign(dialog, QStringLiteral("About Quillon"), QSize(331, 233), nullptr,
              {
                  {"panelWhite", QString(), QRect(8, 8, 315, 191)},
                  {"lblTitle", QStringLiteral("Quillon"), QRect()},
                  {"lblVersion", QStringLiteral("Version: " QUILLON_FILE_VERSION), QRect()},
                  {"lblWebSite", QStringLiteral("Stop by our web site at"), QRect()},
                  {"lblWebSiteURL", QString(), QRect(4, 88, 305, 20)},
                  {"btnClose", QString(), QRect(131, 203, 75, 25)},
              });
  if (QTest::currentTestFailed()) return;
  // Close is the only button in the table and must be the one Enter presses.
  QVERIFY(Child<QPushButton>(&dialog, "btnClose")->isDefault());
  // Every label stays inside the white panel.
  auto* panel = Child<QWidget>(&dialog, "panelWhite");
  // A label's geometry is relative to its parent, so for the panel's direct children it shares
  // coordinates with panel->rect().
  for (QLabel* label : panel->findChildren<QLabel*>())
    QVERIFY2(panel->rect().contains(label->geometry()), qPrintable(label->objectName()));
  // Escape sent to the dialog itself rejects it, which must map to mrCancel.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  QCOMPARE(dialog.result(), int(ql::ui::mrCancel));
}

void TstSmallDialogs::aboutNoticeOnOneLine() {
  TformAbout dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* notice = Child<QLabel>(&dialog, "lblNotice");
  // One whole line, clear of the maker's name and of the version line.
  QVERIFY(!notice->wordWrap());
  // A height below two line spacings means the label can show at most one line.
  QVERIFY(notice->height() < 2 * notice->fontMetrics().lineSpacing());
  // A width at least the size hint means the one line is not cut off.
  QVERIFY(notice->width() >= notice->sizeHint().width());
  // Checked only against these two named labels; any overlap reports the other label's name.
  for (const char* other : {"lblZemra", "lblVersion"})
    QVERIFY2(!notice->geometry().intersects(Child<QLabel>(&dialog, other)->geometry()), other);
}

void TstSmallDialogs::aboutLink() {
  QList<QUrl> opened;
  // The hook records each URL instead of opening it, so a click can be counted without launching
  // anything.
  ql::shell::SetOpenHookForTesting([&](const QUrl& url) { opened << url; });
  TformAbout dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* link = Child<TLinkLabel>(&dialog, "lblWebSiteURL");
  // Colour of an unvisited link; hovering turns it red, and leaving restores it.
  QCOMPARE(link->CurrentColour(), QColor(49, 106, 197));
  QVERIFY(link->font().underline());

  // The enter and leave events are sent synchronously, so each colour change can be checked on the
  // very next line.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(link, &enter);
  QCOMPARE(link->CurrentColour(), QColor(Qt::red));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  QCOMPARE(link->CurrentColour(), QColor(49, 106, 197));

  // Clicks at (10,10), inside the 305x20 label the design test expects.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, 10));
  QCOMPARE(opened.size(), 1);
  QCOMPARE(opened.first(), QUrl(TformAbout::WebAddress()));
  QVERIFY(link->Visited());
  QCOMPARE(link->CurrentColour(), TLinkLabel::VisitedColour());
  // Cleared so later tests do not call into this function's captured list after it goes out of
  // scope.
  ql::shell::SetOpenHookForTesting({});
}

// Creates the application object and runs each private slot in turn, with initTestCase first and
// cleanupTestCase last.
QTEST_MAIN(TstSmallDialogs)
#include "tst_smalldialogs.moc"
