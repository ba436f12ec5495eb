// quillon-gui-bench: drives the real main window (offscreen) on large
// generated lists and reports the time of Open, Domain Statistics (counting
// and showing the dialog), Clean List, selecting and deleting every line, and
// of one list refresh, Clear and Clean List taken back by Undo (time and peak
// memory), (the count update and the repaint after it), next to
// the engine's Clean List without a window and the batch tool's whole run on
// the same data; then the Import dialog on a contact export of CSV rows.
//
//   QT_QPA_PLATFORM=offscreen quillon-gui-bench [LINES...] [--csv ROWS] [--rounds N]
//                                               [--build DIR] [--keep]
//
// LINES defaults to 1000000 10000000, ROWS to 1000000 (0 skips the import).
// Clean List is timed N times (default 3), in the window and by the engine
// alone in turn, and the medians compared.
// DIR is the build tree (for bench/quillon-gen and cli/quillon-cli; default:
// the folder above this program). Without quillon-gen the data are generated
// in-process (and the import is skipped).
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qlAddressList.h"
#include "qlCleanList.h"
#include "qlDialogSeams.h"
#include "qlDomainStats.h"
#include "qlDomainStatsDlg.h"
#include "qlImportDlg.h"
#include "qlListFiles.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"

using namespace ql::ui;

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Ms(const QElapsedTimer& timer) {
  return timer.nsecsElapsed() / 1e6;
}

// Lets the window lay out and paint everything that is pending.
void Settle(QWidget* window) {
  QApplication::processEvents();
  window->repaint();
  QApplication::processEvents();
}

// A simple in-process stand-in for quillon-gen: valid addresses, repeats in
// another letter case, and some malformed lines.
void GenerateInProcess(long lines, const QString& dir) {
  QFile emails(dir + "/emails.adr");
  if (!emails.open(QIODevice::WriteOnly)) return;
  std::string chunk;
  unsigned long long state = 88172645463325252ull;
  for (long i = 0; i < lines; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const unsigned long long r = state % 100;
    if (r < 8)
      chunk += "broken line " + std::to_string(i);
    else if (r < 23 && i > 0)
      chunk += "USER" + std::to_string(state % static_cast<unsigned long long>(i)) + "@MAIL" +
               std::to_string(state % 997) + ".EXAMPLE.COM";
    else
      chunk += "user" + std::to_string(i) + "@mail" + std::to_string(state % 997) + ".example.com";
    chunk += "\r\n";
    if (chunk.size() > (1 << 20)) {
      emails.write(chunk.data(), static_cast<qint64>(chunk.size()));
      chunk.clear();
    }
  }
  emails.write(chunk.data(), static_cast<qint64>(chunk.size()));
  QFile remove(dir + "/remove.adr");
  if (remove.open(QIODevice::WriteOnly)) remove.write("user1@mail1.example.com\r\n");
  QFile domains(dir + "/domain_filter.txt");
  if (domains.open(QIODevice::WriteOnly)) domains.write("mail13.\r\n");
  QFile texts(dir + "/text_filter.txt");
  if (texts.open(QIODevice::WriteOnly)) texts.write("user7\r\n");
}

void LoadLines(ql::TAddressList& list, const QString& path) {
  if (QFile::exists(path)) list.AddLines(ql::ReadPlainLines(QFile::encodeName(path).toStdString()));
}

// A "Name:   123 kB" line of /proc/self/status, in kB (0 when missing).
long StatusKb(const char* name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(name))
      return line.mid(static_cast<int>(std::strlen(name))).trimmed().split(' ').value(0).toLong();
  return 0;
}

// Resets the peak resident size (VmHWM) to the current one.
void ResetPeakRss() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

struct TRefreshTimes {
  double countUpdateMax = 0;
  double countUpdateMedian = 0;
  double repaintMax = 0;
};

// One refresh is the Email List's change notification: a count update of the
// list box, the pane text and the enabled states.
TRefreshTimes MeasureRefresh(TformMain& form) {
  std::vector<double> updates;
  std::vector<double> repaints;
  ql::TAddressList& emails = *form.EmailList();
  for (int i = 0; i < 21; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (i % 2 == 0) {
      emails.BeginUpdate();  // notifies once, count unchanged
      emails.EndUpdate();
    } else {
      emails.Add("refresh" + std::to_string(i) + "@example.com");  // count changes
    }
    updates.push_back(Ms(timer));
    timer.restart();
    Settle(&form);
    repaints.push_back(Ms(timer));
  }
  std::sort(updates.begin(), updates.end());
  TRefreshTimes t;
  t.countUpdateMax = updates.back();
  t.countUpdateMedian = updates[updates.size() / 2];
  t.repaintMax = *std::max_element(repaints.begin(), repaints.end());
  return t;
}

