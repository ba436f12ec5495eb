// The Split List dialog: layout, steps, the coupling of the two spin edits,
// out-of-range typing, OK enabling and the folder selection.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlFolderEdit.h"
#include "qlFrameController.h"
#include "qlGuiTestSupport.h"
#include "qlModalResult.h"
#include "qlShell.h"
#include "qlSplitListDlg.h"

using namespace ql::ui;

namespace {

// Unlike Child, this returns null without any warning when the name is missing.
QSpinBox* Spin(QWidget* dialog, const char* name) {
  return dialog->findChild<QSpinBox*>(QString::fromLatin1(name));
}

// Replaces the spin edit's text by typing, as a user does.
void TypeInto(QSpinBox* spin, const QString& text) {
  // Focus, then select all and delete, so the typed text replaces the old value instead of adding
  // to it.
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(spin, Qt::Key_Delete);
  QTest::keyClicks(spin, text);
}

// Checks with t emails, f files and p per file. With a remainder the last file is partial: for
// T=10, F=4, P=3, 3*3=9 < 10. Without one, f*p must equal t exactly. The products use long long so
// large counts cannot overflow.
void CheckInvariant(const TformSplitList& dialog) {
  const int t = dialog.EmailCount();
  const int f = dialog.NumberOfFiles();
  const int p = dialog.EmailsPerFile();
  QVERIFY(f >= 1 && f <= t);
  QVERIFY(p >= 1 && p <= t);
  if (dialog.HasRemainder())
    QVERIFY2(static_cast<long long>(f - 1) * p < t, qPrintable(QString("F=%1 P=%2").arg(f).arg(p)));
  else
    QCOMPARE(static_cast<long long>(f) * p, static_cast<long long>(t));
}

}  // namespace

class TstSplitList final : public QObject {
  Q_OBJECT

 private slots:
  // Set up once before any test function runs.
  void initTestCase() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::SetNonInteractive(true);
  }
  // Runs before each test function, so folder answers queued by one test cannot reach another.
  void init() { ql::ui::ResetSeams(); }
  void cleanupTestCase() { config_.reset(); }

  void design();
  void labelsWhole();
  void steps_data();
  void steps();
  void coupling_data();
  void coupling();
  void outOfRangeTyping();
  void okSettlesTypedText();
  void okNeedsPrefixAndFolder();
  void folderButton();
  void enterAccepts();
  void startFolderNeedsToBeWritable();

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
};

