// Closing the window with changes in a list asks whether to save them (Save,
// Discard, Cancel); a list that holds only what files hold asks nothing, and
// a termination signal quits without asking and still stores the settings.
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "qlAddressList.h"
#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "qlStatusProgress.h"
#include "qlTerminationSignals.h"

namespace {

QStringList Questions() {
  QStringList texts;
  for (const ql::ui::MessageBoxCall& call : ql::ui::MessageBoxCalls()) texts << call.text;
  return texts;
}

}  // namespace

class TstMainFormExit final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    QVERIFY(fixture_->Shown());
    form_ = fixture_->Form();
  }
  void cleanup() {
    QVERIFY2(ql::ui::UnansweredCalls().isEmpty(),
             qPrintable(ql::ui::UnansweredCalls().join(QLatin1Char('\n'))));
    fixture_.reset();
  }

  void exitAsksForTheEmailList_data();
  void exitAsksForTheEmailList();
  void cancellingTheSaveDialogKeepsTheWindow();
  void bothListsAreAskedForInTurn();
  void listsWithoutChangesAskNothing_data();
  void listsWithoutChangesAskNothing();
  void terminationSignalQuitsWithoutAsking();
  void terminationSignalCancelsALongCommand();
  void changedMarkFollowsTheUndoHistory();

 private:
  QAction* Action(const char* name) const {
    return form_->findChild<QAction*>(QString::fromLatin1(name));
  }
  QString File(const char* name) const {
    return fixture_->Config().File(QString::fromLatin1(name));
  }
  // Opens a file through File > Open into the list of the page shown.
  void Open(const QString& file) {
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    Action("actOpenFile")->trigger();
  }
  void Save(const QString& file) {
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    Action("actSaveFile")->trigger();
  }

  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  ql::ui::TformMain* form_ = nullptr;
};

// A list taken back to the step a file holds has no changes; the step after
// it, or one a save left behind, has.
void TstMainFormExit::changedMarkFollowsTheUndoHistory() {
  const QString file = File("list.adr");
  ql::test::WriteFile(file, "b@x.y\r\na@x.y\r\nB@x.y\r\n");
  Open(file);
  const ql::TAddressList* emails = form_->EmailList();
  QCOMPARE(emails->Count(), 3);
  QVERIFY(!form_->ListModified(emails));
  Action("actCleanList")->trigger();
  QCOMPARE(emails->Count(), 2);
  QVERIFY(form_->ListModified(emails));
  Action("actUndo")->trigger();
  QCOMPARE(emails->Count(), 3);
  QVERIFY(!form_->ListModified(emails));
  Action("actRedo")->trigger();
  QVERIFY(form_->ListModified(emails));
  // Saved after the clean: the clean is what the file holds now.
  Save(File("cleaned.adr"));
  QVERIFY(!form_->ListModified(emails));
  Action("actUndo")->trigger();
  QVERIFY(form_->ListModified(emails));
  Action("actRedo")->trigger();
  QVERIFY(!form_->ListModified(emails));
  // Back at the saved step, the window closes without a question.
  Action("actExit")->trigger();
  QVERIFY(Questions().isEmpty());
  QVERIFY(!form_->isVisible());
}

void TstMainFormExit::exitAsksForTheEmailList_data() {
  QTest::addColumn<int>("answerNumber");  // a TMessageResult
  QTest::addColumn<bool>("closed");
  QTest::addColumn<QByteArray>("saved");  // the file's content afterwards
  QTest::newRow("Save") << int(ql::ui::TMessageResult::Save) << true
                        << QByteArray("a@x.y\r\nb@x.y\r\n");
  QTest::newRow("Discard") << int(ql::ui::TMessageResult::Discard) << true << QByteArray();
  QTest::newRow("Cancel") << int(ql::ui::TMessageResult::Cancel) << false << QByteArray();
}

