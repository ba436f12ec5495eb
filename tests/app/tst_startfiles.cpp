// The files named on the command line: opened into the Email List at start as
// File > Open does, each file's format recognised from its lines.
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"

using namespace ql::ui;

// Each test gets a fresh temporary configuration and a fresh main form, and its dialog seams are
// reset before the form is built.
class TestStartFiles final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
  std::unique_ptr<TformMain> form_;

  // Copies the list's lines by index, from 0 to Count() - 1, so that a whole list can be compared
  // with one QCOMPARE.
  static QStringList Lines(const ql::TAddressList* list) {
    QStringList lines;
    for (int i = 0; i < list->Count(); ++i) lines << QString::fromStdString(list->GetString(i));
    return lines;
  }

 private slots:
  // The form is destroyed after every test, so the application must not quit when that last window
  // closes.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Order matters: the configuration exists and the seams are reset and non-interactive before the
  // form is constructed, so the form starts under them.
  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::ui::SetNonInteractive(true);
    form_ = std::make_unique<TformMain>();
  }

  void cleanup() {
    form_.reset();
    // Runs after the form is gone, so any dialog the form raised while closing is counted too. The
    // failure message lists every unanswered call, one per line.
    QVERIFY2(ql::ui::UnansweredCalls().isEmpty(),
             qPrintable(ql::ui::UnansweredCalls().join(QLatin1Char('\n'))));
    config_.reset();
  }

  // Three files: the plain file keeps its empty line (3 lines), and the quoted file loses its
  // quotes and its empty line (2 lines). The third file has one plain line among quoted ones, so
  // it is read as plain and its quoted line stays verbatim (2 lines). That makes 7 lines in file
  // order, unsorted.
  void opensEveryFileInItsFormatIntoTheEmailList() {
    const QString plain = config_->File("plain.adr");
    const QString quoted = config_->File("quoted.adr");
    const QString looksQuoted = config_->File("mixed.txt");
    ql::test::WriteFile(plain, "b@x.y\r\nA@x.y\r\n\r\n");
    ql::test::WriteFile(quoted, "\"q@x.y\",\"\"\r\n\r\n\"r@x.y\",\"\"\r\n");
    ql::test::WriteFile(looksQuoted, "\"s@x.y\",\"\"\r\nt@x.y\r\n");  // one plain line: plain
    form_->show();
    form_->PagesWidget()->setCurrentIndex(1);  // the files go to the Email List all the same
    form_->OpenStartFiles({plain, quoted, looksQuoted});
    QCOMPARE(Lines(form_->EmailList()),
             QStringList({"b@x.y", "A@x.y", "", "q@x.y", "r@x.y", "\"s@x.y\",\"\"", "t@x.y"}));
    // Nothing from the start files goes to the Remove List.
    QCOMPARE(form_->RemoveList()->Count(), 0);
    QCOMPARE(form_->PagesWidget()->currentIndex(), 0);
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("7 Emails"));
    QVERIFY(ql::ui::MessageBoxCalls().empty());
  }

  // The second of three files is missing. One error box is shown, and the third file is then never
  // read.
  void aMissingFileIsShownAndEndsTheOpening() {
    const QString first = config_->File("first.adr");
    const QString missing = config_->File("missing.adr");
    const QString last = config_->File("last.adr");
    ql::test::WriteFile(first, "a@x.y\r\n");
    ql::test::WriteFile(last, "z@x.y\r\n");
    form_->show();
    // This answers the single error box; cleanup fails if any box is left unanswered.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    form_->OpenStartFiles({first, missing, last});
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(1));
    QCOMPARE(ql::ui::MessageBoxCalls().back().text,
             QStringLiteral("Cannot open file ") + missing +
                 QStringLiteral(": No such file or directory"));
    QCOMPARE(ql::ui::MessageBoxCalls().back().buttons, ql::ui::TMessageButtons::Ok);
    QCOMPARE(ql::ui::MessageBoxCalls().back().icon, ql::ui::TMessageIcon::Error);
    QCOMPARE(Lines(form_->EmailList()), QStringList({"a@x.y"}));
    QVERIFY(form_->isVisible());
  }

  // Before the first show, EmailList() is still null and the call does nothing. After the show, an
  // empty file list opens nothing and shows no box.
  void nothingHappensBeforeTheFirstShowOrWithoutFiles() {
    const QString file = config_->File("a.adr");
    ql::test::WriteFile(file, "a@x.y\r\n");
    form_->OpenStartFiles({file});  // the lists do not exist yet
    QVERIFY(form_->EmailList() == nullptr);
    form_->show();
    form_->OpenStartFiles({});
    QCOMPARE(form_->EmailList()->Count(), 0);
    QVERIFY(ql::ui::MessageBoxCalls().empty());
  }
};

QTEST_MAIN(TestStartFiles)
#include "tst_startfiles.moc"