void TstSplitList::labelsWhole() {
  TformSplitList dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // CutLabels lists every label smaller than its size hint; the list is joined into the failure
  // message.
  const QStringList cut = ql::test::CutLabels(dialog);
  QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

void TstSplitList::design() {
  TformSplitList dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Split List"));
  // The label column is 85 wide as designed, or as wide as the font needs
  // for the longest label; the fields and the dialog move out with it.
  auto* longest = dialog.findChild<QLabel*>("lblNumberOfFiles");
  // How much wider than the designed 85 the longest label grew. Every x position and the dialog
  // width below are shifted by this same amount.
  const int extra = longest->width() - 85;
  QVERIFY(extra >= 0);
  for (QLabel* label : dialog.findChildren<QLabel*>())
    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(label->text() + " is cut"));
  QCOMPARE(ql::ui::OuterSizeOf(&dialog), QSize(287 + extra, 176));
  QCOMPARE(dialog.focusWidget(), Spin(&dialog, "spnEmailsPerFile"));
  QCOMPARE(dialog.Folder(), ql::shell::ExecutableFolder());
  QVERIFY(dialog.Folder().endsWith('/'));
  QCOMPARE(dialog.SelDirFolder(), ql::shell::ExecutableFolder());
  QVERIFY(dialog.FilePrefix().isEmpty());
  // A fresh dialog has no prefix, so OK is disabled and no button is default.
  QVERIFY(!dialog.findChild<QPushButton*>("btnOK")->isEnabled());
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) QVERIFY(!button->isDefault());

  auto* spin = Spin(&dialog, "spnNumberOfFiles");
  QCOMPARE(spin->geometry(), QRect(96 + extra, 32, 177, 22));
  QCOMPARE(spin->toolTip(), QStringLiteral("The number of files to be created."));
  QCOMPARE(dialog.findChild<QWidget*>("editFolder")->toolTip(),
           QStringLiteral("The folder the files will be created in."));
  QCOMPARE(dialog.findChild<QLabel*>("lblFilePrefix")->text(), QStringLiteral("File prefix:"));
  QVERIFY(TFrameController::HasFlatFrame(spin));
  QVERIFY(TFrameController::HasFlatFrame(dialog.findChild<QWidget*>("editFolder")));

  // Tab order: the two spin edits, the prefix, OK, Cancel, the folder.
  QStringList chain;
  // Walks the focus chain for six stops from the first spin edit, skipping unnamed widgets,
  // qt_-prefixed internal widgets such as a spin box's line edit, and widgets that take no focus.
  QWidget* w = Spin(&dialog, "spnEmailsPerFile");
  for (int i = 0; i < 6; ++i) {
    chain << w->objectName();
    // do-while always moves at least one step, so the current widget is never recorded twice.
    do w = w->nextInFocusChain();
    while (w->objectName().isEmpty() || w->objectName().startsWith("qt_") ||
           w->focusPolicy() == Qt::NoFocus);
  }
  QCOMPARE(chain, QStringList({"spnEmailsPerFile", "spnNumberOfFiles", "editFilePrefix", "btnOK",
                               "btnCancel", "editFolder"}));

  // The edits stretch with the width; the buttons keep to the corner.
  dialog.resize(ql::ui::ClientSizeFor(QSize(387 + extra, 196)));
  // Asking for 100 more width widens the spin edit from 177 to 277 while its x stays put; Cancel
  // keeps to the corner.
  QTRY_COMPARE(spin->geometry(), QRect(96 + extra, 32, 277, 22));
  QCOMPARE(dialog.findChild<QWidget*>("btnCancel")->geometry(), QRect(300 + extra, 140, 75, 25));
}

// In these rows, the per-file step is 1 below 100 emails and 10 from 100 up, while the files step
// is 10 throughout.
void TstSplitList::steps_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<int>("perFileStep");
  QTest::addColumn<int>("filesStep");
  QTest::newRow("1") << 1 << 1 << 10;
  QTest::newRow("99") << 99 << 1 << 10;
  QTest::newRow("100") << 100 << 10 << 10;
  QTest::newRow("150") << 150 << 10 << 10;
}

void TstSplitList::steps() {
  QFETCH(int, count);
  QFETCH(int, perFileStep);
  QFETCH(int, filesStep);
  TformSplitList dialog(nullptr);
  // Setting the count caps both spin edits at that count.
  dialog.SetEmailCount(count);
  auto* perFile = Spin(&dialog, "spnEmailsPerFile");
  auto* files = Spin(&dialog, "spnNumberOfFiles");
  QCOMPARE(perFile->singleStep(), perFileStep);
  QCOMPARE(files->singleStep(), filesStep);
  QCOMPARE(perFile->maximum(), count);
  QCOMPARE(files->maximum(), count);
  QCOMPARE(perFile->minimum(), 1);
  // Opens proposing one file that holds the whole list.
  QCOMPARE(dialog.EmailsPerFile(), count);
  QCOMPARE(dialog.NumberOfFiles(), 1);
  QCOMPARE(dialog.HasRemainder(), false);
}

// The rows follow F = T/P rounded up when per-file is typed (10/3 gives 4 files) and P = T/F
// rounded down when files is typed (10/4 gives 2 per file). remainder is true whenever the
// division is not exact.
void TstSplitList::coupling_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("spin");  // the spin edit typed into, or empty
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("files");
  QTest::addColumn<int>("perFile");
  QTest::addColumn<bool>("remainder");
  QTest::newRow("T=1 nothing") << 1 << ""
                               << "" << 1 << 1 << false;
  QTest::newRow("T=7 nothing") << 7 << ""
                               << "" << 1 << 7 << false;
  QTest::newRow("T=10 P=3") << 10 << "spnEmailsPerFile"
                            << "3" << 4 << 3 << true;
  QTest::newRow("T=10 P=5") << 10 << "spnEmailsPerFile"
                            << "5" << 2 << 5 << false;
  QTest::newRow("T=10 F=3") << 10 << "spnNumberOfFiles"
                            << "3" << 3 << 3 << true;
  QTest::newRow("T=10 F=4") << 10 << "spnNumberOfFiles"
                            << "4" << 4 << 2 << true;
  QTest::newRow("T=10 F=10") << 10 << "spnNumberOfFiles"
                             << "10" << 10 << 1 << false;
  QTest::newRow("T=250 P=100") << 250 << "spnEmailsPerFile"
                               << "100" << 3 << 100 << true;
}

