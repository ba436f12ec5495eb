// International addresses in the main window: the Advanced Cleaning option
// (stored, read back, used by Clean List) and Edit > Convert Domains with its
// undo step and status message.
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include "qlAddressList.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "qlModalResult.h"

using namespace ql::ui;

using ql::test::AnswerNextModal;

namespace {

// Settings section the form stores its properties in; the stored option is read back from here.
const char* const kSection = "formMain.Properties";

// Decodes each line of an address list as UTF-8, so whole lists compare as QStringLists.
QStringList Lines(const ql::TAddressList* list) {
  QStringList lines;
  for (int i = 0; i < list->Count(); ++i) lines << QString::fromUtf8(list->GetString(i).c_str());
  return lines;
}

// Opens Advanced Cleaning, sets the check box as a user would (a click when
// it differs) and closes with OK.
void SetOptionThroughTheDialog(TformMain& form, bool keep) {
  // Queued before the trigger, because trigger returns only once the modal dialog has closed.
  AnswerNextModal([keep](QDialog* dialog) {
    auto* adv = qobject_cast<TformAdvCleaning*>(dialog);
    QVERIFY(adv != nullptr);
    auto* box = dialog->findChild<QCheckBox*>("chkKeepInternational");
    QVERIFY(box != nullptr);
    // A click toggles the box, so clicking only when it differs ends at keep from either starting
    // state. KeepInternational must follow the box at once, before OK is pressed.
    if (box->isChecked() != keep) QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(adv->KeepInternational(), keep);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  ql::test::Action(form, "actAdvCleaning")->trigger();
}

}  // namespace

class TstMainFormIntl final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    ql::ui::SetNonInteractive(true);
  }
  // The config is created before the form, so the option the form stores on destruction lands in
  // this temporary config.
  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::test::ResetAnswers();
    form_ = Shown();
  }
  // The check runs after the form is destroyed, so anything left unanswered while it closes is
  // included. The config goes last.
  void cleanup() {
    form_.reset();
    QVERIFY(ql::ui::UnansweredCalls().isEmpty());
    config_.reset();
  }

  void optionIsStoredAndUsedByCleanList();
  void cancelKeepsTheOption();
  void convertDomainsBothWaysWithUndo();
  void convertDomainsOnTheRemoveList();

 private:
  // Makes and shows a form, returning nullptr if it is never exposed so callers can QVERIFY it. It
  // is also used mid-test to start a second run over the same config.
  std::unique_ptr<TformMain> Shown() {
    auto form = std::make_unique<TformMain>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
    return form;
  }

  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<TformMain> form_;
};

void TstMainFormIntl::optionIsStoredAndUsedByCleanList() {
  // Two lines carry non-ASCII characters, one written with a combining accent, and two carry ASCII
  // xn-- domains. The results below show that Clean List also sorts.
  const QStringList lines = {"jos\u00e9@ex\u00e4mple.es", "b@x.example", "jose\u0301@x.example",
                             "info@xn--bcher-kva.de", "a@xn--zz.example"};
  // Clears first, so every Clean List run starts from the same five lines in the same order.
  auto load = [&](TformMain& form) {
    form.EmailList()->Clear();
    for (const QString& line : lines) form.EmailList()->Add(line.toUtf8().toStdString());
  };
  // Off by default: Clean List as ever (only the ASCII check).
  load(*form_);
  ql::test::Action(*form_, "actCleanList")->trigger();
  // With the option off, only the three all-ASCII lines survive, in sorted order.
  QCOMPARE(Lines(form_->EmailList()),
           QStringList({"a@xn--zz.example", "b@x.example", "info@xn--bcher-kva.de"}));
  // On: valid international addresses stay, the invalid ones go.
  SetOptionThroughTheDialog(*form_, true);
  load(*form_);
  ql::test::Action(*form_, "actCleanList")->trigger();
  // With the option on, the non-ASCII line in precomposed form is kept. The combining-accent line
  // and a@xn--zz.example are dropped, although the latter passed the plain ASCII check.
  QCOMPARE(Lines(form_->EmailList()),
           QStringList({"b@x.example", "info@xn--bcher-kva.de", "jos\u00e9@ex\u00e4mple.es"}));
  // Destroying the form stores the option; on is stored as 1.
  form_.reset();
  QCOMPARE(ql::test::StoredInteger(kSection, "KeepInternational"), std::optional<int>(1));

  // Read back by the next run, shown by the dialog, and turned off again.
  form_ = Shown();
  QVERIFY(form_ != nullptr);
  AnswerNextModal([](QDialog* dialog) {
    QVERIFY(dialog->findChild<QCheckBox*>("chkKeepInternational")->isChecked());
    dialog->done(ql::ui::mrCancel);
  });
  ql::test::Action(*form_, "actAdvCleaning")->trigger();
  load(*form_);
  ql::test::Action(*form_, "actCleanList")->trigger();
  // Three lines kept, as with the option on, so the option was read back and applied, not only
  // shown.
  QCOMPARE(form_->EmailList()->Count(), 3);
  SetOptionThroughTheDialog(*form_, false);
  form_.reset();
  // Off is stored by leaving the key absent, not by writing 0.
  QCOMPARE(ql::test::StoredInteger(kSection, "KeepInternational"), std::nullopt);
  // Three dialogs were answered: turning the option on, the cancelled look, and turning it off.
  QCOMPARE(ql::test::AnsweredCount(), 3);
}

