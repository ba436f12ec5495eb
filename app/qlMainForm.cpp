// Construction of the main window, in named steps.
#include "qlMainForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "Zemrav2Banner.h"
#include "qlCheckData.h"
#include "qlElidedLabel.h"
#include "qlFormSettings.h"
#include "qlListModels.h"
#include "qlListModelsView.h"
#include "qlMainFormImages.h"
#include "qlPagesTabs.h"
#include "qlRecentFiles.h"
#include "qlStatusPanels.h"
#include "qlStatusProgress.h"
#include "rsRegData.h"
#include "rsStorage.h"

namespace ql::ui {

namespace {

// The five file types of the open and save dialogs; the fourth selects the
// quoted format.
const char* const kFileFilter =
    "Readable Files (*.adr, *.txt)|*.adr;*.txt|Address Files (*.adr)|*.adr|Text Files "
    "(*.txt)|*.txt|Zemra Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

// The address the banner links to.
const char* const kMakerAddress = "www.example.com/quillon";

}  // namespace

// The steps run in a fixed order: every action exists before menus and tool bars add it, the menu
// bar before createToolBars puts it in a tool bar and createPages reads its mnemonics, pages_
// before createBanner lays it out, and hintPane_ (made in createStatusBar) before any status tip
// reaches event().
TformMain::TformMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("formMain"));
  setWindowTitle(QStringLiteral("Quillon"));
  setWindowIcon(ql::ui::ApplicationIcon());
  setDockOptions(QMainWindow::AnimatedDocks);
  // Makes the registry back end and the storage and loads the settings tree; regData_ is filled
  // before the storage that saves through it.
  createStorage();
  createActions();
  createUndoActions();
  createMenus();
  createUndoMenu();
  createToolBars();
  createPages();
  createBanner();
  createStatusBar();
  createFileDialogs();
  installDropTargets();
  applyLook();
  // The window's default size, in pixels, before any saved settings apply.
  resize(504, 446);
  setMinimumHeight(300);
}

TformMain::~TformMain() {
  // The window's shutdown routine also runs when the window is destroyed.
  Shutdown();
}

void TformMain::createStorage() {
  CreateFormSettings(regData_, storage_);
}