void TstSplitList::coupling() {
  QFETCH(int, count);
  QFETCH(QString, spin);
  QFETCH(QString, typed);
  QFETCH(int, files);
  QFETCH(int, perFile);
  QFETCH(bool, remainder);
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(count);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // An empty spin column checks only the state the dialog opens in.
  if (!spin.isEmpty()) TypeInto(Spin(&dialog, qPrintable(spin)), typed);
  QCOMPARE(dialog.NumberOfFiles(), files);
  QCOMPARE(dialog.EmailsPerFile(), perFile);
  QCOMPARE(dialog.HasRemainder(), remainder);
  CheckInvariant(dialog);
  // What is shown is what is handed over.
  QCOMPARE(Spin(&dialog, "spnNumberOfFiles")->text(), QString::number(files));
  QCOMPARE(Spin(&dialog, "spnEmailsPerFile")->text(), QString::number(perFile));
}

void TstSplitList::outOfRangeTyping() {
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(10);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The window is made active so that setFocus really moves focus and the spin edits receive the
  // focus loss that fixes their text.
  QApplication::setActiveWindow(&dialog);
  QTRY_VERIFY(dialog.isActiveWindow());
  auto* perFile = Spin(&dialog, "spnEmailsPerFile");
  auto* files = Spin(&dialog, "spnNumberOfFiles");
  // The spies record every value emitted, so the end of the test can check that none left the
  // range 1..10.
  QSignalSpy perFileValues(perFile, &QSpinBox::valueChanged);
  QSignalSpy filesValues(files, &QSpinBox::valueChanged);

  TypeInto(files, "4");
  // With 4 files out of 10, per-file becomes 10/4 rounded down, which is 2.
  QCOMPARE(dialog.EmailsPerFile(), 2);
  // "0" is below the limit: nothing couples while it is typed.
  TypeInto(perFile, "0");
  QCOMPARE(perFile->text(), QStringLiteral("0"));
  QCOMPARE(dialog.NumberOfFiles(), 4);
  QCOMPARE(dialog.EmailsPerFile(), 2);
  // On focus loss it is clamped to 1, which couples once.
  files->setFocus();
  QTRY_COMPARE(perFile->text(), QStringLiteral("1"));
  // Per-file clamped to 1 means 10 files, one email each.
  QCOMPARE(dialog.NumberOfFiles(), 10);
  CheckInvariant(dialog);

  // Beyond the count the text cannot even be typed.
  TypeInto(files, "99");
  // With a maximum of 10, the second 9 is rejected, leaving 9 files; 10/9 rounded down gives 1 per
  // file.
  QCOMPARE(files->text(), QStringLiteral("9"));
  QCOMPARE(dialog.EmailsPerFile(), 1);
  CheckInvariant(dialog);

  // An erased text counts as 1 when the focus moves on.
  TypeInto(files, "");
  perFile->setFocus();
  QTRY_COMPARE(files->text(), QStringLiteral("1"));
  // Files settled to 1, so per-file becomes the whole count of 10.
  QCOMPARE(dialog.EmailsPerFile(), 10);
  CheckInvariant(dialog);

  // Checks every emitted value, including the transient ones produced while text was being typed.
  for (const auto& args : perFileValues) QVERIFY(args[0].toInt() >= 1 && args[0].toInt() <= 10);
  for (const auto& args : filesValues) QVERIFY(args[0].toInt() >= 1 && args[0].toInt() <= 10);
}

