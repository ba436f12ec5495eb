// The main window while a long command works: the count panes and the
// progress bar stay visible (status tips never cover them), the window
// repaints and shows the wait cursor, takes no other command, and Open and
// Clean List can be cancelled with Escape or the Cancel button, leaving both
// lists exactly as they were. Also: the panes fit the counts of large lists.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include "qlListModelsView.h"

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlStatusProgress.h"

using namespace ql::ui;

namespace {

// Holds the worker of the next long command at its start until released, so
// the window can be looked at while the command is surely still working.
class THeldWork final {
 public:
  THeldWork() {
    ql::ui::SetWorkStartHookForTesting([this] {
      started_ = true;
      for (int i = 0; i < 1000 && !released_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
  }
  ~THeldWork() {
    released_ = true;
    ql::ui::SetWorkStartHookForTesting({});
  }
  bool Started() const { return started_; }
  void Release() { released_ = true; }

 private:
  std::atomic<bool> started_{false};
  std::atomic<bool> released_{false};
};

// What the window showed while the command worked.
struct TSeen {
  bool busy = false;
  bool barVisible = false;
  bool cancelVisible = false;
  bool emailsPaneVisible = false;
  bool removesPaneVisible = false;
  bool hintVisible = true;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  int barMaximum = -1;
  int paints = 0;
  bool otherCommandRan = false;
};

class TPaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class TestMainFormWork final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  TformMain* form_ = nullptr;
  ql::test::TTempConfig* config_ = nullptr;

  QProgressBar* Bar() const {
    return form_->findChild<QProgressBar*>(QStringLiteral("CleanProgress"));
  }
  QPushButton* CancelButton() const {
    return form_->findChild<QPushButton*>(QStringLiteral("btnCancelWork"));
  }
  QLabel* Pane(const char* name) const { return form_->findChild<QLabel*>(QLatin1String(name)); }

  static std::vector<std::string> Lines(const ql::TAddressList* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->Count(); ++i) lines.push_back(list->GetString(i));
    return lines;
  }

  // Fills the Email List with n lines (duplicates, bad lines, mixed case).
  void Fill(int n) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const int k = (i * 7919) % (n / 2 + 1);
      lines.push_back((i % 3 == 0 ? "User" : "user") + std::to_string(k) +
                      (i % 11 == 0 ? "@@bad" : "@example.com"));
    }
    form_->EmailList()->AddLines(lines);
    form_->RemoveList()->Add("user1@example.com");
  }

