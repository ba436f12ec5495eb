// The Advanced Cleaning dialog: layout, group heights, button refreshes, Add,
// Edit, Delete, Clear, OK and Cancel, and the option "Keep international
// addresses".
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "qlAdvCleaningEntry.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlEditListBox.h"
#include "qlFrameController.h"
#include "qlGuiTestSupport.h"
#include "qlModalResult.h"
#include "rsRegData.h"
#include "rsStorage.h"

using namespace ql;
using namespace ql::ui;

namespace {

// Finds a descendant by object name, as a QWidget unless another type is given. It returns null
// when no child has that name.
template <typename T = QWidget>
T* Child(QWidget* parent, const QString& name) {
  return parent->findChild<T*>(name);
}

// Enabled states of a group's Add, Edit, Delete and Clear buttons, as read at one moment.
struct TButtons {
  bool add, edit, del, clear;
};

// Builds the button names from a singular and a plural word. "Domain" and "Domains" give
// btnAddDomain … btnClearDomains; the text group passes "Text" for both words, which gives
// btnClearText.
TButtons ButtonsOf(QWidget* dialog, const QString& single, const QString& plural) {
  return {Child(dialog, "btnAdd" + single)->isEnabled(),
          Child(dialog, "btnEdit" + single)->isEnabled(),
          Child(dialog, "btnDelete" + single)->isEnabled(),
          Child(dialog, "btnClear" + plural)->isEnabled()};
}

// Clears the selection, then Ctrl-clicks the centre of each row in turn, so several rows are
// selected the way a user would select them. An empty list leaves nothing selected.
void SelectRows(TEditListBox* list, const QList<int>& rows) {
  list->clearSelection();
  for (int row : rows) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(row)).center());
  }
}

}  // namespace

class TstAdvCleaning final : public QObject {
  Q_OBJECT

 private slots:
  // The temporary configuration lives for the whole run. Message boxes are non-interactive by
  // default; enterTwiceAfterDeleteKeepsTheList switches this off and back on at its end.
  void initTestCase() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::SetNonInteractive(true);
  }
  // Before each test, both the dialog seams and the queued modal answers are reset, so
  // AnsweredCount and MessageBoxCalls count only the current test.
  void init() {
    ql::ui::ResetSeams();
    ql::test::ResetAnswers();
  }
  void cleanupTestCase() { config_.reset(); }

  void design();
  void groupHeights_data();
  void groupHeights();
  void buttonRefresh();
  void addThroughEntry_data();
  void addThroughEntry();
  void editInPlace();
  void deleteSelected();
  void deleteKeepsTheFocusInTheList();
  void enterTwiceAfterDeleteKeepsTheList();
  void clearAsks_data();
  void clearAsks();
  void cancelDropsEveryChange();
  void okKeepsPendingEdit();
  void sizeMemoryReady();
  void keepInternationalOption();

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
};