// Pressing OK with an erased files field must still hand over a settled, consistent split rather
// than an empty value.
void TstSplitList::okSettlesTypedText() {
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(10);
  QTimer::singleShot(0, &dialog, [&] {
    // A prefix is set first, because OK stays disabled without one.
    dialog.findChild<QLineEdit*>("editFilePrefix")->setText("part");
    auto* files = Spin(&dialog, "spnNumberOfFiles");
    TypeInto(files, "3");
    TypeInto(files, "");  // left empty while OK is chosen without leaving the field
    dialog.findChild<QPushButton*>("btnOK")->click();
  });
  QCOMPARE(dialog.exec(), int(ql::ui::mrOk));
  // The empty field was settled as 1 file, so per-file reads 10.
  QCOMPARE(dialog.NumberOfFiles(), 1);
  QCOMPARE(dialog.EmailsPerFile(), 10);
  QCOMPARE(dialog.FilePrefix(), QStringLiteral("part"));
  CheckInvariant(dialog);
}

// OK needs both the prefix and the folder to be non-empty; the dialog does not have to be shown
// for this.
void TstSplitList::okNeedsPrefixAndFolder() {
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(5);
  auto* ok = dialog.findChild<QPushButton*>("btnOK");
  auto* prefix = dialog.findChild<QLineEdit*>("editFilePrefix");
  auto* folder = dialog.findChild<QLineEdit*>("editFolder");
  QVERIFY(!ok->isEnabled());
  prefix->setText("p");
  QVERIFY(ok->isEnabled());
  folder->clear();
  QVERIFY(!ok->isEnabled());
  folder->setText("/tmp/out");
  QVERIFY(ok->isEnabled());
  prefix->clear();
  QVERIFY(!ok->isEnabled());
}

void TstSplitList::folderButton() {
  TformSplitList dialog(nullptr);
  auto* folder = dialog.findChild<TFolderEdit*>("editFolder");
  const QString start = ql::shell::ExecutableFolder();

  // The queued answer is consumed by the next folder selection the button opens.
  ql::ui::QueueFolderAnswer("/srv/lists");
  folder->Button()->trigger();
  QCOMPARE(dialog.Folder(), QStringLiteral("/srv/lists"));
  QCOMPARE(dialog.SelDirFolder(), QStringLiteral("/srv/lists"));

  // A folder typed in does not move the folder selection's start.
  folder->setText("/typed/elsewhere");
  // An empty answer counts as cancelled, leaving the typed folder text untouched.
  ql::ui::QueueFolderAnswer(QString());  // cancelled
  folder->Button()->trigger();
  QCOMPARE(dialog.Folder(), QStringLiteral("/typed/elsewhere"));
  // Only a folder picked through the selection moves its start point; the typed folder did not.
  QCOMPARE(dialog.SelDirFolder(), QStringLiteral("/srv/lists"));
  // Both queued answers must have been consumed by the two button presses.
  QVERIFY(ql::ui::UnansweredCalls().isEmpty());
  QCOMPARE(TformSplitList::SelDirTitle(), QStringLiteral("Select a Folder"));
  QVERIFY(start.endsWith('/'));
}

void TstSplitList::enterAccepts() {
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(10);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* prefix = dialog.findChild<QLineEdit*>("editFilePrefix");
  // OK disabled (no prefix yet): Enter does nothing.
  QTest::keyClick(Spin(&dialog, "spnEmailsPerFile"), Qt::Key_Return);
  QVERIFY(dialog.isVisible());
  prefix->setFocus();
  QTest::keyClicks(prefix, "part");
  // The keypad Enter key accepts the dialog just as Return does.
  QTest::keyClick(prefix, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(dialog.result(), int(ql::ui::mrOk));
  QVERIFY(!dialog.isVisible());
  QCOMPARE(dialog.FilePrefix(), QStringLiteral("part"));
}

// An existing folder is passed back unchanged. A path that does not exist is replaced by the
// documents location with a trailing '/'.
void TstSplitList::startFolderNeedsToBeWritable() {
  QTemporaryDir writable;
  const QString folder = writable.path() + '/';
  QCOMPARE(TformSplitList::StartFolder(folder), folder);
  const QString elsewhere = TformSplitList::StartFolder(writable.path() + "/not-there/");
  QVERIFY(elsewhere.endsWith('/'));
  QVERIFY(!elsewhere.contains("not-there"));
  QCOMPARE(elsewhere, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + '/');
}

QTEST_MAIN(TstSplitList)
#include "tst_splitlist.moc"
