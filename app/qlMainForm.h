// qlMainForm: TformMain, the main window (instance formMain).
//
// Shows its document (qlDocument.h: the four lists of a run, their changed
// marks, the undo history and the running command's state): the Email List
// and the Remove List on the two pages of Pages through virtual list boxes.
// Routes every command to the active list (the Email List while the first
// page is shown, else the Remove List; Clean List, Move to Remove List and
// Split List always work on the Email List), shows counts and a progress bar
// in its status bar and keeps its settings.
//
// Lifecycle: the constructor builds the window and activates its settings
// storage (which loads the stored tree); the first show has the document make
// the lists and restores filters, placement, window state and toolbar
// positions; later shows do nothing. The shutdown routine runs once, from the
// destructor (or earlier through Shutdown(), after which the document has
// released the lists and the window only waits to be destroyed): it stores
// filters, placement and state through the storage, then the tool bar
// positions directly in the registry store.
// Placement: "Width", "Height", "Left" and "Top" are the size and position
// of the window without the window manager's frame (the one reference point
// that can be read and set alike before the frame is known); a restored
// window's title bar is kept on the available screen area.
// Every command runs inside RunCommand: an exception ends the command and its
// message is shown in a message box; the window goes on. Every change a
// command makes to the Email List or the Remove List is kept as one step for
// Edit > Undo and Redo (qlMainFormUndo.cpp, the engine's qlUndo.h); long
// commands that change a list run through RunRecordedWork.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qlAddressList.h"
#include "qlDocument.h"
#include "qlFileContent.h"
#include "qlUndo.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;

namespace ql {
class TCheckData;
class TrsRegData;
class TrsStorage;
}  // namespace ql

namespace ql::ui {

class TAddressListModel;
class TRecentFiles;
class TStatusProgress;
class TVirtualListBox;
class TZemra2Banner;

// Test seam: runs on the worker thread before the work of every long command.
void SetWorkStartHookForTesting(std::function<void()> hook);

class TformMain final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TformMain(QWidget* parent = nullptr);
  ~TformMain() override;

  // Runs the shutdown routine now (it runs once; the destructor calls it).
  void Shutdown();
  // The files named on the command line: opened into the Email List (whose
  // page is shown) as File > Open does, a file whose every non-empty line has
  // the quoted form "E","" in the quoted format. An error is shown as a
  // command's and ends the opening. Does nothing before the first show.
  void OpenStartFiles(const QStringList& files);

  // Whether a list holds changes that no file holds: every change sets it,
  // Save clears it, Open (also from Recent Files, a drop or the command line)
  // leaves it as it was (a list that held only what files hold still does).
  // An empty list never has changes. Closing the window asks to save such a
  // list; quitting on a termination signal does not.
  bool ListModified(const ql::TAddressList* list) const { return document_.Changed(list); }
  // The lists opened or saved lately and the dialogs' start folder.
  const TRecentFiles& RecentFiles() const { return *recent_; }

  // --- state, for the program's tests and tools
  const TDocument& Document() const { return document_; }
  bool Initialised() const { return document_.ListsMade(); }
  ql::TAddressList* EmailList() const { return document_.EmailList(); }
  ql::TAddressList* RemoveList() const { return document_.RemoveList(); }
  ql::TAddressList* DomainFilterList() const { return document_.DomainFilterList(); }
  ql::TAddressList* TextFilterList() const { return document_.TextFilterList(); }
  // The active list and list box (see the class comment).
  ql::TAddressList* ActiveList() const;
  TVirtualListBox* ActiveListBox() const;
  TVirtualListBox* EmailListBox() const { return lstEmails_; }
  TVirtualListBox* RemoveListBox() const { return lstRemoves_; }
  QTabWidget* PagesWidget() const { return pages_; }
  QString EmailsPaneText() const;
  QString RemovesPaneText() const;
  QString ClockText() const;
  ql::ui::TStatusProgress& Progress() const { return *cleanProgress_; }
  // The status bar's hint pane: status tips and the messages of commands.
  QString HintText() const;
  // True while a long command works (see RunWork).
  bool Busy() const { return document_.Busy(); }
  QFileDialog& OpenDialog() const { return *openDialog_; }
  QFileDialog& SaveDialog() const { return *saveDialog_; }
  TrsStorage& Storage() const { return *storage_; }
  QToolBar* MenuBarToolBar() const { return tbrMenuBar_; }
  QToolBar* StandardToolBar() const { return tbrStandard_; }

