/*
 * Gives GUI tests a scratch configuration folder, a main-window fixture, a queue of scripted
 * answers for modal dialogs, file helpers and direct reads and writes of stored settings.
 * TTempConfig points XDG_CONFIG_HOME at a temporary folder for its lifetime, and the fixture
 * relies on it being in place before the form is built. AnswerNextModal and Poll share one
 * process-wide TAnswerState: answers are queued, and a 20 ms timer chain hands each one to the
 * next new visible modal dialog, or drops it with a warning after its timeout. Each stored-setting
 * helper opens its own TrsStorage on a fresh TrsRegData and closes it before returning.
 */
#include "qlGuiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <deque>

#include <QTest>

#include "qlDialogSeams.h"
#include "qlMainForm.h"
#include "rsRegData.h"
#include "rsStorage.h"

using namespace ql;
using namespace ql::ui;

namespace ql::test {

// config_ is built in the initializer list, so XDG_CONFIG_HOME already points at the scratch
// folder when the form is created below.
TMainFormFixture::TMainFormFixture() : config_(std::make_unique<TTempConfig>()) {
  ql::ui::ResetSeams();
  // Seams and the answer queue are reset before the form exists, so nothing left by an earlier
  // fixture reaches it.
  ql::ui::SetNonInteractive(true);
  ResetAnswers();
  form_ = std::make_unique<TformMain>();
  form_->show();
  // Records whether the window was exposed; the constructor itself does not fail when it was not.
  shown_ = QTest::qWaitForWindowExposed(form_.get());
}

TMainFormFixture::~TMainFormFixture() {
  // The form goes first, while the environment still points at the scratch folder, and only then
  // is the configuration restored.
  form_.reset();
  config_.reset();
}

QAction* Action(const TformMain& form, const char* name) {
  auto* action = form.findChild<QAction*>(QString::fromLatin1(name));
  // qFatal aborts the whole run rather than failing just one test.
  if (action == nullptr) qFatal("The main window has no action %s", name);
  return action;
}

namespace {

struct TPendingAnswer {
  std::function<void(QDialog*)> answer;
  // How long Poll waits for a dialog to answer before dropping this entry.
  int timeoutMs;
};

struct TAnswerState {
  std::deque<TPendingAnswer> pending;
  int answered = 0;
  bool polling = false;
  // A guarded pointer that becomes null once its dialog is destroyed. It keeps a dialog that is
  // still closing from taking a second answer.
  QPointer<QDialog> lastAnswered;
};

// A function-local static, so the shared state is created on first use.
TAnswerState& State() {
  static TAnswerState state;
  return state;
}

// waitedMs counts how long the entry at the front of the queue has been waiting.
void Poll(int waitedMs) {
  TAnswerState& s = State();
  if (s.pending.empty()) {
    // Clearing the flag lets the next AnswerNextModal start a fresh timer chain.
    s.polling = false;
    return;
  }
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  if (dialog != nullptr && dialog != s.lastAnswered && dialog->isVisible()) {
    TPendingAnswer next = std::move(s.pending.front());
    // The entry is popped and counted before its callback runs, so the queue is already up to date
    // if the answer itself queues more.
    s.pending.pop_front();
    s.lastAnswered = dialog;
    ++s.answered;
    next.answer(dialog);
    // The next entry starts with zero waited time.
    QTimer::singleShot(20, [] { Poll(0); });
    return;
  }
  // For example, with a 1000 ms timeout an entry is dropped after about 50 polls at 20 ms each,
  // and the next entry gets its full time.
  if (waitedMs >= s.pending.front().timeoutMs) {
    qWarning("AnswerNextModal: no modal dialog appeared");
    s.pending.pop_front();
    waitedMs = 0;
  }
  QTimer::singleShot(20, [waitedMs] { Poll(waitedMs + 20); });
}

// The caller owns data, and the storage keeps only a raw pointer to it. Because callers declare
// data before storage, the storage is destroyed first.
std::unique_ptr<TrsStorage> OpenStorage(std::unique_ptr<TrsRegData>& data) {
  data = std::make_unique<TrsRegData>();
  data->SetRootKey(rkCurrentUser);
  data->SetRootPath("Software\\Corvane\\Quillon");
  auto storage = std::make_unique<TrsStorage>();
  storage->SetStorageData(data.get());
  storage->Open();
  return storage;
}

}  // namespace

TTempConfig::TTempConfig() {
  // The old value is saved only if the variable is set, so an unset variable is later unset again
  // rather than being set to an empty value.
  if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) previous_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
}