// Runs show (which opens a modal dialog) and, once the dialog is shown and
// painted, hands it to answer. Returns the time from the start to the
// dialog's first paint.
double TimeToModal(const std::function<void()>& show, const std::function<void(QDialog*)>& answer) {
  QElapsedTimer timer;
  double shown = -1;
  std::function<void()> poll;
  poll = [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QTimer::singleShot(1, poll);
      return;
    }
    dialog->repaint();
    shown = Ms(timer);
    answer(dialog);
  };
  timer.start();
  QTimer::singleShot(0, poll);
  show();
  return shown;
}

// Domain Statistics on the Email List: counting plus the dialog's first paint
// (and, apart, the counting alone).
double MeasureDomainStats(TformMain& form, double& countOnly) {
  QElapsedTimer timer;
  timer.start();
  const ql::TDomainStats counted = ql::CountDomains(*form.EmailList());
  countOnly = Ms(timer);
  return TimeToModal(
      [&form] { ql::ui::ExecDomainStats(&form, *form.EmailList(), *form.DomainFilterList()); },
      [](QDialog* dialog) { dialog->reject(); });
}

// File > Import... of a CSV export into an empty Email List.
void MeasureImport(const QString& buildDir, long rows, const QString& dir) {
  const QString gen = buildDir + "/bench/quillon-gen";
  if (rows <= 0 || !QFileInfo(gen).isExecutable()) return;
  QElapsedTimer timer;
  timer.start();
  if (QProcess::execute(gen, {QString::number(rows), dir, "--csv"}) != 0) return;
  std::printf("\n== Import of %ld CSV rows (%.0f ms to generate)\n", rows, Ms(timer));
  qputenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit());
  TformMain form;
  form.show();
  Settle(&form);
  ql::ui::QueueFileDialogAnswer({true, {dir + "/contacts.csv"}, 1});
  QElapsedTimer importTimer;
  const double preview =
      TimeToModal([&form] { ql::ui::ExecImport(&form, *form.EmailList()); },
                  [&importTimer](QDialog* dialog) {
                    importTimer.start();
                    dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
                  });
  const double import = Ms(importTimer);
  timer.restart();
  Settle(&form);
  std::printf("Import dialog shown with its preview          %9.1f ms\n", preview);
  std::printf("Import (%d addresses into the Email List)  %9.1f ms  + paint %6.1f ms\n",
              form.EmailList()->Count(), import, Ms(timer));
  std::fflush(stdout);
}