  // The name filters of the file dialogs made from a "Description|patterns|..."
  // filter string (patterns joined by ';', "*.*" meaning every file).
  static QStringList NameFiltersFromFilterString(const QString& filter);
  // "h:nn AM/PM" for a time.
  static QString ClockTextFor(const QTime& time);
  // "1 Email" / "N Emails", "1 Remove" / "N Removes".
  static QString CountText(int count, const QString& singular);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  QMenu* createPopupMenu() override;

 private:
  // --- construction (qlMainForm.cpp)
  void createActions();
  QAction* createAction(const char* name, const QString& category, const QString& caption,
                        const QString& hint, const QString& longHint, const QKeySequence& shortcut,
                        int imageIndex, bool enabled, void (TformMain::*handler)());
  void createMenus();
  void createToolBars();
  void createPages();
  void createBanner();
  void createStatusBar();
  void createFileDialogs();
  void createStorage();
  void applyLook();

  // --- lists and enabled states (qlMainFormLists.cpp)
  void EmailListRefresh();
  // Shows a list's count in its pane, which grows to fit it.
  static void ShowCount(QLabel* pane, int count, const QString& singular);
  void RemoveListRefresh();
  void lstEmailsClick();
  void lstRemovesClick();
  void PagesChange(int index);
  // Sets every action's enabled state from the lists, the page shown, its
  // selection and whether a command works (the one place that decides it).
  void UpdateActions();
  // Selects the rows of box in ranges (first, last; within its rows), makes
  // the first one current and scrolls it into view.
  void SelectLines(TVirtualListBox& box, const std::vector<std::pair<int, int>>& ranges);
  void UpdateClock();

  // --- long commands (qlMainFormWork.cpp)
  // Runs work on a worker thread; meanwhile the window repaints, shows the
  // progress bar (and, when cancellable, the Cancel button, also pressed by
  // Escape), the wait cursor and takes no other input. Returns false when the
  // work was cancelled; an exception of the work is rethrown here. The work
  // may change a list only while its list box is frozen (FreezeListBox) and
  // its change handler only counts (WatchList); else it only reads.
  bool RunWork(bool cancellable, const std::function<void()>& work);
  // A long command that changes list, kept as one undo step named command:
  // every list is settled, the list's box frozen and its change handler only
  // counts while work runs (cancellable, through RunWork); work returns the
  // change it made, and when it throws it has put the list back itself. A
  // cancel that came as the work ended takes the change back. Then the box
  // and the panes follow the list again, the step is kept (when the work was
  // done or failed), and a failure is rethrown. The list's changed mark is
  // as it was when keepsMark is set or the work did not end, else the
  // change handler's. With countsFollow the list's pane follows its count
  // while the work runs, else it shows the count from before until the list
  // is in its final state (or back). Returns false when the work was
  // cancelled.
  bool RunRecordedWork(ql::TAddressList& list, const QString& command, bool keepsMark,
                       bool countsFollow, const std::function<ql::TListChange()>& work);