// Builds one action owned by the window, keeping category and imageIndex as dynamic properties.
// The status tip falls back to the short hint when no long hint is given, and the icon is loaded
// only for a non-negative imageIndex. Every trigger goes through RunCommand with the handler, so
// each command takes the window's one command path. Adding the action to the window lets its
// shortcut act even where no menu or tool bar shows it.
QAction* TformMain::createAction(const char* name, const QString& category, const QString& caption,
                                 const QString& hint, const QString& longHint,
                                 const QKeySequence& shortcut, int imageIndex, bool enabled,
                                 void (TformMain::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", category);
  action->setToolTip(hint);
  // Example: Add passes an empty long hint, so its status tip is its hint "Add".
  action->setStatusTip(longHint.isEmpty() ? hint : longHint);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // The keys act anywhere inside this window but not in other top-level windows.
  action->setShortcutContext(Qt::WindowShortcut);
  action->setProperty("imageIndex", imageIndex);
  // An index of -1, as for Advanced Cleaning or Import, leaves the action without an icon.
  if (imageIndex >= 0) action->setIcon(ql::ui::SmallImage(imageIndex));
  // Actions created with enabled false, such as Edit, Delete, Clear and Clean List, start greyed
  // until something enables them.
  action->setEnabled(enabled);
  // The handler is captured by value as a member pointer, so one lambda shape serves every action.
  connect(action, &QAction::triggered, this, [this, handler] { RunCommand(handler); });
  addAction(action);
  return action;
}

// Category strings shared by the actions, stored on each as the "category" property.
void TformMain::createActions() {
  const QString file = QStringLiteral("File");
  const QString edit = QStringLiteral("Edit");
  const QString cleaning = QStringLiteral("Cleaning");
  const QString help = QStringLiteral("Help");
  actExit_ = createAction("actExit", file, QStringLiteral("E&xit"), QStringLiteral("Exit"),
                          QStringLiteral("Quits the application"),
                          QKeySequence(Qt::CTRL | Qt::Key_Q), 0, true, &TformMain::actExitExecute);
  actOpenFile_ =
      createAction("actOpenFile", file, QStringLiteral("&Open..."), QStringLiteral("Open"),
                   QStringLiteral("Opens an existing file"), QKeySequence(Qt::CTRL | Qt::Key_O), 1,
                   true, &TformMain::actOpenFileExecute);
  actSaveFile_ =
      createAction("actSaveFile", file, QStringLiteral("&Save..."), QStringLiteral("Save"),
                   QStringLiteral("Saves the active list to a file"),
                   QKeySequence(Qt::CTRL | Qt::Key_S), 2, true, &TformMain::actSaveFileExecute);
  actAddEmail_ = createAction("actAddEmail", edit, QStringLiteral("&Add..."), QStringLiteral("Add"),
                              QString(), QKeySequence(Qt::CTRL | Qt::Key_Insert), 3, true,
                              &TformMain::actAddEmailExecute);
  actEditEmail_ = createAction(
      "actEditEmail", edit, QStringLiteral("&Edit..."), QStringLiteral("Edit"), QString(),
      QKeySequence(Qt::CTRL | Qt::Key_Return), 4, false, &TformMain::actEditEmailExecute);
  actDeleteEmail_ = createAction(
      "actDeleteEmail", edit, QStringLiteral("&Delete"), QStringLiteral("Delete"), QString(),
      QKeySequence(Qt::CTRL | Qt::Key_Delete), 5, false, &TformMain::actDeleteEmailExecute);
  actClearEmails_ =
      createAction("actClearEmails", edit, QStringLiteral("&Clear..."), QStringLiteral("Clear"),
                   QString(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Delete), 8, false,
                   &TformMain::actClearEmailsExecute);
  actAdvCleaning_ = createAction("actAdvCleaning", cleaning, QStringLiteral("&Advanced..."),
                                 QStringLiteral("Advanced Cleaning"), QString(), QKeySequence(), -1,
                                 true, &TformMain::actAdvCleaningExecute);
  actCleanList_ = createAction("actCleanList", cleaning, QStringLiteral("&Clean List"),
                               QStringLiteral("Clean List"), QString(), QKeySequence(), 7, false,
                               &TformMain::actCleanListExecute);
  actMoveToRemoveList_ =
      createAction("actMoveToRemoveList", edit, QStringLiteral("&Move to Remove List"),
                   QStringLiteral("Move to Remove List"), QString(), QKeySequence(), 9, false,
                   &TformMain::actMoveToRemoveListExecute);
  actSplitList_ =
      createAction("actSplitList", file, QStringLiteral("S&plit List into Several Files..."),
                   QStringLiteral("Split List into Several Files"), QString(), QKeySequence(), -1,
                   false, &TformMain::actSplitListExecute);
  actAbout_ = createAction("actAbout", help, QStringLiteral("&About Quillon..."),
                           QStringLiteral("About Quillon"), QString(), QKeySequence(), 10, true,
                           &TformMain::actAboutExecute);
  actHelpContents_ = createAction(
      "actHelpContents", help, QStringLiteral("Quillon &Help..."), QStringLiteral("Quillon Help"),
      QString(), QKeySequence(Qt::Key_F1), 11, true, &TformMain::actHelpContentsExecute);
  actImport_ =
      createAction("actImport", file, QStringLiteral("&Import..."), QStringLiteral("Import"),
                   QStringLiteral("Imports the addresses of CSV files and other text"),
                   QKeySequence(Qt::CTRL | Qt::Key_I), -1, true, &TformMain::actImportExecute);
  actDomainStats_ =
      createAction("actDomainStats", cleaning, QStringLiteral("&Domain Statistics..."),
                   QStringLiteral("Domain Statistics"), QString(), QKeySequence(), -1, true,
                   &TformMain::actDomainStatsExecute);
  actCheckDomains_ =
      createAction("actCheckDomains", cleaning, QStringLiteral("Check Do&mains..."),
                   QStringLiteral("Check Domains"),
                   QStringLiteral("Asks DNS which domains of the Email List receive mail"),
                   QKeySequence(), -1, false, &TformMain::actCheckDomainsExecute);
  actConvertDomainsToAscii_ =
      createAction("actConvertDomainsToAscii", edit, QStringLiteral("To &ASCII"),
                   QStringLiteral("Convert Domains to ASCII"),
                   QStringLiteral("Writes every domain of the active list in A-labels (xn--)"),
                   QKeySequence(), -1, false, &TformMain::actConvertDomainsToAsciiExecute);
  actConvertDomainsToUnicode_ =
      createAction("actConvertDomainsToUnicode", edit, QStringLiteral("To &Unicode"),
                   QStringLiteral("Convert Domains to Unicode"),
                   QStringLiteral("Writes every domain of the active list in Unicode letters"),
                   QKeySequence(), -1, false, &TformMain::actConvertDomainsToUnicodeExecute);
  actCheckList_ = createAction(
      "actCheckList", cleaning, QStringLiteral("C&heck List..."), QStringLiteral("Check List"),
      QStringLiteral("Flags disposable domains, role accounts and mistyped domains"),
      QKeySequence(), -1, false, &TformMain::actCheckListExecute);
  actCompareLists_ =
      createAction("actCompareLists", cleaning, QStringLiteral("Com&pare Lists..."),
                   QStringLiteral("Compare Lists"),
                   QStringLiteral("Compares the Email List with the Remove List or a file"),
                   QKeySequence(), -1, true, &TformMain::actCompareListsExecute);
  // Ctrl+Enter also from the keypad; Enter alone edits too, and the plain
  // Delete key deletes like Ctrl+Delete.
  actEditEmail_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return),
                               QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::Key_Return),
                               QKeySequence(Qt::Key_Enter)});
  // setShortcuts replaces the single shortcut createAction set, so the list names Ctrl+Delete
  // again next to plain Delete.
  actDeleteEmail_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Delete), QKeySequence(Qt::Key_Delete)});
}