void TstAdvCleaning::design() {
  TformAdvCleaning dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.windowTitle(), QStringLiteral("Advanced Cleaning"));
  // Outer size 303 x 372 is the design size; groupHeights computes its expected geometry from this
  // layout.
  QCOMPARE(ql::ui::OuterSizeOf(&dialog), QSize(303, 372));
  QCOMPARE(Child<QGroupBox>(&dialog, "gbDomainNames")->title(),
           QStringLiteral(" &Domain Names to Remove "));
  QCOMPARE(Child<QGroupBox>(&dialog, "gbText")->title(), QStringLiteral(" &Text to Remove"));
  QCOMPARE(Child(&dialog, "lstDomainNames")->geometry(), QRect(8, 15, 205, 126));
  QCOMPARE(Child(&dialog, "btnAddDomain")->geometry(), QRect(216, 16, 63, 25));
  QCOMPARE(Child(&dialog, "btnClearText")->geometry(), QRect(216, 100, 63, 25));
  QCOMPARE(Child(&dialog, "btnOK")->geometry(), QRect(140, 316, 75, 25));
  QCOMPARE(Child(&dialog, "btnCancel")->geometry(), QRect(216, 316, 75, 25));
  QCOMPARE(Child<QPushButton>(&dialog, "btnAddText")->text(), QStringLiteral("&Add.."));
  // No default button anywhere.
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
  QVERIFY(TFrameController::HasFlatFrame(Child(&dialog, "lstText")));
  QCOMPARE(Child<TEditListBox>(&dialog, "lstText")->selectionMode(),
           QAbstractItemView::ExtendedSelection);
  // Tab order: domain group, text group, OK, Cancel.
  const QStringList expected = {"lstDomainNames",  "btnAddDomain",    "btnEditDomain",
                                "btnDeleteDomain", "btnClearDomains", "lstText",
                                "btnAddText",      "btnEditText",     "btnDeleteText",
                                "btnClearText",    "btnOK",           "btnCancel"};
  // Walks the focus chain from the first list and skips widgets that take no focus, have no name,
  // or have a "qt_" name. Only named, focusable widgets are compared with the expected order. The
  // chain is circular, so the walk cannot run into null.
  QWidget* w = Child(&dialog, "lstDomainNames");
  QStringList chain;
  for (int i = 0; i < expected.size(); ++i, w = w->nextInFocusChain()) {
    while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
           w->objectName().startsWith("qt_"))
      w = w->nextInFocusChain();
    chain << w->objectName();
  }
  QCOMPARE(chain, expected);
}

void TstAdvCleaning::deleteKeepsTheFocusInTheList() {
  TformAdvCleaning dialog(nullptr);
  // Four entries; deleting row 1 (b.example) leaves c.example at row 1, and the checks below
  // expect it to be selected.
  dialog.SetDomains({"a.example", "b.example", "c.example", "d.example"});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* list = Child<TEditListBox>(&dialog, "lstDomainNames");
  SelectRows(list, {1});
  Child<QPushButton>(&dialog, "btnDeleteDomain")->click();
  // The next entry is selected and the list keeps the focus.
  QCOMPARE(dialog.Domains(), QStringList({"a.example", "c.example", "d.example"}));
  QCOMPARE(list->currentRow(), 1);
  QCOMPARE(list->SelectedCount(), 1);
  QVERIFY(list->item(1)->isSelected());
  QCOMPARE(dialog.focusWidget(), list);
  // The Delete key deletes the selected entries as the button does, the last
  // one too.
  QTest::keyClick(list, Qt::Key_Delete);
  QCOMPARE(dialog.Domains(), QStringList({"a.example", "d.example"}));
  QVERIFY(list->item(1)->isSelected());
  QTest::keyClick(list, Qt::Key_Delete);
  QCOMPARE(dialog.Domains(), QStringList({"a.example"}));
  QVERIFY(list->item(0)->isSelected());
  QCOMPARE(dialog.focusWidget(), list);
}