  // --- commands (qlMainFormCommands.cpp)
  void RunCommand(void (TformMain::*command)());
  void actOpenFileExecute();
  void actSaveFileExecute();
  void actOpenFileAccept(const QStringList& files, int filterIndex);
  void actSaveFileAccept(const QString& file, int filterIndex);
  void actExitExecute();
  void actAddEmailExecute();
  void actEditEmailExecute();
  void actDeleteEmailExecute();
  void actClearEmailsExecute();
  void actMoveToRemoveListExecute();
  void actCleanListExecute();
  void actAdvCleaningExecute();
  void actSplitListExecute();
  void actAboutExecute();
  void actHelpContentsExecute();
  void actImportExecute();
  void actDomainStatsExecute();
  // Cleaning > Check Domains... (qlMainFormDomains.cpp)
  void actCheckDomainsExecute();
  uint64_t TakeAddressesOfDomains(const std::vector<std::string>& domains, bool toRemoveList);
  void actConvertDomainsToAsciiExecute();
  void actConvertDomainsToUnicodeExecute();
  // Convert Domains of the active list into A-labels or U-labels.
  void ConvertDomains(bool toAscii);
  // Sets the option of the Advanced Cleaning dialog; the Email List shows
  // its lines as Clean List will judge them.
  void SetKeepInternational(bool keep);
  void actCheckListExecute();
  void actCompareListsExecute();
  // The edits the main window's commands and the Check List dialog share,
  // each kept as one undo step: the lines at indices (ascending) of the Email
  // List go to the Remove List; the lines at indices of list are deleted;
  // the lines of the Email List at the given indices are replaced in place.
  void MoveLinesToRemoveList(const std::vector<int>& indices);
  void DeleteLines(ql::TAddressList& list, const std::vector<int>& indices);
  void ReplaceLines(const std::vector<std::pair<int, std::string>>& lines, const QString& command);
  // Asks for a file to read as File > Open does (its folder remembered, the
  // quoted format offered for a file of quoted lines): the file and whether
  // it is read in the quoted format, or nothing when cancelled.
  std::optional<std::pair<QString, bool>> ChooseListFile();
  // Whether to read files in the quoted format after all (asked when every
  // line of some of them has the quoted form).
  bool AskQuotedFormat(const QStringList& files);

  // --- opening files, recent files and drops (qlMainFormFiles.cpp,
  // qlMainFormDrop.cpp) and the question on closing (qlMainFormExit.cpp)
  // Opens files into target, file after file, on a worker thread: in the
  // quoted format, the plain one, or (nullopt) the one each file has. Every
  // file read is remembered in Recent Files.
  // A file that looks binary is asked about first (default: not opened); a
  // file whose reading stopped at a NUL byte is told about afterwards, with
  // the offset and the bytes not read.
  void OpenFiles(ql::TAddressList& target, const QStringList& files, std::optional<bool> quoted);
  // Asks whether to open a file that looks binary; stop: its first NUL byte.
  bool OpenBinaryFile(const QString& file, const std::optional<ql::TNulStop>& stop);
  void RememberFile(const QString& file, bool quoted);
  void RememberFolderOf(const QString& file);
  void LoadRecentFiles();
  void SaveRecentFiles();
  // Stores Recent Files and rebuilds its menu.
  void StoreRecentFiles();
  // True while the lists exist and no long command runs.
  bool TakesListCommands() const;
  QMenu* createRecentFilesMenu();
  void RecentFilesChanged();
  void OpenRecentFile(int index);
  void actClearRecentFilesExecute();
  void installDropTargets();
  void DropFiles(int page, const QStringList& files);
  // Asks to save every list with changes; false when the user cancels (also
  // by cancelling the Save dialog or when saving fails).
  bool AskToSaveChanges();

