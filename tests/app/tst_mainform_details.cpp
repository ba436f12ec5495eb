// Small things a user sees: the About box's notice clear of "zemra", the focus
// mark of an empty list box, the file dialog's completion list closed after
// Enter, F1 without a program to open the help, the Save dialog's title.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <memory>

#include "qlAboutDlg.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlShell.h"
#include "qlTextConv.h"

using namespace ql::ui;

// Checks small visible details of the main form and its dialogs, each test in a fresh
// TMainFormFixture. The tests find widgets by object name and compare their geometry, grabbed
// images, recorded message box calls, file dialog results and window titles. The line-conversion
// test calls the text functions directly. cleanup clears the shell open failure set by the help
// test before dropping the fixture, so it cannot carry over to the next test.
class TestMainFormDetails final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  TformMain* form_ = nullptr;
  ql::test::TTempConfig* config_ = nullptr;

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    config_ = &fixture_->Config();
    QVERIFY(fixture_->Shown());
  }

  void cleanup() {
    ql::shell::SetOpenFailureForTesting(QString());
    fixture_.reset();
  }

  void aboutNoticeKeepsClearOfZemra() {
    TformAbout about(form_);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* notice = about.findChild<QLabel*>(QStringLiteral("lblNotice"));
    auto* zemra = about.findChild<QLabel*>(QStringLiteral("lblZemra"));
    QVERIFY(notice != nullptr && zemra != nullptr);
    // The notice must not overlap the other label, must be tall enough for its wrapped text at its
    // current width, and must end inside its parent.
    QVERIFY(!notice->geometry().intersects(zemra->geometry()));
    QVERIFY(notice->heightForWidth(notice->width()) <= notice->height());
    QVERIFY(notice->geometry().bottom() < notice->parentWidget()->height());
  }

  void focusMarkOnlyWhereThereAreRows() {
    // An empty list shows no focus box; a list with rows but no current row
    // marks its first row shown, so the focus is never lost from sight.
    TVirtualListBox* box = form_->EmailListBox();
    QApplication::setActiveWindow(form_);
    for (const bool rows : {false, true}) {
      if (rows) form_->EmailList()->AddLines({"a@x.y", "b@x.y"});
      // Clearing the current index, selection and focus leaves focus as the only difference
      // between the two grabs.
      box->setCurrentIndex(QModelIndex());
      box->clearSelection();
      box->clearFocus();
      QApplication::processEvents();
      const QImage without = box->viewport()->grab().toImage();
      box->setFocus();
      QTRY_VERIFY(box->hasFocus());
      const QImage with = box->viewport()->grab().toImage();
      // The grabs must differ only in the pass with rows: false for the empty list, true with two
      // rows.
      QCOMPARE(with != without, rows);
    }
  }

  void completionListClosesWithTheDialog() {
    ql::ui::SetNonInteractive(false);
    ql::test::WriteFile(config_->File("list1.adr"), "a@x.y\r\n");
    ql::test::WriteFile(config_->File("list2.adr"), "b@x.y\r\n");
    QFileDialog& dialog = form_->OpenDialog();
    dialog.setDirectory(config_->Path());
    QAbstractItemView* popup = nullptr;
    // The timer fires after ExecFileDialog has started the dialog. The test types "list" and waits
    // so a completion popup can open while both files match, then finishes the name and presses
    // Enter.
    QTimer::singleShot(200, &dialog, [&] {
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QVERIFY(name != nullptr);
      QTest::keyClicks(name, QStringLiteral("list"));
      QTest::qWait(300);
      if (name->completer() != nullptr) popup = name->completer()->popup();
      QTest::keyClicks(name, QStringLiteral("1.adr"));
      QTest::keyClick(name, Qt::Key_Return);
      // A second Return is sent only if the first one left the dialog open.
      if (dialog.isVisible()) QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QStringList files;
    int filterIndex = 0;
    QVERIFY(ql::ui::ExecFileDialog(dialog, files, filterIndex));
    QCOMPARE(files, QStringList({config_->File("list1.adr")}));
    if (popup != nullptr) QVERIFY(!popup->isVisible());
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
      QVERIFY(!completer->popup()->isVisible());
  }

  void helpWithoutAProgramSaysSo() {
    // The failure text contains both the file name and the launcher's words, so the message can be
    // checked for one without the other.
    ql::shell::SetOpenFailureForTesting(QStringLiteral("Cannot open /x/Quillon.html: no launcher"));
    ql::test::Action(*form_, "actHelpContents")->trigger();
    // The failed open gives exactly one message box.
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
    // A plain message that names the help file, not the launcher's output.
    const QString text = ql::ui::MessageBoxCalls().back().text;
    QVERIFY2(text.startsWith(QStringLiteral("The help cannot be shown")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Quillon.html")));
    QVERIFY(!text.contains(QStringLiteral("no launcher")));
  }

  void lineConversions_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("ascii") << QByteArray("a@x.y") << true;
    QTest::newRow("utf-8") << QByteArray("na\xc3\xafve@x.y") << true;
    QTest::newRow("latin-1") << QByteArray("caf\xe9@x.y") << false;
    QTest::newRow("cut sequence") << QByteArray("a\xc3") << false;
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
  }
  void lineConversions() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    // The view spans the raw bytes, including sequences that are not valid UTF-8.
    const std::string_view line(bytes.constData(), static_cast<size_t>(bytes.size()));
    QCOMPARE(ql::ui::IsUtf8(line), utf8);
    // Shown and edited back unchanged, a line keeps its bytes.
    QCOMPARE(ql::ui::LineBytes(ql::ui::LineText(line), line), bytes.toStdString());
  }

  void saveDialogTitle() {
    // Each dialog's title is checked as its own window title.
    QCOMPARE(form_->SaveDialog().windowTitle(), QStringLiteral("Save File"));
    QCOMPARE(form_->OpenDialog().windowTitle(), QStringLiteral("Open File"));
  }
};

QTEST_MAIN(TestMainFormDetails)
#include "tst_mainform_details.moc"