// Puts back the saved value, or removes the variable if there was none.
TTempConfig::~TTempConfig() {
  if (previous_)
    qputenv("XDG_CONFIG_HOME", *previous_);
  else
    qunsetenv("XDG_CONFIG_HOME");
}

void AnswerNextModal(std::function<void(QDialog*)> answer, int timeoutMs) {
  TAnswerState& s = State();
  // Queued at the back, so answers go to dialogs in the order the calls were made.
  s.pending.push_back({std::move(answer), timeoutMs});
  // Only one timer chain runs at a time; its first poll comes after 20 ms with 20 ms already
  // counted.
  if (!s.polling) {
    s.polling = true;
    QTimer::singleShot(20, [] { Poll(20); });
  }
}

int AnsweredCount() {
  return State().answered;
}
int PendingAnswers() {
  return static_cast<int>(State().pending.size());
}
// Neither the polling flag nor the last answered dialog is cleared; a running chain stops by
// itself once it finds the queue empty.
void ResetAnswers() {
  State().pending.clear();
  State().answered = 0;
}

QStringList CutLabels(const QWidget& parent) {
  QStringList cut;
  for (const QLabel* label : parent.findChildren<QLabel*>()) {
    const QSize needed = label->sizeHint();
    // A label counts as cut when it is narrower or shorter than its size hint.
    if (label->width() < needed.width() || label->height() < needed.height())
      cut << QStringLiteral("%1: shown %2x%3, needed %4x%5")
                 .arg(label->text())
                 .arg(label->width())
                 .arg(label->height())
                 .arg(needed.width())
                 .arg(needed.height());
  }
  return cut;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A file that cannot be opened is silently skipped; Truncate replaces any earlier contents.
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // Returns empty bytes when the file cannot be opened, which is indistinguishable from an empty
  // file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<std::string> StoredString(const std::string& section, const std::string& key) {
  std::unique_ptr<TrsRegData> data;
  auto storage = OpenStorage(data);
  storage->SetRootSection(section);
  std::optional<std::string> result;
  // Returns no value when the key is absent, so a missing key is told apart from a stored empty
  // string.
  if (storage->KeyExists(key)) result = storage->ReadString(key, "");
  storage->SetOptions({});
  storage->Close();
  return result;
}

std::optional<int> StoredInteger(const std::string& section, const std::string& key) {
  std::unique_ptr<TrsRegData> data;
  auto storage = OpenStorage(data);
  storage->SetRootSection(section);
  std::optional<int> result;
  // Likewise returns no value for a missing key, rather than the default of 0.
  if (storage->KeyExists(key)) result = storage->ReadInteger(key, 0);
  storage->SetOptions({});
  storage->Close();
  return result;
}

void StoreInteger(const std::string& section, const std::string& key, int value) {
  std::unique_ptr<TrsRegData> data;
  auto storage = OpenStorage(data);
  storage->SetRootSection(section);
  // Writes unconditionally, replacing any value already stored under the key.
  storage->WriteInteger(key, value);
  storage->Close();
}

void StoreString(const std::string& section, const std::string& key, const std::string& value) {
  std::unique_ptr<TrsRegData> data;
  auto storage = OpenStorage(data);
  storage->SetRootSection(section);
  storage->WriteString(key, value);
  storage->Close();
}

}  // namespace ql::test