void TstAdvCleaning::enterTwiceAfterDeleteKeepsTheList() {
  // The real message boxes answer: Enter takes their default button.
  ql::ui::SetNonInteractive(false);
  TformAdvCleaning dialog(nullptr);
  dialog.SetDomains({"a.example", "b.example", "c.example"});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* list = Child<TEditListBox>(&dialog, "lstDomainNames");
  SelectRows(list, {0});
  Child<QPushButton>(&dialog, "btnDeleteDomain")->click();
  // Whatever has the focus now, Enter and Enter again never clear the list.
  ql::test::AnswerNextModal([](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
  QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
  QTest::qWait(50);
  if (dialog.isVisible()) QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
  QTest::qWait(50);
  ql::test::ResetAnswers();
  QCOMPARE(dialog.Domains(), QStringList({"b.example", "c.example"}));
  // The Clear question itself defaults to No.
  ql::test::AnswerNextModal([](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
  Child<QPushButton>(&dialog, "btnClearDomains")->click();
  QCOMPARE(ql::test::AnsweredCount(), 1);
  QCOMPARE(dialog.Domains(), QStringList({"b.example", "c.example"}));
  ql::ui::SetNonInteractive(true);
}

// Each row fits groupHeight = (outerHeight − 72) / 2 in integer division, and secondTop =
// groupHeight + 12. For example, 372 gives 300 / 2 = 150 and a second top of 162, while 301 gives
// 229 / 2 = 114 after truncation.
void TstAdvCleaning::groupHeights_data() {
  QTest::addColumn<int>("outerHeight");
  QTest::addColumn<int>("groupHeight");
  QTest::addColumn<int>("secondTop");
  QTest::newRow("design 372") << 372 << 150 << 162;
  QTest::newRow("300") << 300 << 114 << 126;
  QTest::newRow("odd 301 rounds toward zero") << 301 << 114 << 126;
  QTest::newRow("tall 500") << 500 << 214 << 226;
}

void TstAdvCleaning::groupHeights() {
  QFETCH(int, outerHeight);
  QFETCH(int, groupHeight);
  QFETCH(int, secondTop);
  TformAdvCleaning dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The width also grows from 303 to 403. That is why the groups are 385 wide and the list box is
  // 305 wide, 100 more than its 205 at design size, and why the buttons move from x 216 to 316.
  dialog.resize(ql::ui::ClientSizeFor(QSize(403, outerHeight)));
  // QTRY_COMPARE keeps polling until the window system applies the resize.
  QTRY_COMPARE(ql::ui::OuterSizeOf(&dialog), QSize(403, outerHeight));
  auto* first = Child(&dialog, "gbDomainNames");
  auto* second = Child(&dialog, "gbText");
  QCOMPARE(first->geometry(), QRect(4, 4, 385, groupHeight));
  QCOMPARE(second->geometry(), QRect(4, secondTop, 385, groupHeight));
  // The list boxes follow their groups; the buttons keep to the top right.
  QCOMPARE(Child(&dialog, "lstText")->geometry(), QRect(8, 15, 305, groupHeight - 24));
  QCOMPARE(Child(&dialog, "btnDeleteText")->geometry(), QRect(316, 72, 63, 25));
  // Cancel is kept 29 pixels above the bottom of the dialog, whatever its height.
  QCOMPARE(Child(&dialog, "btnCancel")->geometry(), QRect(316, dialog.height() - 29, 75, 25));
}

void TstAdvCleaning::buttonRefresh() {
  TformAdvCleaning dialog(nullptr);
  dialog.SetDomains({"a.example", "b.example", "c.example"});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto state = [&] { return ButtonsOf(&dialog, "Domain", "Domains"); };
  auto* list = Child<TEditListBox>(&dialog, "lstDomainNames");
  // With three entries and none selected, Add and Clear are enabled, while Edit and Delete are
  // not.
  QVERIFY(state().add && !state().edit && !state().del && state().clear);
  // The empty text group: only Add.
  const TButtons text = ButtonsOf(&dialog, "Text", "Text");
  QVERIFY(text.add && !text.edit && !text.del && !text.clear);

  SelectRows(list, {1});
  QVERIFY(state().edit && state().del);
  // Two rows selected: Delete stays enabled but Edit turns off, because it works on one entry
  // only.
  SelectRows(list, {0, 2});
  QVERIFY(!state().edit && state().del && state().clear && state().add);
  SelectRows(list, {});
  QVERIFY(!state().edit && !state().del);
}

void TstAdvCleaning::addThroughEntry_data() {
  QTest::addColumn<QString>("group");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("ok");
  QTest::newRow("domain OK") << "Domain"
                             << "Add Domain Name"
                             << "Domain:" << true;
  QTest::newRow("domain Cancel") << "Domain"
                                 << "Add Domain Name"
                                 << "Domain:" << false;
  QTest::newRow("text OK") << "Text"
                           << "Add Text"
                           << "Text:" << true;
}

// Each data row runs Add on one group that already holds two entries. The modal answer records the
// entry form's caption and label, types text into it, and closes it with OK or Cancel.
void TstAdvCleaning::addThroughEntry() {
  QFETCH(QString, group);
  QFETCH(QString, caption);
  QFETCH(QString, label);
  QFETCH(bool, ok);
  TformAdvCleaning dialog(nullptr);
  const QStringList before = {"first", "second"};
  if (group == "Domain")
    dialog.SetDomains(before);
  else
    dialog.SetTexts(before);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));

  QString seenCaption, seenLabel;
  ql::test::AnswerNextModal([&](QDialog* modal) {
    auto* entry = qobject_cast<TformEntry*>(modal);
    QVERIFY(entry != nullptr);
    seenCaption = entry->windowTitle();
    seenLabel = entry->Label();
    QTest::keyClicks(entry->findChild<QLineEdit*>("editEntry"), "new one");
    // done() ends the entry form's modal loop with the row's result, so on Cancel the list must
    // come back unchanged.
    entry->done(ok ? ql::ui::mrOk : ql::ui::mrCancel);
  });
  QTest::mouseClick(Child(&dialog, "btnAdd" + group), Qt::LeftButton);
  QCOMPARE(ql::test::AnsweredCount(), 1);
  QCOMPARE(seenCaption, caption);
  QCOMPARE(seenLabel, label);
  const QStringList after = group == "Domain" ? dialog.Domains() : dialog.Texts();
  // On OK the typed text is appended after the existing entries.
  QCOMPARE(after, ok ? before + QStringList{"new one"} : before);
  // No TformEntry is left among the dialog's children once Add returns.
  QVERIFY(dialog.findChildren<TformEntry*>().isEmpty());  // released
}

void TstAdvCleaning::editInPlace() {
  TformAdvCleaning dialog(nullptr);
  dialog.SetTexts({"alpha", "beta"});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* list = Child<TEditListBox>(&dialog, "lstText");
  SelectRows(list, {1});
  QCOMPARE(list->currentRow(), 1);
  QTest::mouseClick(Child(&dialog, "btnEditText"), Qt::LeftButton);
  QVERIFY(list->IsEditing());
  QCOMPARE(list->Editor()->text(), QStringLiteral("beta"));
  // Any text, the empty one included; Escape stays inside the list box.
  list->Editor()->clear();
  QTest::keyClick(list->Editor(), Qt::Key_Return);
  QCOMPARE(dialog.Texts(), QStringList({"alpha", ""}));
  QVERIFY(dialog.isVisible());
  // Escape ends the edit, not the dialog.
  QVERIFY(list->StartEditing());
  list->Editor()->setText(QStringLiteral("dropped"));
  // Escape drops the typed "dropped" and ends the edit. The dialog stays open and the list keeps
  // the text committed before.
  QTest::keyClick(list->Editor(), Qt::Key_Escape);
  QVERIFY(!list->IsEditing());
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.Texts(), QStringList({"alpha", ""}));
}

void TstAdvCleaning::deleteSelected() {
  TformAdvCleaning dialog(nullptr);
  dialog.SetDomains({"d0", "d1", "d2", "d3", "d4"});
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* list = Child<TEditListBox>(&dialog, "lstDomainNames");
  // Deleting rows 0, 2 and 4 of d0…d4 leaves d1 and d3, and d1 (the entry after the first deleted
  // one) becomes current.
  SelectRows(list, {0, 2, 4});
  QTest::mouseClick(Child(&dialog, "btnDeleteDomain"), Qt::LeftButton);
  QCOMPARE(dialog.Domains(), QStringList({"d1", "d3"}));
  // Only the override cursor is checked, so a busy cursor set during the delete must be restored
  // before the click returns.
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);  // the busy cursor is gone
  QVERIFY(ql::ui::MessageBoxCalls().empty());             // no confirmation
  // The entry after the first deleted one is selected, so the buttons that
  // work on one entry stay enabled.
  const TButtons after = ButtonsOf(&dialog, "Domain", "Domains");
  QVERIFY(after.edit && after.del && after.clear);
  QCOMPARE(list->currentItem()->text(), QStringLiteral("d1"));
}