  // Starts the command, looks at the window while its work is held, then
  // either cancels it (Escape or the button) or lets it finish.
  TSeen RunHeld(QAction* action, int cancelBy /*0 none, 1 Escape, 2 button*/) {
    TSeen seen;
    auto held = std::make_shared<THeldWork>();
    TPaintCounter counter;
    Bar()->installEventFilter(&counter);
    QTimer::singleShot(0, form_, [&, held] {
      QTRY_VERIFY_WITH_TIMEOUT(held->Started(), 5000);
      QTest::qWait(120);  // the window follows the work on its own timer
      seen.busy = form_->Busy();
      seen.barVisible = Bar()->isVisible();
      seen.barMaximum = Bar()->maximum();
      seen.cancelVisible = CancelButton()->isVisible();
      seen.emailsPaneVisible = Pane("EmailsPane")->isVisible();
      seen.removesPaneVisible = Pane("RemovesPane")->isVisible();
      seen.hintVisible = Pane("HintPane")->isVisible();
      seen.cursor = form_->cursor().shape();
      seen.paints = counter.paints;
      // Any other command waits for this one to end.
      const int before = form_->EmailList()->Count();
      ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Yes);
      ql::test::Action(*form_, "actClearEmails")->trigger();
      seen.otherCommandRan = form_->EmailList()->Count() != before;
      if (cancelBy == 1) QTest::keyClick(form_->EmailListBox(), Qt::Key_Escape);
      if (cancelBy == 2) QTest::mouseClick(CancelButton(), Qt::LeftButton);
      held->Release();
    });
    action->trigger();
    Bar()->removeEventFilter(&counter);
    return seen;
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    config_ = &fixture_->Config();
    QVERIFY(fixture_->Shown());
  }

  void cleanup() { fixture_.reset(); }

  void statusTipsLeaveThePanesVisible() {
    QStatusTipEvent tip(QStringLiteral("Clean List"));
    QApplication::sendEvent(form_, &tip);
    QCOMPARE(form_->HintText(), QStringLiteral("Clean List"));
    QVERIFY(form_->statusBar()->currentMessage().isEmpty());
    QVERIFY(Pane("EmailsPane")->isVisible());
    QVERIFY(Pane("RemovesPane")->isVisible());
  }

  void cleanShowsItsWorkAndFinishes() {
    Fill(20000);
    QStatusTipEvent tip(QStringLiteral("Clean List"));
    QApplication::sendEvent(form_, &tip);  // the pointer rests on the button
    const TSeen seen = RunHeld(ql::test::Action(*form_, "actCleanList"), 0);
    QVERIFY(seen.busy);
    QVERIFY(seen.barVisible);
    QVERIFY(seen.cancelVisible);
    QVERIFY(seen.emailsPaneVisible);
    QVERIFY(seen.removesPaneVisible);
    QVERIFY(!seen.hintVisible);  // the bar took its place
    QCOMPARE(seen.cursor, Qt::WaitCursor);
    QVERIFY(seen.paints > 0);
    QVERIFY(!seen.otherCommandRan);
    QVERIFY(!form_->Busy());
    QVERIFY(!Bar()->isVisible());
    QVERIFY(!CancelButton()->isVisible());
    QCOMPARE(form_->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(form_->Progress().PartsComplete(), 5);
    QVERIFY(form_->EmailList()->Count() < 20000);
    QCOMPARE(form_->EmailsPaneText(),
             TformMain::CountText(form_->EmailList()->Count(), QStringLiteral("Email")));
  }

  void cancelledCleanLeavesBothLists_data() {
    QTest::addColumn<int>("cancelBy");
    QTest::newRow("Escape") << 1;
    QTest::newRow("Cancel button") << 2;
  }
  void cancelledCleanLeavesBothLists() {
    QFETCH(int, cancelBy);
    Fill(20000);
    const auto emails = Lines(form_->EmailList());
    const auto removes = Lines(form_->RemoveList());
    const TSeen seen = RunHeld(ql::test::Action(*form_, "actCleanList"), cancelBy);
    QVERIFY(seen.busy);
    QVERIFY(Lines(form_->EmailList()) == emails);
    QVERIFY(Lines(form_->RemoveList()) == removes);
    QCOMPARE(form_->EmailsPaneText(), QLocale().toString(20000) + QStringLiteral(" Emails"));
    QVERIFY(!Bar()->isVisible());
    QVERIFY(ql::ui::MessageBoxCalls().empty());  // a cancel is no error
    // The window works as before.
    ql::test::Action(*form_, "actCleanList")->trigger();
    QVERIFY(form_->EmailList()->Count() < 20000);
  }

  void cleanCountsNeverShowAStage_data() {
    QTest::addColumn<int>("cancelAt");  // -1: not cancelled, 0: inside the sort, k: after stage k
    QTest::newRow("finished") << -1;
    QTest::newRow("cancelled inside the sort") << 0;
    for (int stage = 1; stage <= 5; ++stage)
      QTest::newRow(qPrintable(QStringLiteral("cancelled after stage %1").arg(stage))) << stage;
  }
  // The Emails pane shows the count from before until the list is cleaned
  // or back as it was, whenever a cancel comes: never a stage's count, even
  // while the work rests after a stage long enough for the window to look.
  void cleanCountsNeverShowAStage() {
    QFETCH(int, cancelAt);
    Fill(20000);
    const auto emails = Lines(form_->EmailList());
    const QString before = form_->EmailsPaneText();
    QStringList shown;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, form_, [&] { shown << form_->EmailsPaneText(); });
    watch.start();
    std::atomic<bool> asked{false};
    std::atomic<int> sortReports{0};
    ql::ui::TStatusProgress::SetReportHookForTesting([&](int parts, int thousandths) {
      if (parts == 0 && thousandths > 0) ++sortReports;
      const bool now =
          cancelAt == 0 ? parts == 0 && thousandths > 0 : parts == cancelAt && thousandths == 0;
      if (now && !asked.exchange(true)) form_->Progress().RequestCancel();
      if (parts > 0 || thousandths > 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    });
    ql::test::Action(*form_, "actCleanList")->trigger();
    ql::ui::TStatusProgress::SetReportHookForTesting({});
    watch.stop();
    const QString after = form_->EmailsPaneText();
    QVERIFY(!shown.isEmpty());
    for (const QString& text : shown)
      QVERIFY2(
          text == before || text == after,
          qPrintable(QStringLiteral("showed %1 (before %2, after %3)").arg(text, before, after)));
    QVERIFY(sortReports.load() > 0);  // the bar moved inside the sort
    if (cancelAt >= 0) {
      QCOMPARE(after, before);
      QVERIFY(Lines(form_->EmailList()) == emails);
    } else {
      QVERIFY(after != before);
    }
    QVERIFY(ql::ui::MessageBoxCalls().empty());
  }

  void importRunsWithTheBarAndCancel_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("finished") << false;
    QTest::newRow("cancelled") << true;
  }
  // A large CSV is imported with the bar and Cancel shown; a cancel adds
  // nothing, else the status bar says how many addresses were added.
  void importRunsWithTheBarAndCancel() {
    QFETCH(bool, cancel);
    const QString file = config_->File("large.csv");
    QByteArray csv = "Name,Email\n";
    for (int i = 0; i < 40000; ++i)
      csv += "Name " + QByteArray::number(i) + ",user" + QByteArray::number(i) + "@example.com\n";
    ql::test::WriteFile(file, csv);
    form_->EmailList()->Add("first@x.y");
    ql::ui::QueueFileDialogAnswer({true, {file}, 1});
    ql::test::AnswerNextModal([](QDialog* dialog) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // The work rests at its first report until the window was looked at (and,
    // when cancelling, Cancel was pressed).
    std::atomic<bool> reported{false};
    std::atomic<bool> looked{false};
    ql::ui::TStatusProgress::SetReportHookForTesting([&](int, int) {
      if (reported.exchange(true)) return;
      for (int i = 0; i < 300 && !(looked && (!cancel || form_->Progress().Cancelled())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    bool barSeen = false, cancelSeen = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, form_, [&] {
      if (!reported || !form_->Busy() || looked) return;
      barSeen = Bar()->isVisible();
      cancelSeen = CancelButton()->isVisible();
      if (cancel) QTest::mouseClick(CancelButton(), Qt::LeftButton);
      looked = true;
    });
    watch.start();
    ql::test::Action(*form_, "actImport")->trigger();
    ql::ui::TStatusProgress::SetReportHookForTesting({});
    watch.stop();
    QVERIFY(barSeen);
    QVERIFY(cancelSeen);
    QVERIFY(ql::ui::MessageBoxCalls().empty());
    if (cancel) {
      QCOMPARE(Lines(form_->EmailList()), std::vector<std::string>{"first@x.y"});
      QVERIFY(!form_->HintText().contains(QStringLiteral("imported")));
    } else {
      QCOMPARE(form_->EmailList()->Count(), 40001);
      QCOMPARE(form_->HintText(),
               QLocale().toString(40000) + QStringLiteral(" addresses imported"));
    }
  }

  void cancelledOpenAddsNothing() {
    const QString file = config_->File("list.adr");
    ql::test::WriteFile(file, "a@x.y\r\nb@x.y\r\n");
    form_->EmailList()->Add("kept@x.y");
    ql::ui::QueueFileDialogAnswer({true, {file, file}, 1});
    const TSeen seen = RunHeld(ql::test::Action(*form_, "actOpenFile"), 1);
    QVERIFY(seen.busy);
    QVERIFY(seen.cancelVisible);
    QCOMPARE(form_->EmailList()->Count(), 1);
    QCOMPARE(form_->RemoveList()->Count(), 0);

    ql::ui::QueueFileDialogAnswer({true, {file, file}, 1});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 5);
  }

  void openStopsAtAnUnreadableFileKeepingTheOnesBefore() {
    const QString good = config_->File("good.adr");
    ql::test::WriteFile(good, "a@x.y\r\n");
    ql::ui::QueueFileDialogAnswer({true, {good, config_->File("missing.adr"), good}, 1});
    ql::test::Action(*form_, "actOpenFile")->trigger();
    QCOMPARE(form_->EmailList()->Count(), 1);
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
    QVERIFY(ql::ui::MessageBoxCalls().back().text.contains(QStringLiteral("missing.adr")));
  }

  void saveShowsABusyBar() {
    Fill(1000);
    ql::ui::QueueFileDialogAnswer({true, {config_->File("out.adr")}, 1});
    const TSeen seen = RunHeld(ql::test::Action(*form_, "actSaveFile"), 0);
    QVERIFY(seen.barVisible);
    QCOMPARE(seen.barMaximum, 0);  // a busy indicator: a write has no parts
    QVERIFY(!seen.cancelVisible);
    QVERIFY(seen.emailsPaneVisible);
    QCOMPARE(ql::test::ReadFile(config_->File("out.adr")).count('\n'), 1000);
  }

  void splitSaysWhatItWrote() {
    Fill(10);
    const QString folder = config_->File("parts") + '/';
    ql::test::AnswerNextModal([folder](QDialog* dialog) {
      dialog->findChild<QLineEdit*>(QStringLiteral("editFilePrefix"))->setText(QStringLiteral("p"));
      dialog->findChild<QLineEdit*>(QStringLiteral("editFolder"))->setText(folder);
      dialog->findChild<QSpinBox*>(QStringLiteral("spnNumberOfFiles"))->setValue(3);
      dialog->done(ql::ui::mrOk);
    });
    ql::test::Action(*form_, "actSplitList")->trigger();
    QVERIFY(QFile::exists(folder + "p3.adr"));
    QCOMPARE(form_->HintText(), QStringLiteral("3 files written to ") + folder);
    QVERIFY(Pane("HintPane")->isVisible());
  }

  void closingWhileWorkingWaitsForTheEnd() {
    Fill(20000);
    THeldWork held;
    QTimer::singleShot(0, form_, [&] {
      QTRY_VERIFY_WITH_TIMEOUT(held.Started(), 5000);
      form_->close();
      QVERIFY(form_->isVisible());  // not while the list is being cleaned
      held.Release();
    });
    // Once the clean has ended, the lists' unsaved lines are asked about.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Discard);
    ql::test::Action(*form_, "actCleanList")->trigger();
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(form_->EmailList()->Count(), 20000);  // cancelled by the close
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(2));
    QCOMPARE(ql::ui::MessageBoxCalls().front().text,
             QStringLiteral("Save changes to the Email List?"));
  }

  void panesFitLargeCounts() {
    for (const char* name : {"EmailsPane", "RemovesPane"}) {
      QLabel* pane = Pane(name);
      for (const QString& text :
           {QStringLiteral("10000000 Emails"), QStringLiteral("100000000 Emails"),
            QStringLiteral("100000000 Removes")}) {
        const int needed = pane->fontMetrics().horizontalAdvance(text) +
                           pane->contentsMargins().left() + pane->contentsMargins().right();
        QVERIFY2(pane->contentsRect().width() >=
                     needed - pane->contentsMargins().left() - pane->contentsMargins().right(),
                 qPrintable(QStringLiteral("%1 cut in %2").arg(text, QLatin1String(name))));
      }
    }
  }
};

QTEST_MAIN(TestMainFormWork)
#include "tst_mainform_work.moc"