void TformMain::createMenus() {
  // A menu bar widget of its own rather than QMainWindow's; with the native bar off it stays
  // inside the window, which createToolBars needs to place it in a tool bar.
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("MainMenu"));
  menuBar_->setNativeMenuBar(false);

  auto addMenu = [this](const char* name, const QString& title) {
    // Each top-level menu gets an object name for lookups, and its tooltips are off; status tips
    // still reach the hint pane.
    QMenu* menu = menuBar_->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    menu->setToolTipsVisible(false);
    return menu;
  };
  // Menu items only point at the actions.
  auto addItem = [](QMenu* menu, QAction* action) { menu->addAction(action); };
  // Separators are named too, so each can be found by object name.
  auto addSeparator = [](QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
  };

  QMenu* mnuFile = addMenu("mnuFile", QStringLiteral("&File"));
  addItem(mnuFile, actOpenFile_);
  // The recent-files submenu sits between Open and Save.
  mnuFile->addMenu(createRecentFilesMenu());
  addItem(mnuFile, actSaveFile_);
  addItem(mnuFile, actImport_);
  addSeparator(mnuFile, "mnuFileSep1");
  addItem(mnuFile, actSplitList_);
  addSeparator(mnuFile, "mnuFileSep2");
  addItem(mnuFile, actExit_);

  QMenu* mnuEdit = addMenu("mnuEdit", QStringLiteral("&Edit"));
  addItem(mnuEdit, actAddEmail_);
  addItem(mnuEdit, actEditEmail_);
  addItem(mnuEdit, actDeleteEmail_);
  addSeparator(mnuEdit, "mnuEditSep1");
  addItem(mnuEdit, actClearEmails_);
  addSeparator(mnuEdit, "mnuEditSep2");
  addItem(mnuEdit, actMoveToRemoveList_);
  addSeparator(mnuEdit, "mnuEditSep3");
  // The Convert Domains submenu is named on both the menu and its menu action, so a lookup by name
  // finds either.
  QMenu* mnuConvertDomains = mnuEdit->addMenu(QStringLiteral("Con&vert Domains"));
  mnuConvertDomains->setObjectName(QStringLiteral("mnuConvertDomains"));
  mnuConvertDomains->setToolTipsVisible(false);
  mnuConvertDomains->menuAction()->setObjectName(QStringLiteral("mnuConvertDomains"));
  addItem(mnuConvertDomains, actConvertDomainsToAscii_);
  addItem(mnuConvertDomains, actConvertDomainsToUnicode_);

  QMenu* mnuCleaning = addMenu("mnuCleaning", QStringLiteral("&Cleaning"));
  addItem(mnuCleaning, actCleanList_);
  addItem(mnuCleaning, actCheckList_);
  addItem(mnuCleaning, actCompareLists_);
  addSeparator(mnuCleaning, "mnuCleaningSep1");
  addItem(mnuCleaning, actAdvCleaning_);
  addItem(mnuCleaning, actCheckDomains_);
  addItem(mnuCleaning, actDomainStats_);

  QMenu* mnuHelp = addMenu("mnuHelp", QStringLiteral("&Help"));
  addItem(mnuHelp, actHelpContents_);
  addSeparator(mnuHelp, "mnuHelpSep1");
  addItem(mnuHelp, actAbout_);
}