void TstAdvCleaning::clearAsks_data() {
  QTest::addColumn<QString>("group");
  QTest::addColumn<ql::ui::TMessageResult>("answer");
  QTest::addColumn<QString>("question");
  const QString domains = "Are you sure that you want to delete all the domain names?";
  const QString text = "Are you sure that you want to delete all the text?";
  QTest::newRow("domains No") << "Domains" << ql::ui::TMessageResult::No << domains;
  QTest::newRow("domains Yes") << "Domains" << ql::ui::TMessageResult::Yes << domains;
  QTest::newRow("text Yes") << "Text" << ql::ui::TMessageResult::Yes << text;
}

void TstAdvCleaning::clearAsks() {
  QFETCH(QString, group);
  QFETCH(ql::ui::TMessageResult, answer);
  QFETCH(QString, question);
  TformAdvCleaning dialog(nullptr);
  const QStringList items = {"x", "y"};
  dialog.SetDomains(items);
  dialog.SetTexts(items);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  const QString single = group == "Domains" ? "Domain" : "Text";
  auto* list = Child<TEditListBox>(&dialog, group == "Domains" ? "lstDomainNames" : "lstText");
  SelectRows(list, {0});
  // One answer is queued before the click. The message box asks about the whole group even though
  // only row 0 is selected.
  ql::ui::QueueMessageBoxAnswer(answer);
  QTest::mouseClick(Child(&dialog, "btnClear" + group), Qt::LeftButton);
  QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(1));
  QCOMPARE(ql::ui::MessageBoxCalls()[0].text, question);
  QCOMPARE(ql::ui::MessageBoxCalls()[0].caption, QStringLiteral("Clear"));
  QCOMPARE(ql::ui::MessageBoxCalls()[0].buttons, ql::ui::TMessageButtons::YesNo);
  QCOMPARE(ql::ui::MessageBoxCalls()[0].icon, ql::ui::TMessageIcon::Question);
  const bool cleared = answer == ql::ui::TMessageResult::Yes;
  // Yes empties the list; No leaves both items.
  QCOMPARE(list->Items(), cleared ? QStringList() : items);
  // The refresh ran in either case.
  const TButtons after = ButtonsOf(&dialog, single, group);
  // With No, row 0 is still selected, so Delete stays enabled along with Clear. With Yes, both are
  // off because nothing is left.
  QCOMPARE(after.clear, !cleared);
  QCOMPARE(after.del, !cleared);
  QVERIFY(ql::ui::UnansweredCalls().isEmpty());
}

