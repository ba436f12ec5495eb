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

class TestMainFormKeys final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<TformMain> form_;

  QMenu* Menu(int index) const {
    return form_->MenuBarToolBar()->findChild<QMenuBar*>()->actions().at(index)->menu();
  }
  void Activate() {
    QApplication::setActiveWindow(form_.get());
    form_->activateWindow();
    if (!QTest::qWaitFor([this] { return QApplication::activeWindow() == form_.get(); }, 2000))
      QSKIP("the window cannot be activated here");
  }
  void SelectRow(TVirtualListBox* box, int row) {
    box->selectionModel()->setCurrentIndex(box->model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::ui::SetNonInteractive(true);
    ql::test::ResetAnswers();
    form_ = std::make_unique<TformMain>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    form_.reset();
    QCOMPARE(ql::test::PendingAnswers(), 0);
    config_.reset();
  }

  void altEAlwaysOpensTheEditMenu() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y"});
    Activate();
    form_->EmailListBox()->setFocus();
    for (int press = 0; press < 4; ++press) {
      QTest::keyClick(form_->EmailListBox(), Qt::Key_E, Qt::AltModifier);
      QTRY_VERIFY2(Menu(1)->isVisible(), qPrintable(QStringLiteral("press %1").arg(press + 1)));
      QCOMPARE(form_->PagesWidget()->currentIndex(), 0);
      // Closed as a user does: Escape closes the menu, a second one leaves
      // the menu bar.
      QTest::keyClick(Menu(1), Qt::Key_Escape);
      QTRY_VERIFY(!Menu(1)->isVisible());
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
    QTest::keyClick(form_->EmailListBox(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(form_->PagesWidget()->currentIndex(), 1);
    QTest::keyClick(form_->RemoveListBox(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE(form_->PagesWidget()->currentIndex(), 0);
    // "&Remove List" clashes with no menu and keeps its mnemonic.
    QTest::keyClick(form_->EmailListBox(), Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(form_->PagesWidget()->currentIndex(), 1);
  }
};

QTEST_MAIN(TestMainFormKeys)
#include "tst_mainform_keys.moc"