void TstMainFormIntl::cancelKeepsTheOption() {
  // The box is changed directly and then cancelled; the change must not take effect.
  AnswerNextModal([](QDialog* dialog) {
    auto* box = dialog->findChild<QCheckBox*>("chkKeepInternational");
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    dialog->done(ql::ui::mrCancel);
  });
  ql::test::Action(*form_, "actAdvCleaning")->trigger();
  form_->EmailList()->Add("jos\u00e9@example.com");
  ql::test::Action(*form_, "actCleanList")->trigger();
  // The option stayed off, so the non-ASCII line fails the ASCII check and the list ends empty.
  QCOMPARE(form_->EmailList()->Count(), 0);
}

void TstMainFormIntl::convertDomainsBothWaysWithUndo() {
  QAction* toAscii = ql::test::Action(*form_, "actConvertDomainsToAscii");
  QAction* toUnicode = ql::test::Action(*form_, "actConvertDomainsToUnicode");
  QVERIFY(toAscii != nullptr && toUnicode != nullptr);
  // In the Edit menu's submenu; disabled on an empty list.
  auto* sub = form_->MenuBarToolBar()->findChild<QMenu*>("mnuConvertDomains");
  QVERIFY(sub != nullptr);
  QCOMPARE(sub->title(), QStringLiteral("Con&vert Domains"));
  QCOMPARE(sub->actions(), QList<QAction*>({toAscii, toUnicode}));
  QCOMPARE(toAscii->text(), QStringLiteral("To &ASCII"));
  QCOMPARE(toUnicode->text(), QStringLiteral("To &Unicode"));
  // Both actions are disabled while the Email List is empty and enabled as soon as it holds a
  // line.
  QVERIFY(!toAscii->isEnabled() && !toUnicode->isEnabled());

  const QStringList before = {"a@b\u00fccher.de", "b@example.com", "c@\uff42x.de",
                              "jos\u00e9@B\u00fccher.DE", "d@xn--zz.de"};
  for (const QString& line : before) form_->EmailList()->Add(line.toUtf8().toStdString());
  QVERIFY(toAscii->isEnabled() && toUnicode->isEnabled());
  // The two domains with ü become the same xn-- label. The upper-case DE and the local part stay
  // as they were. The two ASCII lines are neither converted nor counted, and the one remaining
  // line is reported as not converted: 2 + 1 of 5.
  const QStringList ascii = {"a@xn--bcher-kva.de", "b@example.com", "c@\uff42x.de",
                             "jos\u00e9@xn--bcher-kva.DE", "d@xn--zz.de"};
  toAscii->trigger();
  QCOMPARE(Lines(form_->EmailList()), ascii);
  QCOMPARE(form_->HintText(), QStringLiteral("2 addresses converted to ASCII; 1 did not convert"));
  // The undo entry takes the command's name.
  QCOMPARE(ql::test::Action(*form_, "actUndo")->text(), QStringLiteral("&Undo Convert Domains"));
  QCOMPARE(form_->EmailsPaneText(), QStringLiteral("5 Emails"));

  // Converting back restores ü but writes the second domain's label in lower case. Only Undo, not
  // the reverse conversion, gets the original capital B back.
  toUnicode->trigger();
  QCOMPARE(Lines(form_->EmailList()),
           QStringList({"a@b\u00fccher.de", "b@example.com", "c@\uff42x.de",
                        "jos\u00e9@b\u00fccher.DE", "d@xn--zz.de"}));
  QCOMPARE(form_->HintText(),
           QStringLiteral("2 addresses converted to Unicode; 1 did not convert"));

  // Each conversion is one step.
  ql::test::Action(*form_, "actUndo")->trigger();
  QCOMPARE(Lines(form_->EmailList()), ascii);
  ql::test::Action(*form_, "actUndo")->trigger();
  QCOMPARE(Lines(form_->EmailList()), before);
  ql::test::Action(*form_, "actRedo")->trigger();
  QCOMPARE(Lines(form_->EmailList()), ascii);
}

void TstMainFormIntl::convertDomainsOnTheRemoveList() {
  form_->EmailList()->Add("e@b\u00fccher.de");
  // The Remove List holds an address in its ü form and in its xn-- form, plus an unrelated line.
  form_->RemoveList()->AddLines({"a@b\u00fccher.de", "a@xn--bcher-kva.de", "z@b.c"});
  // Page 1 makes the Remove List the active list.
  form_->PagesWidget()->setCurrentIndex(1);
  ql::test::Action(*form_, "actConvertDomainsToAscii")->trigger();
  // The active list only; the sorted list drops the line that became equal.
  QCOMPARE(Lines(form_->RemoveList()), QStringList({"a@xn--bcher-kva.de", "z@b.c"}));
  // The Email List line is left alone, though its domain could be converted.
  QCOMPARE(Lines(form_->EmailList()), QStringList({"e@b\u00fccher.de"}));
  // Only the ü line converted; the other two were already ASCII and are not counted.
  QCOMPARE(form_->HintText(), QStringLiteral("1 address converted to ASCII"));
  // Undo restores all three lines, including the one merged away as a duplicate.
  ql::test::Action(*form_, "actUndo")->trigger();
  QCOMPARE(Lines(form_->RemoveList()),
           QStringList({"a@b\u00fccher.de", "a@xn--bcher-kva.de", "z@b.c"}));
}

QTEST_MAIN(TstMainFormIntl)
#include "tst_mainform_intl.moc"