void TformMain::createToolBars() {
  // The menu bar lives in a tool bar of its own on the top dock: full width,
  // never floating, never moved to another dock.
  tbrMenuBar_ = new QToolBar(QStringLiteral("Menu Bar"), this);
  tbrMenuBar_->setObjectName(QStringLiteral("tbrMenuBar"));
  tbrMenuBar_->setMovable(false);
  tbrMenuBar_->setFloatable(false);
  tbrMenuBar_->setAllowedAreas(Qt::TopToolBarArea);
  // The tool bar takes the menu bar as a widget; the Expanding policy stretches it over the full
  // width.
  tbrMenuBar_->addWidget(menuBar_);
  menuBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // With its toggle action disabled the menu bar cannot be hidden from a tool bar context menu.
  tbrMenuBar_->toggleViewAction()->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, tbrMenuBar_);
  // The break puts the Standard tool bar on its own row below the menu bar.
  addToolBarBreak(Qt::TopToolBarArea);

  tbrStandard_ = new QToolBar(QStringLiteral("Standard"), this);
  tbrStandard_->setObjectName(QStringLiteral("tbrStandard"));
  tbrStandard_->setMovable(true);
  tbrStandard_->setFloatable(false);
  tbrStandard_->setAllowedAreas(Qt::AllToolBarAreas);
  // Icons at 16 by 16, with no captions beside them.
  tbrStandard_->setIconSize(QSize(16, 16));
  tbrStandard_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto addButton = [this](const char* name, QAction* action) {
    tbrStandard_->addAction(action);
    // The tool button made for the action is named so it can be found; an action with no widget
    // stays unnamed.
    if (QWidget* button = tbrStandard_->widgetForAction(action))
      button->setObjectName(QString::fromLatin1(name));
  };
  auto addSeparator = [this](const char* name) {
    tbrStandard_->addSeparator()->setObjectName(QString::fromLatin1(name));
  };
  addButton("tbsOpenFile", actOpenFile_);
  addButton("tbsSaveFile", actSaveFile_);
  addSeparator("tbsSep1");
  addButton("tbsAddEmail", actAddEmail_);
  addButton("tbsEditEmail", actEditEmail_);
  addButton("tbsDeleteEmail", actDeleteEmail_);
  addSeparator("tbsSep2");
  addButton("tbsClearEmails", actClearEmails_);
  addSeparator("tbsSep3");
  addButton("tbsMoveToRemoveList", actMoveToRemoveList_);
  addSeparator("tbsSep4");
  addButton("tbsCleanList", actCleanList_);
  addSeparator("tbsSep5");
  addButton("tbsHelpContents", actHelpContents_);
  addToolBar(Qt::TopToolBarArea, tbrStandard_);
}

