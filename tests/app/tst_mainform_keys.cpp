// The main window's keyboard and mouse: the menu bar's mnemonics win over the
// pages' (Alt+E always opens the Edit menu), the pages stay reachable by
// Ctrl+Tab, and the list boxes answer Delete, Enter and a double click.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <memory>

#include "qlAddEditDlg.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"

using namespace ql::ui;

class TestMainFormKeys final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  TformMain* form_ = nullptr;
  ql::test::TTempConfig* config_ = nullptr;

  // Returns a top-level menu by its index in the menu bar; index 1 is the Edit menu these tests
  // open with Alt+E.
  QMenu* Menu(int index) const {
    return form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(index)->menu();
  }
  // Activation can arrive late, so this waits up to 2000 ms. Keyboard tests need the active
  // window, so the test skips if it never comes.
  void Activate() {
    QApplication::setActiveWindow(form_);
    form_->activateWindow();
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == form_; }, 2000))
      QSKIP("the window cannot be activated here");
  }
  // Makes the row current and the only selection, as a click would, without needing the window to
  // be active.
  void SelectRow(TVirtualListBox* box, int row) {
    box->selectionModel()->setCurrentIndex(box->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // The fixture owns the form and the config. The raw pointers only borrow them and are valid
  // until cleanup resets the fixture.
  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    config_ = &fixture_->Config();
    QVERIFY(fixture_->Shown());
  }

  void cleanup() {
    // Every queued modal answer must have been used; a leftover one means an expected dialog never
    // opened.
    QCOMPARE(ql::test::PendingAnswers(), 0);
    fixture_.reset();
  }

  void altEAlwaysOpensTheEditMenu() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y"});
    Activate();
    form_->EmailListBox()->setFocus();
    // Four presses in a row: the Edit menu must open every time, not only the first, and the page
    // must stay at 0.
    for (int press = 0; press < 4; ++press) {
      QTest::keyClick(form_->EmailListBox(), Qt::Key_E, Qt::AltModifier);
      QTRY_VERIFY2(Menu(1)->isVisible(), qPrintable(QStringLiteral("press %1").arg(press + 1)));
      QCOMPARE(form_->PagesWidget()->currentIndex(), 0);
      // Closed as a user does: Escape closes the menu, a second one leaves
      // the menu bar.
      QTest::keyClick(Menu(1), Qt::Key_Escape);
      QTRY_VERIFY(!Menu(1)->isVisible());
      // The second Escape goes to whatever holds focus once the menu has closed, leaving the menu
      // bar before the next press.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
  }

  void altEThenMMovesTheSelection() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y"});
    SelectRow(form_->EmailListBox(), 1);
    Activate();
    form_->EmailListBox()->setFocus();
    QTest::keyClick(form_->EmailListBox(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(Menu(1)->isVisible());
    QTest::keyClick(Menu(1), Qt::Key_M);
    QTRY_COMPARE(form_->RemoveList()->Count(), 1);
    QCOMPARE(form_->EmailList()->Count(), 1);
    QCOMPARE(form_->EmailList()->GetString(0), std::string("a@x.y"));
  }

  void pagesByCtrlTabAndTheirOwnMnemonic() {
    Activate();
    form_->EmailListBox()->setFocus();
    // Ctrl+Tab goes from page 0 to page 1, and from the Remove list box it wraps back to page 0.
    QTest::keyClick(form_->EmailListBox(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(form_->PagesWidget()->currentIndex(), 1);
    QTest::keyClick(form_->RemoveListBox(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(form_->PagesWidget()->currentIndex(), 0);
    // "&Remove List" clashes with no menu and keeps its mnemonic.
    QTest::keyClick(form_->EmailListBox(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(form_->PagesWidget()->currentIndex(), 1);
  }

  void deleteKeyDeletesTheSelection() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y", "c@x.y"});
    SelectRow(form_->EmailListBox(), 1);
    Activate();
    form_->EmailListBox()->setFocus();
    QTest::keyClick(form_->EmailListBox(), Qt::Key_Delete);
    QTRY_COMPARE(form_->EmailList()->Count(), 2);
    QCOMPARE(form_->EmailList()->GetString(1), std::string("c@x.y"));
  }

  void enterAndDoubleClickEditTheLine() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y"});
    SelectRow(form_->EmailListBox(), 1);
    Activate();
    form_->EmailListBox()->setFocus();
    // Return on the selected row opens the edit dialog holding that row's text. OK with new text
    // replaces the line in place.
    ql::test::AnswerNextModal([](QDialog* dialog) {
      auto* edit = qobject_cast<TformAddEditDlg*>(dialog);
      QVERIFY(edit != nullptr);
      QCOMPARE(edit->Email(), QStringLiteral("b@x.y"));
      edit->SetEmail(QStringLiteral("bee@x.y"));
      dialog->done(ql::ui::mrOk);
    });
    QTest::keyClick(form_->EmailListBox(), Qt::Key_Return);
    QTRY_COMPARE(form_->EmailList()->GetString(1), std::string("bee@x.y"));

    TVirtualListBox* box = form_->EmailListBox();
    // Centre of row 0 in viewport coordinates. The single click selects it, and the double click
    // must then edit row 0, not the row 1 selected earlier.
    const QPoint first = box->visualRect(box->model()->index(0, 0)).center();
    ql::test::AnswerNextModal([](QDialog* dialog) {
      auto* edit = qobject_cast<TformAddEditDlg*>(dialog);
      QVERIFY(edit != nullptr);
      QCOMPARE(edit->Email(), QStringLiteral("a@x.y"));
      edit->SetEmail(QStringLiteral("ay@x.y"));
      dialog->done(ql::ui::mrOk);
    });
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, first);
    QTRY_COMPARE(form_->EmailList()->GetString(0), std::string("ay@x.y"));
  }

  void latin1LinesShownReadableAndKept() {
    const QString file = config_->File("latin1.adr");
    // Two CRLF lines. In the first, é is a single byte, which is not valid UTF-8; in the second, ï
    // is two bytes. Both must show as readable text.
    ql::test::WriteFile(file, "caf\xe9@x.y\r\nna\xc3\xafve@x.y\r\n");
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 2);
    QAbstractItemModel* model = form_->EmailListBox()->model();
    QCOMPARE(model->data(model->index(0, 0)).toString(), QString::fromUtf8("caf\u00e9@x.y"));
    QCOMPARE(model->data(model->index(1, 0)).toString(), QString::fromUtf8("na\u00efve@x.y"));
    const QString out = config_->File("out.adr");
    ql::ui::QueueFileDialogAnswer({true, {out}, 1});
    ql::test::Action(*form_, "actSaveFile")->trigger();
    // Saving writes the original bytes back, so the single-byte line is not re-encoded and the
    // CRLF endings stay.
    QCOMPARE(ql::test::ReadFile(out), ql::test::ReadFile(file));
  }
};

QTEST_MAIN(TestMainFormKeys)
#include "tst_mainform_keys.moc"