void TstMainFormExit::exitAsksForTheEmailList() {
  QFETCH(int, answerNumber);
  const auto answer = static_cast<ql::ui::TMessageResult>(answerNumber);
  QFETCH(bool, closed);
  QFETCH(QByteArray, saved);
  form_->EmailList()->Add("a@x.y");
  form_->EmailList()->Add("b@x.y");
  form_->PagesWidget()->setCurrentIndex(1);
  const QString file = File("out.adr");
  ql::ui::QueueMessageBoxAnswer(answer);
  if (answer == ql::ui::TMessageResult::Save) ql::ui::QueueFileDialogAnswer({true, {file}, 1});
  Action("actExit")->trigger();
  QCOMPARE(Questions(), QStringList({"Save changes to the Email List?"}));
  const ql::ui::MessageBoxCall& call = ql::ui::MessageBoxCalls().front();
  QCOMPARE(call.caption, QStringLiteral("Quillon"));
  QVERIFY(call.buttons == ql::ui::TMessageButtons::SaveDiscardCancel);
  QVERIFY(call.icon == ql::ui::TMessageIcon::Question);
  QCOMPARE(!form_->isVisible(), closed);
  QCOMPARE(QFile::exists(file), !saved.isEmpty());
  if (!saved.isEmpty()) {
    QCOMPARE(ql::test::ReadFile(file), saved);
    QCOMPARE(form_->PagesWidget()->currentIndex(), 0);  // the page of the list saved
  }
  QCOMPARE(form_->EmailList()->Count(), 2);
  QCOMPARE(form_->ListModified(form_->EmailList()), answer != ql::ui::TMessageResult::Save);
}

void TstMainFormExit::cancellingTheSaveDialogKeepsTheWindow() {
  form_->EmailList()->Add("a@x.y");
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Save);
  ql::ui::QueueFileDialogAnswer({false, {}, 1});
  form_->close();  // the close box
  QVERIFY(form_->isVisible());
  QVERIFY(form_->ListModified(form_->EmailList()));
  // A save that fails keeps the window as well (and says why).
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Save);
  ql::ui::QueueFileDialogAnswer({true, {File("no/such/folder/out.adr")}, 1});
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
  form_->close();
  QVERIFY(form_->isVisible());
  QCOMPARE(Questions().size(), 3);
  QVERIFY2(Questions().at(2).startsWith("Cannot create file"), qPrintable(Questions().at(2)));
}

void TstMainFormExit::bothListsAreAskedForInTurn() {
  form_->EmailList()->Add("a@x.y");
  form_->RemoveList()->Add("r@x.y");
  const QString file = File("removes.adr");
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Save);
  ql::ui::QueueFileDialogAnswer({true, {file}, 4});  // quoted
  Action("actExit")->trigger();
  QCOMPARE(Questions(),
           QStringList({"Save changes to the Email List?", "Save changes to the Remove List?"}));
  QCOMPARE(ql::test::ReadFile(file), QByteArray("\"r@x.y\",\"\"\r\n"));
  QVERIFY(!form_->isVisible());

  // Cancelled at the second question: nothing closes, the next close asks again.
  form_->show();
  ql::ui::ResetSeams();
  form_->EmailList()->Add("b@x.y");
  form_->RemoveList()->Add("s@x.y");
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Cancel);
  form_->close();
  QVERIFY(form_->isVisible());
  QCOMPARE(Questions().size(), 2);
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
  form_->close();
  QVERIFY(!form_->isVisible());
  QCOMPARE(Questions().size(), 4);
}

void TstMainFormExit::listsWithoutChangesAskNothing_data() {
  QTest::addColumn<QString>("steps");
  QTest::addColumn<int>("questions");
  // o: open a.adr, O: open b.adr (quoted), c: both as the command line gives
  // them, s: save, +: add a line, x: delete every line, r: show the Remove
  // List page.
  QTest::newRow("nothing") << "" << 0;
  QTest::newRow("opened") << "o" << 0;
  QTest::newRow("two files opened into one list") << "oO" << 0;
  QTest::newRow("opened into the Remove List") << "ro" << 0;
  QTest::newRow("started with files") << "c" << 0;
  QTest::newRow("changed, then saved") << "+s" << 0;
  QTest::newRow("opened, changed, emptied") << "o+x" << 0;
  QTest::newRow("opened, then changed") << "o+" << 1;
  QTest::newRow("changed, then a file opened into it") << "+o" << 1;
  QTest::newRow("saved, then changed") << "+s+" << 1;
  QTest::newRow("both lists changed") << "+r+" << 2;
}