void TformMain::createPages() {
  // Tab page mnemonics are checked against the menu keys given below.
  auto* pages = new ql::ui::TPagesTabs(this);
  // The menu bar's mnemonics win over the tabs'.
  QList<QKeySequence> menuMnemonics;
  // Needs the menus already made: "&File" yields its mnemonic key, and a title without an
  // ampersand gives an empty key and is skipped.
  for (const QAction* menu : menuBar_->actions())
    if (const QKeySequence key = QKeySequence::mnemonic(menu->text()); !key.isEmpty())
      menuMnemonics << key;
  pages->SetReservedMnemonics(menuMnemonics);
  pages_ = pages;
  pages_->setObjectName(QStringLiteral("Pages"));
  pages_->setTabPosition(QTabWidget::North);
  pages_->setDocumentMode(false);
  pages_->setUsesScrollButtons(true);

  // Builds one tab page holding a virtual list box and its model; the model is a child of the
  // list, so it goes with it, and both references are filled for the caller.
  auto makePage = [this](const char* pageName, const char* listName, const char* spokenName,
                         TAddressListModel*& model, TVirtualListBox*& list) {
    auto* page = new QWidget(pages_);
    page->setObjectName(QString::fromLatin1(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    list = new TVirtualListBox(page);
    list->setObjectName(QString::fromLatin1(listName));
    list->setAccessibleName(QString::fromLatin1(spokenName));
    model = new TAddressListModel(list);
    list->setModel(model);
    // Row height is the font's line height plus one, but never under 13 pixels.
    list->SetItemHeight(std::max(13, list->fontMetrics().height() + 1));
    list->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(list);
    return page;
  };
  tabEmailList_ = makePage("tabEmailList", "lstEmails", "Email List", emailsModel_, lstEmails_);
  tabRemoveList_ =
      makePage("tabRemoveList", "lstRemoves", "Remove List", removesModel_, lstRemoves_);
  // Only the Email List gets this item delegate; the Remove List draws with the default one.
  lstEmails_->setItemDelegate(new TEmailItemDelegate(lstEmails_));
  pages_->addTab(tabEmailList_, QStringLiteral("&Email List"));
  pages_->addTab(tabRemoveList_, QStringLiteral("&Remove List"));
  // The Email List page is shown first.
  pages_->setCurrentIndex(0);

  // Connected after setModel, which gives each view the selection model these signals come from.
  connect(lstEmails_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TformMain::lstEmailsClick);
  connect(lstRemoves_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TformMain::lstRemovesClick);
  connect(pages_, &QTabWidget::currentChanged, this, &TformMain::PagesChange);
  // A double click on a line edits it.
  for (TVirtualListBox* box : {lstEmails_, lstRemoves_})
    connect(box, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
      // Only while Edit is enabled, so a double click does nothing whenever the Edit keys would do
      // nothing.
      if (index.isValid() && actEditEmail_->isEnabled()) actEditEmail_->trigger();
    });
}

void TformMain::createBanner() {
  // The banner sits at the foot of the client area, above the status bar.
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("ClientArea"));
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The pages take all spare height (stretch 1); the banner keeps its fixed height.
  layout->addWidget(pages_, 1);
  banner_ = new TZemra2Banner(central);
  banner_->setObjectName(QStringLiteral("Banner"));
  banner_->setFixedHeight(72);
  // The banner is given the maker's address as its URL.
  banner_->SetURL(QString::fromLatin1(kMakerAddress));
  layout->addWidget(banner_, 0);
  setCentralWidget(central);
}