void TstAdvCleaning::cancelDropsEveryChange() {
  // The caller copies the lists back only after OK.
  QStringList domains = {"keep.example", "gone.example"};
  QStringList texts = {"casino"};
  TformAdvCleaning dialog(nullptr);
  dialog.SetDomains(domains);
  dialog.SetTexts(texts);
  // exec() blocks, so the steps run from a zero-delay timer once the dialog's modal event loop has
  // started.
  QTimer::singleShot(0, &dialog, [&] {
    auto* list = Child<TEditListBox>(&dialog, "lstDomainNames");
    SelectRows(list, {1});
    QTest::mouseClick(Child(&dialog, "btnDeleteDomain"), Qt::LeftButton);
    // The Yes answer is queued before the Clear button is pressed, so the text list really empties
    // inside the dialog.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Yes);
    QTest::mouseClick(Child(&dialog, "btnClearText"), Qt::LeftButton);
    QVERIFY(dialog.Texts().isEmpty());
    QTest::mouseClick(Child(&dialog, "btnCancel"), Qt::LeftButton);
  });
  // Lists are copied back only when exec returns mrOk. After Cancel, the local copies keep the
  // values they had before the dialog opened.
  if (dialog.exec() == ql::ui::mrOk) {
    domains = dialog.Domains();
    texts = dialog.Texts();
  }
  QCOMPARE(dialog.result(), int(ql::ui::mrCancel));
  QCOMPARE(domains, QStringList({"keep.example", "gone.example"}));
  QCOMPARE(texts, QStringList({"casino"}));
}