void TstMainFormExit::listsWithoutChangesAskNothing() {
  QFETCH(QString, steps);
  QFETCH(int, questions);
  const QString a = File("a.adr");
  const QString b = File("b.adr");
  ql::test::WriteFile(a, "a@x.y\r\nb@x.y\r\n");
  ql::test::WriteFile(b, "\"c@x.y\",\"\"\r\n");
  int added = 0;
  for (const QChar step : steps) {
    switch (step.toLatin1()) {
      case 'o':
        Open(a);
        break;
      case 'O':
        ql::ui::QueueFileDialogAnswer({true, {b}, 4});  // in the quoted format
        Action("actOpenFile")->trigger();
        break;
      case 'c':
        form_->OpenStartFiles({a, b});
        break;
      case 's':
        Save(File("saved.adr"));
        break;
      case '+':
        form_->ActiveList()->Add("new" + std::to_string(++added) + "@x.y");
        break;
      case 'x': {
        ql::TAddressList* list = form_->ActiveList();
        while (list->Count() > 0) list->Delete(list->Count() - 1);
        break;
      }
      case 'r':
        form_->PagesWidget()->setCurrentIndex(1);
        break;
    }
  }
  QVERIFY(ql::ui::MessageBoxCalls().empty());
  for (int i = 0; i < questions; ++i)
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
  Action("actExit")->trigger();
  QCOMPARE(Questions().size(), questions);
  QVERIFY(!form_->isVisible());
}

void TstMainFormExit::terminationSignalQuitsWithoutAsking() {
  fixture_.reset();
  ql::test::TTempConfig config;
  auto form = std::make_unique<ql::ui::TformMain>();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  form->EmailList()->Add("unsaved@x.y");
  form->resize(431, 377);
  ql::ui::QuitOnTerminationSignals(*qApp);
  bool timedOut = false;
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });
  QTimer::singleShot(10000, [&timedOut] {
    timedOut = true;
    QApplication::exit(1);
  });
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(!timedOut);
  QVERIFY(ql::ui::MessageBoxCalls().empty());
  QVERIFY(form->isVisible());  // not closed: the program ends around it
  // The owner destroys the window after the event loop, as main() does:
  // the settings are stored.
  form.reset();
  QCOMPARE(ql::test::StoredInteger("formMain.Properties", "Width"), std::optional<int>(431));
}

void TstMainFormExit::terminationSignalCancelsALongCommand() {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("User" + std::to_string(i % 500) + "@x.y");
  form_->EmailList()->AddLines(lines);
  ql::ui::QuitOnTerminationSignals(*qApp);
  // The signal comes while Clean List works; the work goes on until it sees
  // the cancel (or 10 s have passed).
  ql::ui::SetWorkStartHookForTesting([this] {
    std::raise(SIGTERM);
    for (int i = 0; i < 1000 && !form_->Progress().Cancelled(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  bool timedOut = false;
  QTimer::singleShot(0, form_, [this] { Action("actCleanList")->trigger(); });
  QTimer::singleShot(20000, [&timedOut] {
    timedOut = true;
    QApplication::exit(1);
  });
  const int status = QApplication::exec();
  ql::ui::SetWorkStartHookForTesting({});
  QCOMPARE(status, 0);
  QVERIFY(!timedOut);
  QCOMPARE(form_->EmailList()->Count(), 20000);  // cancelled: as it was
  QVERIFY(ql::ui::MessageBoxCalls().empty());
}

QTEST_MAIN(TstMainFormExit)
#include "tst_mainform_exit.moc"