void TformMain::createStatusBar() {
  QStatusBar* status = statusBar();
  status->setObjectName(QStringLiteral("Status"));
  status->setSizeGripEnabled(true);
  // Both count panes start at zero lines.
  emailsPane_ = new QLabel(CountText(0, QStringLiteral("Email")), status);
  emailsPane_->setObjectName(QStringLiteral("EmailsPane"));
  removesPane_ = new QLabel(CountText(0, QStringLiteral("Remove")), status);
  removesPane_->setObjectName(QStringLiteral("RemovesPane"));
  // Wide enough for the counts of lists up to a hundred million lines; a
  // pane grows where its text needs more (FitPane).
  for (QLabel* pane : {emailsPane_, removesPane_}) {
    const QMargins margins = pane->contentsMargins();
    // Measured on the widest text, a nine-digit count with "Remove" (longer than "Email"), plus
    // the margins and 10 pixels, and never under 100 pixels.
    const int text =
        pane->fontMetrics().horizontalAdvance(CountText(999999999, QStringLiteral("Remove")));
    pane->setFixedWidth(std::max(100, text + margins.left() + margins.right() + 10));
  }
  // Long messages are shortened in the middle, the full text as tooltip.
  hintPane_ = new TElidedLabel(status);
  hintPane_->setObjectName(QStringLiteral("HintPane"));
  hintPane_->setMinimumWidth(10);
  // The Ignored policy lets the hint pane shrink to any width, its text elided to fit.
  hintPane_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cleanProgressBar_ = new QProgressBar(status);
  cleanProgressBar_->setObjectName(QStringLiteral("CleanProgress"));
  cleanProgressBar_->setMaximumHeight(14);
  // The bar takes the room left beside the counts (which never give way).
  cleanProgressBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  btnCancelWork_ = new QPushButton(QStringLiteral("Cancel"), status);
  btnCancelWork_->setObjectName(QStringLiteral("btnCancelWork"));
  btnCancelWork_->setToolTip(QStringLiteral("Stops the command and leaves the lists as they were"));
  // Escape clicks the button, which asks the running command to stop.
  btnCancelWork_->setShortcut(QKeySequence(Qt::Key_Escape));
  btnCancelWork_->setCursor(Qt::ArrowCursor);
  // Clicking it does not take the focus from the list boxes.
  btnCancelWork_->setFocusPolicy(Qt::NoFocus);
  btnCancelWork_->setMaximumHeight(18);
  // As wide as its caption, not a dialog button's minimum: the counts keep
  // their room at the window's default width.
  btnCancelWork_->setFixedWidth(
      btnCancelWork_->fontMetrics().horizontalAdvance(btnCancelWork_->text()) + 20);
  clockStatus_ = new QLabel(status);
  clockStatus_->setObjectName(QStringLiteral("ClockStatus"));
  clockStatus_->setFixedWidth(72);
  clockStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Added left to right: the two counts, the hint, the progress bar, then the Cancel button.
  status->addWidget(emailsPane_);
  status->addWidget(removesPane_);
  status->addWidget(hintPane_, 1);
  status->addWidget(cleanProgressBar_, 1);
  status->addWidget(btnCancelWork_);
  // The clock is a permanent widget at the right end, where temporary status messages never cover
  // it.
  status->addPermanentWidget(clockStatus_);
  // TStatusProgress drives the bar, the hint pane and the Cancel button during a long command.
  cleanProgress_ =
      std::make_unique<ql::ui::TStatusProgress>(cleanProgressBar_, hintPane_, btnCancelWork_);
  // A click only forwards a cancel request to cleanProgress_.
  connect(btnCancelWork_, &QPushButton::clicked, this, [this] { cleanProgress_->RequestCancel(); });
  // The panes as a collection of panels, for property paths.
  new ql::ui::TStatusBarPanels(status, {emailsPane_, removesPane_, cleanProgressBar_, clockStatus_},
                               this);

  clockTimer_ = new QTimer(this);
  clockTimer_->setObjectName(QStringLiteral("ClockTimer"));
  // Ticks once a second; the direct UpdateClock call fills the clock before the first tick.
  clockTimer_->setInterval(1000);
  connect(clockTimer_, &QTimer::timeout, this, &TformMain::UpdateClock);
  clockTimer_->start();
  UpdateClock();
}