void TstAdvCleaning::okKeepsPendingEdit() {
  TformAdvCleaning dialog(nullptr);
  dialog.SetDomains({"old.example"});
  QTimer::singleShot(0, &dialog, [&] {
    auto* list = Child<TEditListBox>(&dialog, "lstDomainNames");
    list->setCurrentRow(0);
    // The editor is still open with new text when OK is clicked; the dialog must commit that text
    // before it ends with mrOk.
    QVERIFY(list->StartEditing());
    list->Editor()->setText(QStringLiteral("new.example"));
    // OK pressed without the edit box losing the focus first.
    Child<QPushButton>(&dialog, "btnOK")->click();
  });
  QCOMPARE(dialog.exec(), int(ql::ui::mrOk));
  QCOMPARE(dialog.Domains(), QStringList({"new.example"}));
}

void TstAdvCleaning::sizeMemoryReady() {
  TformAdvCleaning dialog(nullptr);
  // The dialog's storage must be active, and its storage data must be the same object as RegData.
  QVERIFY(dialog.Storage() != nullptr);
  QVERIFY(dialog.Storage()->Active());
  QCOMPARE(dialog.Storage()->StorageData(), static_cast<TrsStorageData*>(dialog.RegData()));
  QCOMPARE(dialog.RegData()->RootKey(), rkCurrentUser);
  // The path is compared as an exact std::string, double backslashes included.
  QCOMPARE(dialog.RegData()->RootPath(), std::string("Software\\Corvane\\Quillon"));
}

void TstAdvCleaning::keepInternationalOption() {
  TformAdvCleaning dialog(nullptr);
  auto* box = Child<QCheckBox>(&dialog, "chkKeepInternational");
  QVERIFY(box != nullptr);
  // The option starts off until SetKeepInternational turns it on.
  QVERIFY(!dialog.KeepInternational());
  dialog.SetKeepInternational(true);
  QVERIFY(box->isChecked() && dialog.KeepInternational());
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The text breaks over two lines with an '&' mnemonic, while the accessible name is the same
  // words on one line without either.
  QCOMPARE(box->text(), QStringLiteral("Keep &international\naddresses"));
  QCOMPARE(box->accessibleName(), QStringLiteral("Keep international addresses"));
  // Bottom left, clear of OK and of the text group, its text not cut.
  QCOMPARE(box->geometry(), QRect(8, 313, 128, 32));
  QVERIFY(box->geometry().right() < Child(&dialog, "btnOK")->geometry().left());
  QVERIFY(box->geometry().top() > Child(&dialog, "gbText")->geometry().bottom());
  QVERIFY2(box->sizeHint().width() <= box->width() && box->sizeHint().height() <= box->height(),
           qPrintable(
               QStringLiteral("%1x%2").arg(box->sizeHint().width()).arg(box->sizeHint().height())));
  // Kept at the bottom left.
  dialog.resize(ql::ui::ClientSizeFor(QSize(403, 500)));
  QTRY_COMPARE(ql::ui::OuterSizeOf(&dialog), QSize(403, 500));
  // After resizing to 500 high, the box stays 32 pixels above the bottom.
  QCOMPARE(box->geometry(), QRect(8, dialog.height() - 32, 128, 32));
  // Next in the tab order after Cancel; the space bar toggles it.
  QWidget* next = Child(&dialog, "btnCancel")->nextInFocusChain();
  while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
  QCOMPARE(next, box);
  box->setFocus();
  // The space bar turns the option off again, since it was set to true above.
  QTest::keyClick(box, Qt::Key_Space);
  QVERIFY(!dialog.KeepInternational());
}

QTEST_MAIN(TstAdvCleaning)
#include "tst_advcleaning.moc"
