// Shared helpers of the GUI tests.
//
//  - TTempConfig points XDG_CONFIG_HOME at a fresh temporary folder for the
//    life of the object (so the per-user settings store starts empty) and
//    puts the previous value back afterwards.
//  - AnswerNextModal waits (from the event loop) for a modal dialog to become
//    the active modal widget and hands it to a function that fills it in and
//    closes it; AnsweredCount tells how many were answered.
//  - Action finds one of the main window's actions by its object name.
//  - Small file helpers and the settings read-back through a fresh storage.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QDialog;
class QWidget;

namespace ql::ui {
class TformMain;
}

namespace ql::test {

class TTempConfig final {
 public:
  TTempConfig();
  ~TTempConfig();
  TTempConfig(const TTempConfig&) = delete;
  TTempConfig& operator=(const TTempConfig&) = delete;
  QString Path() const { return dir_.path(); }
  // A path inside the temporary folder.
  QString File(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  std::optional<QByteArray> previous_;
};

// The fixture of the main window's tests: a fresh settings folder, the
// dialog seams reset and non-interactive, answers reset, and the window
// created and shown (Shown() tells whether it was exposed). The window goes
// before the settings folder.
class TMainFormFixture final {
 public:
  TMainFormFixture();
  ~TMainFormFixture();
  TMainFormFixture(const TMainFormFixture&) = delete;
  TMainFormFixture& operator=(const TMainFormFixture&) = delete;
  bool Shown() const { return shown_; }
  ql::ui::TformMain* Form() const { return form_.get(); }
  TTempConfig& Config() const { return *config_; }

 private:
  std::unique_ptr<TTempConfig> config_;
  std::unique_ptr<ql::ui::TformMain> form_;
  bool shown_ = false;
};

// Within timeoutMs, the next modal dialog that opens is passed to answer (which
// must close it, e.g. with done()). Several calls queue up in order.
void AnswerNextModal(std::function<void(QDialog*)> answer, int timeoutMs = 5000);
// Dialogs answered since the last ResetAnswers, and pending answers.
int AnsweredCount();
int PendingAnswers();
void ResetAnswers();

// The main window's action of that object name ("actCleanList"); a missing
// one ends the test run with a message.
QAction* Action(const ql::ui::TformMain& form, const char* name);

// The labels below parent narrower or lower than their text needs, as
// "text: shown WxH, needed WxH" (none when every label is whole).
QStringList CutLabels(const QWidget& parent);

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Reads a value of the stored settings through a fresh storage of the
// program's settings root ("formMain.Properties" and the like as section).
std::optional<std::string> StoredString(const std::string& section, const std::string& key);
std::optional<int> StoredInteger(const std::string& section, const std::string& key);
// Writes values into the stored settings through a fresh storage.
void StoreInteger(const std::string& section, const std::string& key, int value);
void StoreString(const std::string& section, const std::string& key, const std::string& value);

}  // namespace ql::test