void RunOne(long lines, const QString& buildDir, bool keep, int cleanRounds) {
  QTemporaryDir work;
  work.setAutoRemove(!keep);
  const QString data = work.filePath("data");
  QDir().mkpath(data);
  qputenv("XDG_CONFIG_HOME", work.filePath("config").toLocal8Bit());

  QElapsedTimer timer;
  timer.start();
  const QString gen = buildDir + "/bench/quillon-gen";
  bool generated = false;
  if (QFileInfo(gen).isExecutable()) {
    generated = QProcess::execute(gen, {QString::number(lines), data}) == 0;
  }
  if (!generated) GenerateInProcess(lines, data);
  std::printf("\n== %ld lines (%s, %.0f ms to generate)\n", lines,
              generated ? "quillon-gen" : "in-process generator", Ms(timer));
  const QString emailsFile = data + "/emails.adr";

  // The engine alone, as the batch tool runs it, on the list read afresh.
  // Memory the engine's Clean List needs beyond the process before the list
  // was read (nothing kept for undo), the first time: the reference for the
  // window's.
  std::vector<double> engineCleans;
  int engineLeft = 0;
  const long rssEngineStart = StatusKb("VmRSS:");
  long rssEnginePeak = 0;
  const auto runEngine = [&] {
    ResetPeakRss();
    ql::TAddressList emails, removes, domains, texts;
    removes.SetSorted(true);
    ql::OpenListFiles({QFile::encodeName(data + "/remove.adr").toStdString()}, false, removes);
    LoadLines(domains, data + "/domain_filter.txt");
    LoadLines(texts, data + "/text_filter.txt");
    ql::OpenListFiles({QFile::encodeName(emailsFile).toStdString()}, false, emails);
    ql::TNullProgress progress;
    timer.restart();
    ql::CleanList(emails, domains, texts, removes, progress);
    engineCleans.push_back(Ms(timer));
    engineLeft = emails.Count();
    if (rssEnginePeak == 0) rssEnginePeak = StatusKb("VmHWM:");
  };
  runEngine();

  TformMain form;
  form.show();
  Settle(&form);
  LoadLines(*form.DomainFilterList(), data + "/domain_filter.txt");
  LoadLines(*form.TextFilterList(), data + "/text_filter.txt");
  form.PagesWidget()->setCurrentIndex(1);
  ql::ui::QueueFileDialogAnswer({true, {data + "/remove.adr"}, 1});
  form.findChild<QAction*>(QStringLiteral("actOpenFile"))->trigger();
  form.PagesWidget()->setCurrentIndex(0);
  Settle(&form);

  const long rssWindowStart = StatusKb("VmRSS:");
  timer.restart();
  ql::ui::QueueFileDialogAnswer({true, {emailsFile}, 1});
  form.findChild<QAction*>(QStringLiteral("actOpenFile"))->trigger();
  const double open = Ms(timer);
  timer.restart();
  Settle(&form);
  const double openPaint = Ms(timer);
  const int loaded = form.EmailList()->Count();

  const TRefreshTimes big = MeasureRefresh(form);
  double statsCount = 0;
  const double stats = MeasureDomainStats(form, statsCount);

  // Clear of the whole list and its undo, each with the peak resident size
  // while it runs (the peak mark is reset first).
  QAction* undo = form.findChild<QAction*>(QStringLiteral("actUndo"));
  QAction* redo = form.findChild<QAction*>(QStringLiteral("actRedo"));
  const long rssLoaded = StatusKb("VmRSS:");
  ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Yes);
  ResetPeakRss();
  timer.restart();
  form.findChild<QAction*>(QStringLiteral("actClearEmails"))->trigger();
  const double clear = Ms(timer);
  const long rssClearPeak = StatusKb("VmHWM:");
  Settle(&form);
  ResetPeakRss();
  timer.restart();
  undo->trigger();
  const double undoClear = Ms(timer);
  const long rssUndoClearPeak = StatusKb("VmHWM:");
  const int undoneClear = form.EmailList()->Count();
  Settle(&form);

  // Memory of the window's Clean List: the resident size before it and the
  // peak while it runs (the peak mark is reset first).
  const long rssBefore = StatusKb("VmRSS:");
  ResetPeakRss();
  std::vector<double> cleans;
  timer.restart();
  form.findChild<QAction*>(QStringLiteral("actCleanList"))->trigger();
  cleans.push_back(Ms(timer));
  const long rssPeak = StatusKb("VmHWM:");
  timer.restart();
  Settle(&form);
  const double cleanPaint = Ms(timer);
  const int left = form.EmailList()->Count();

  // Undo and redo of the Clean List.
  const long rssCleaned = StatusKb("VmRSS:");
  ResetPeakRss();
  timer.restart();
  undo->trigger();
  const double undoClean = Ms(timer);
  const long rssUndoCleanPeak = StatusKb("VmHWM:");
  const int undoneClean = form.EmailList()->Count();
  Settle(&form);
  timer.restart();
  redo->trigger();
  const double redoClean = Ms(timer);
  Settle(&form);
  const long rssAfterRedo = StatusKb("VmRSS:");

  // More rounds, the engine's and the window's in turn (the window's list
  // taken back by Undo first), for medians: single runs vary.
  for (int round = 1; round < cleanRounds; ++round) {
    undo->trigger();
    Settle(&form);
    runEngine();
    timer.restart();
    form.findChild<QAction*>(QStringLiteral("actCleanList"))->trigger();
    cleans.push_back(Ms(timer));
    Settle(&form);
  }
  const double clean = Median(cleans);
  const double engineClean = Median(engineCleans);

  // Move to Remove List: the first 100000 lines (the Remove List refreshes
  // after every address it takes).
  TVirtualListBox* box = form.EmailListBox();
  const int moveCount = std::min(100000, form.EmailList()->Count());
  double move = 0;
  if (moveCount > 0) {
    box->selectionModel()->select(
        QItemSelection(box->model()->index(0, 0), box->model()->index(moveCount - 1, 0)),
        QItemSelectionModel::ClearAndSelect);
    timer.restart();
    form.findChild<QAction*>(QStringLiteral("actMoveToRemoveList"))->trigger();
    move = Ms(timer);
    Settle(&form);
  }
  const int afterMove = form.EmailList()->Count();

  timer.restart();
  form.EmailListBox()->selectAll();
  const double selectAll = Ms(timer);
  timer.restart();
  form.findChild<QAction*>(QStringLiteral("actDeleteEmail"))->trigger();
  const double deleteAll = Ms(timer);
  timer.restart();
  Settle(&form);
  const double deletePaint = Ms(timer);

  // The batch tool on the same data (whole run: read, clean, write).
  double cli = -1;
  const QString cliPath = buildDir + "/cli/quillon-cli";
  if (QFileInfo(cliPath).isExecutable()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    timer.restart();
    process.start(cliPath, {"clean", "-o", work.filePath("cli-out.adr"), "--remove",
                            data + "/remove.adr", "--domains", data + "/domain_filter.txt",
                            "--text", data + "/text_filter.txt", emailsFile});
    process.waitForFinished(-1);
    cli = process.exitCode() == 0 ? Ms(timer) : -1;
    process.readAllStandardOutput();
  }

  std::printf("open (read %d lines into the Email List)   %9.1f ms  + first paint %6.1f ms\n",
              loaded, open, openPaint);
  std::printf(
      "refresh (count update), median / max       %9.3f ms / %.3f ms; repaint after it max %.1f "
      "ms\n",
      big.countUpdateMedian, big.countUpdateMax, big.repaintMax);
  std::printf("Domain Statistics shown (count + first paint) %8.1f ms  (counting alone %.1f ms)\n",
              stats, statsCount);
  std::printf("Clean List in the window (%d left)        %9.1f ms  + paint %6.1f ms\n", left, clean,
              cleanPaint);
  std::printf("Clean List in the window, memory: %ld MB resident before, %ld MB peak\n",
              rssBefore / 1024, rssPeak / 1024);
  std::printf(
      "Clean List memory beyond the process before the list was read: engine alone %ld MB, "
      "window (with undo kept) %ld MB; window after Clean List, holding its undo: %ld MB\n",
      (rssEnginePeak - rssEngineStart) / 1024, (rssPeak - rssWindowStart) / 1024,
      (rssCleaned - rssWindowStart) / 1024);
  std::printf("Clear (%d lines) %9.1f ms, peak %ld MB (resident before: %ld MB)\n", loaded, clear,
              rssClearPeak / 1024, rssLoaded / 1024);
  std::printf("Undo Clear (%d lines back)                 %9.1f ms, peak %ld MB\n", undoneClear,
              undoClear, rssUndoClearPeak / 1024);
  std::printf(
      "Undo Clean List (%d lines back)            %9.1f ms, peak %ld MB (resident before: %ld "
      "MB)\n",
      undoneClean, undoClean, rssUndoCleanPeak / 1024, rssCleaned / 1024);
  std::printf("Redo Clean List                             %9.1f ms, resident after: %ld MB\n",
              redoClean, rssAfterRedo / 1024);
  std::printf("Clean List, engine alone (%d left)        %9.1f ms  -> window / engine = %.2f\n",
              engineLeft, engineClean, engineClean > 0 ? clean / engineClean : 0.0);
  if (cleanRounds > 1) {
    std::printf("Clean List, medians of %d rounds; window/engine ms by round:", cleanRounds);
    for (size_t r = 0; r < cleans.size(); ++r)
      std::printf(" %.0f/%.0f=%.2f", cleans[r], engineCleans[r], cleans[r] / engineCleans[r]);
    std::printf("\n");
  }
  if (cli >= 0)
    std::printf(
        "quillon-cli clean, whole run (read+clean+write) %6.1f ms  -> window clean / cli = %.2f\n",
        cli, clean / cli);
  else
    std::printf("quillon-cli clean: not found at %s\n", qPrintable(cliPath));
  std::printf("select all                                  %9.1f ms\n", selectAll);
  std::printf("Move to Remove List (%d lines, Remove List now %d) %6.1f ms\n", moveCount,
              form.RemoveList()->Count(), move);
  std::printf("Delete all selected (%d lines)            %9.1f ms  + paint %6.1f ms\n", afterMove,
              deleteAll, deletePaint);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ql::ui::SetNonInteractive(true);
  std::vector<long> sizes;
  QString buildDir = QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
  bool keep = false;
  long csvRows = 1000000;
  int cleanRounds = 3;
  const QStringList args = QCoreApplication::arguments().mid(1);
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--build" && i + 1 < args.size())
      buildDir = args[++i];
    else if (args[i] == "--csv" && i + 1 < args.size())
      csvRows = args[++i].toLong();
    else if (args[i] == "--rounds" && i + 1 < args.size())
      cleanRounds = std::max(1, args[++i].toInt());
    else if (args[i] == "--keep")
      keep = true;
    else if (args[i].toLong() > 0)
      sizes.push_back(args[i].toLong());
  }
  if (sizes.empty()) sizes = {1000000, 10000000};
  for (long lines : sizes) RunOne(lines, buildDir, keep, cleanRounds);
  QTemporaryDir csvDir;
  csvDir.setAutoRemove(!keep);
  MeasureImport(buildDir, csvRows, csvDir.path());
  return 0;
}