void TformMain::createFileDialogs() {
  // Converts the pipe-separated filter string once, for both dialogs.
  const QStringList filters = NameFiltersFromFilterString(QString::fromLatin1(kFileFilter));
  auto setUp = [&filters](QFileDialog* dialog, const char* name, const QString& title) {
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setWindowTitle(title);
    // The Qt dialog rather than the platform one, so its name filters and child widgets, such as
    // the completers ExecFileDialog hides, exist as Qt objects.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // The "adr" suffix is added when a typed name has none.
    dialog->setDefaultSuffix(QStringLiteral("adr"));
    dialog->setNameFilters(filters);
    // "Readable Files" is the filter shown first.
    dialog->selectNameFilter(filters.constFirst());
    dialog->setSizeGripEnabled(true);
  };
  openDialog_ = new QFileDialog(this);
  setUp(openDialog_, "OpenDialog", QStringLiteral("Open File"));
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // The open dialog accepts several existing files at once.
  openDialog_->setFileMode(QFileDialog::ExistingFiles);
  saveDialog_ = new QFileDialog(this);
  setUp(saveDialog_, "SaveDialog", QStringLiteral("Save File"));
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  saveDialog_->setFileMode(QFileDialog::AnyFile);
  // Saving over an existing file asks for confirmation.
  saveDialog_->setOption(QFileDialog::DontConfirmOverwrite, false);
}

// Reads description|patterns pairs into Qt filter strings. Example: "Address Files (*.adr)|*.adr"
// gives "Address Files (*.adr)", and "All Files (*.*)|*.*" gives "All Files (*)". The i + 1 < size
// bound drops a trailing description that has no pattern part.
QStringList TformMain::NameFiltersFromFilterString(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts.at(i).trimmed();
    QStringList patterns;
    for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString p = pattern.trimmed();
      // "*.*" becomes "*" so the All Files filter also matches names without a dot.
      patterns << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
    }
    // The description's own parenthesised pattern list gives way to the real
    // patterns, in the form the dialog parses.
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    // Only a trailing parenthesised part is cut, from the last "(" on.
    if (open >= 0 && description.endsWith(QLatin1Char(')')))
      description = description.left(open).trimmed();
    // Several patterns are joined by spaces: "Readable Files (*.adr *.txt)".
    result << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
  }
  return result;
}

bool TformMain::event(QEvent* event) {
  // Status tips go to the hint pane, so they never cover the count panes or
  // the progress bar; none is shown while a command works.
  if (event->type() == QEvent::StatusTip) {
    if (hintPane_ != nullptr && !document_.Busy())
      hintPane_->setText(static_cast<QStatusTipEvent*>(event)->tip());
    // Every status tip is taken, even one dropped while busy, so the base class never shows it in
    // the status bar's message area.
    return true;
  }
  return QMainWindow::event(event);
}

QString TformMain::HintText() const {
  // The hint pane's current text, status tips included.
  return hintPane_->text();
}

// The context menu of the tool bar area lists only the Standard tool bar's toggle; the caller owns
// the returned menu.
QMenu* TformMain::createPopupMenu() {
  // Only the Standard tool bar can be hidden; the menu bar always stays.
  auto* menu = new QMenu(this);
  menu->addAction(tbrStandard_->toggleViewAction());
  return menu;
}

}  // namespace ql::ui