  // --- undo and redo (qlMainFormUndo.cpp)
  using TChanges = TDocument::TChanges;
  void createUndoActions();
  void createUndoMenu();
  void actUndoExecute();
  void actRedoExecute();
  // Keeps the changes a command made as one step named after the command
  // (nothing when it changed nothing).
  void PushUndo(const QString& command, TChanges changes);
  void UpdateUndoActions();
  // Copies the rows in view of box (from list) to shown and makes box read
  // them from there, so the list itself may change on a worker thread; Thaw
  // makes it read the list again.
  void FreezeListBox(TVirtualListBox* box, const ql::TAddressList& list, ql::TAddressList& shown);
  void ThawListBox(TVirtualListBox* box, const ql::TAddressList& list);
  // The refresh routine of list as its change handler (or, during a long
  // command, only the count for the pane when countsFollow, else nothing).
  void WatchList(ql::TAddressList& list, bool working, bool countsFollow = true);
  // The list box showing list and its refresh routine.
  TVirtualListBox* ListBoxOf(const ql::TAddressList& list) const;
  void RefreshList(const ql::TAddressList& list);

  // --- settings (qlMainFormSettings.cpp)
  void FormShow();
  void FormDestroy();
  void CheckTitleBarOnceFramed(std::optional<QPoint> restored);
  void LoadToolbarPositions();
  void SaveToolbarPositions();

  // Actions, in the order of the window's action list (found by object name,
  // e.g. "actCleanList").
  QAction* actExit_ = nullptr;
  QAction* actOpenFile_ = nullptr;
  QAction* actSaveFile_ = nullptr;
  QAction* actAddEmail_ = nullptr;
  QAction* actEditEmail_ = nullptr;
  QAction* actDeleteEmail_ = nullptr;
  QAction* actClearEmails_ = nullptr;
  QAction* actAdvCleaning_ = nullptr;
  QAction* actCleanList_ = nullptr;
  QAction* actMoveToRemoveList_ = nullptr;
  QAction* actSplitList_ = nullptr;
  QAction* actAbout_ = nullptr;
  QAction* actHelpContents_ = nullptr;
  QAction* actImport_ = nullptr;
  QAction* actDomainStats_ = nullptr;
  QAction* actCheckDomains_ = nullptr;
  QAction* actConvertDomainsToAscii_ = nullptr;
  QAction* actConvertDomainsToUnicode_ = nullptr;
  QAction* actCheckList_ = nullptr;
  QAction* actCompareLists_ = nullptr;

  // The tables of Check List, loaded by its first run.
  std::unique_ptr<const ql::TCheckData> checkData_;

  // The registry back end outlives the storage bound to it (declared first).
  std::unique_ptr<TrsRegData> regData_;
  std::unique_ptr<TrsStorage> storage_;

  // What the window shows and its commands change.
  TDocument document_;
  // Above zero while a command runs: its changes are marked by the steps it
  // records; a change of a list outside any command marks the list at once.
  int commandDepth_ = 0;
  class TCommandScope;

  // Widgets (owned by the window through Qt parenthood).
  QToolBar* tbrMenuBar_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QToolBar* tbrStandard_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* tabEmailList_ = nullptr;
  QWidget* tabRemoveList_ = nullptr;
  TVirtualListBox* lstEmails_ = nullptr;
  TVirtualListBox* lstRemoves_ = nullptr;
  TAddressListModel* emailsModel_ = nullptr;
  TAddressListModel* removesModel_ = nullptr;
  TZemra2Banner* banner_ = nullptr;
  QLabel* emailsPane_ = nullptr;
  QLabel* removesPane_ = nullptr;
  QLabel* hintPane_ = nullptr;
  QProgressBar* cleanProgressBar_ = nullptr;
  QPushButton* btnCancelWork_ = nullptr;
  QLabel* clockStatus_ = nullptr;
  QTimer* clockTimer_ = nullptr;
  std::unique_ptr<ql::ui::TStatusProgress> cleanProgress_;

  std::unique_ptr<TRecentFiles> recent_;
  QMenu* mnuRecentFiles_ = nullptr;
  QAction* actClearRecentFiles_ = nullptr;

  // Undo and redo of the Email List and the Remove List.
  QAction* actUndo_ = nullptr;
  QAction* actRedo_ = nullptr;

  // The file dialogs live as long as the window, so the chosen file type
  // carries over from one use to the next.
  QFileDialog* openDialog_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;
};

}  // namespace ql::ui
