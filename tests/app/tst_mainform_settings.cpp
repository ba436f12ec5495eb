// The main window's settings: the one-time initialisation on first show, the
// shutdown routine's placement rules and the tool bar positions in the
// registry store.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <memory>

#include "qlDialogSeams.h"
#include "qlGuiTestSupport.h"
#include "qlMainForm.h"
#include "qlRegistryStore.h"

using namespace ql::ui;

namespace {
// Section in the stored settings where the form's properties are kept; every StoredString,
// StoredInteger and Store* call in these tests names it.
const std::string kSection = "formMain.Properties";
// Registry path under the current user's root; each tool bar gets its own subkey below it, named
// after the bar and joined with a backslash, as ToolbarValues and SetToolbarValue build it.
const std::string kRegistryPath = "Software\\Corvane\\Quillon";

// Copies each entry of an address list, in index order, into a QStringList so that QCOMPARE prints
// the whole list when a check fails.
QStringList Lines(const ql::TAddressList* list) {
  QStringList lines;
  for (int i = 0; i < list->Count(); ++i) lines << QString::fromStdString(list->GetString(i));
  return lines;
}
}  // namespace

class TestMainFormSettings final : public QObject {
  Q_OBJECT

 private:
  // A fresh temporary configuration for each test, made in init and dropped in cleanup, so stored
  // settings never carry from one test into the next.
  std::unique_ptr<ql::test::TTempConfig> config_;

  // Creating and showing the form starts its one-time read of the settings; an unexposed window
  // only gives a warning, so the test goes on. The caller owns the form, and destroying it is what
  // writes the settings back.
  std::unique_ptr<TformMain> Shown() {
    auto form = std::make_unique<TformMain>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qWarning("window not exposed");
    return form;
  }

  // Opens the bar's key without creating it; a missing key gives an empty list rather than a
  // failure, which neverShownStoresNothing relies on.
  static std::vector<ql::reg::TRegValue> ToolbarValues(const std::string& name) {
    ql::reg::TRegistryStore store;
    auto key = store.OpenKey(ql::reg::TRegRoot::CurrentUser, kRegistryPath + "\\" + name);
    return key ? key->Values() : std::vector<ql::reg::TRegValue>();
  }

  // CreateKey makes the key when absent; a failed QVERIFY here returns from this helper only, so
  // the failure is recorded but the calling test keeps running.
  static void SetToolbarValue(const std::string& bar, const std::string& name,
                              const std::string& value) {
    ql::reg::TRegistryStore store;
    auto key = store.CreateKey(ql::reg::TRegRoot::CurrentUser, kRegistryPath + "\\" + bar);
    QVERIFY(key.has_value());
    QVERIFY(key->SetString(name, value));
  }

 private slots:
  // Destroying a test's form must not end the application while the remaining tests still need it.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  // Each test starts with a new config, reset dialog seams and non-interactive mode, in that
  // order, before any form exists.
  void init() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::ResetSeams();
    ql::ui::SetNonInteractive(true);
  }

  void cleanup() {
    // A test fails here if any dialog call went unanswered, which ties the dialogs each test
    // expects to those it actually got.
    QVERIFY(ql::ui::UnansweredCalls().isEmpty());
    config_.reset();
  }

  void firstRunStoresPlacementAndFilters() {
    {
      auto form = Shown();
      // The size a form takes when nothing is stored yet.
      QCOMPARE(form->size(), QSize(504, 446));
      QCOMPARE(form->DomainFilterList()->Count(), 0);
      form->DomainFilterList()->Add("junk");
      // A quoted entry with a blank plus an empty quoted entry at the end; the stored text keeps
      // the quotes on the first but writes the empty one as nothing after the last comma, and
      // reading it back still gives three lines with an empty third.
      form->TextFilterList()->SetCommaText("\"with blank\",info,\"\"");
      form->resize(600, 400);
      form->move(30, 40);
      // Lets the resize and move be processed before the closing brace destroys the form, which is
      // the moment the settings are written.
      QTest::qWait(50);
    }
    QCOMPARE(ql::test::StoredString(kSection, "RemoveDomains"), std::optional<std::string>("junk"));
    QCOMPARE(ql::test::StoredString(kSection, "RemoveText"),
             std::optional<std::string>("\"with blank\",info,"));
    // A form closed in its normal state stores 0.
    QCOMPARE(ql::test::StoredInteger(kSection, "WindowState"), std::optional<int>(0));
    QCOMPARE(ql::test::StoredInteger(kSection, "Width"), std::optional<int>(600));
    QCOMPARE(ql::test::StoredInteger(kSection, "Height"), std::optional<int>(400));

    // A second form reads what the first one wrote.
    auto again = Shown();
    QCOMPARE(Lines(again->DomainFilterList()), QStringList({"junk"}));
    QCOMPARE(Lines(again->TextFilterList()), QStringList({"with blank", "info", ""}));
    QCOMPARE(again->size(), QSize(600, 400));
    QCOMPARE(again->pos(), QPoint(30, 40));
    QCOMPARE(again->EmailList()->Count(), 0);  // the lists themselves are not kept
  }

  // A form closed while minimised writes no size, so the stored 510 by 420 and state 0 stay even
  // though the form was resized to 700 by 500.
  void closedMinimisedKeepsPreviousPlacement() {
    ql::test::StoreInteger(kSection, "Width", 510);
    ql::test::StoreInteger(kSection, "Height", 420);
    ql::test::StoreInteger(kSection, "WindowState", 0);
    {
      auto form = Shown();
      QCOMPARE(form->size(), QSize(510, 420));
      form->resize(700, 500);
      form->setWindowState(Qt::WindowMinimized);
      QTest::qWait(50);
    }
    QCOMPARE(ql::test::StoredInteger(kSection, "Width"), std::optional<int>(510));
    QCOMPARE(ql::test::StoredInteger(kSection, "Height"), std::optional<int>(420));
    QCOMPARE(ql::test::StoredInteger(kSection, "WindowState"), std::optional<int>(0));
    // The filters are written whatever the state.
    QCOMPARE(ql::test::StoredString(kSection, "RemoveDomains"), std::optional<std::string>(""));
  }

  // Closing maximised stores state 2 but not the maximised size, so the normal 510 by 420
  // survives, and a new form comes up maximised again.
  void closedMaximisedWritesOnlyTheState() {
    ql::test::StoreInteger(kSection, "Width", 510);
    ql::test::StoreInteger(kSection, "Height", 420);
    {
      auto form = Shown();
      form->setWindowState(Qt::WindowMaximized);
      QTest::qWait(50);
    }
    QCOMPARE(ql::test::StoredInteger(kSection, "WindowState"), std::optional<int>(2));
    QCOMPARE(ql::test::StoredInteger(kSection, "Width"), std::optional<int>(510));
    QCOMPARE(ql::test::StoredInteger(kSection, "Height"), std::optional<int>(420));
    auto again = Shown();
    QVERIFY(again->windowState().testFlag(Qt::WindowMaximized));
  }

  // A stored Left of -20000 and Top of 30000 lie off every screen and must not be applied; the
  // bounds checked are loose so they hold on any screen layout.
  void storedPositionOffEveryScreenIsIgnored() {
    ql::test::StoreInteger(kSection, "Left", -20000);
    ql::test::StoreInteger(kSection, "Top", 30000);
    auto form = Shown();
    QVERIFY(form->x() > -1000);
    QVERIFY(form->y() < 5000);
  }

  void storedMinimisedStartsMinimised() {
    ql::test::StoreInteger(kSection, "WindowState", 1);
    // Uses show and a fixed wait instead of Shown, since a window that starts minimised may never
    // be reported as exposed.
    auto form = std::make_unique<TformMain>();
    form->show();
    QTest::qWait(50);
    QVERIFY(form->windowState().testFlag(Qt::WindowMinimized));
  }

  // After the first show, hiding and showing again must not reload anything: the RemoveDomains
  // changed in between is ignored and the address added in between stays.
  void secondShowDoesNotReadAgain() {
    auto form = Shown();
    QVERIFY(form->Initialised());
    form->EmailList()->Add("kept@x.y");
    form->hide();
    ql::test::StoreString(kSection, "RemoveDomains", "other");
    form->show();
    QTest::qWait(20);
    QCOMPARE(form->DomainFilterList()->Count(), 0);
    QCOMPARE(form->EmailList()->Count(), 1);
  }

  void neverShownStoresNothing() {
    { TformMain form; }
    QCOMPARE(ql::test::StoredInteger(kSection, "WindowState"), std::nullopt);
    QVERIFY(ToolbarValues("tbrStandard").empty());
  }

  void toolbarKeysWrittenAfterSettings() {
    { auto form = Shown(); }
    // Each bar's key holds these nine values in exactly this order, all stored as strings.
    for (const std::string bar : {"tbrMenuBar", "tbrStandard"}) {
      const auto values = ToolbarValues(bar);
      QStringList names;
      for (const auto& v : values) {
        names << QString::fromStdString(v.name);
        QCOMPARE(v.type, ql::reg::kRegSz);
      }
      QCOMPARE(names, QStringList({"Rev", "Visible", "DockedTo", "LastDock", "DockRow", "DockPos",
                                   "FloatLeft", "FloatTop", "FloatRightX"}));
    }
    ql::reg::TRegistryStore store;
    auto standard = store.OpenKey(ql::reg::TRegRoot::CurrentUser, kRegistryPath + "\\tbrStandard");
    QVERIFY(standard.has_value());
    QCOMPARE(standard->ReadString("Rev"), std::optional<std::string>("2000"));
    QCOMPARE(standard->ReadString("Visible"), std::optional<std::string>("1"));
    QCOMPARE(standard->ReadString("DockedTo"), std::optional<std::string>("dockTop"));
    QCOMPARE(standard->ReadString("DockRow"), std::optional<std::string>("1"));
    auto menu = store.OpenKey(ql::reg::TRegRoot::CurrentUser, kRegistryPath + "\\tbrMenuBar");
    // The menu bar sits on dock row 0, the standard bar on row 1.
    QCOMPARE(menu->ReadString("DockRow"), std::optional<std::string>("0"));
    // The storage's own save did not remove them: they were written after it.
    QVERIFY(ql::test::StoredInteger(kSection, "Width").has_value());
  }

  // Each row gives the stored Rev, DockedTo and Visible text for the standard bar, then the area
  // and visibility the form must give it.
  void toolbarPositionsRead_data() {
    QTest::addColumn<QString>("rev");
    QTest::addColumn<QString>("dock");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<int>("area");
    QTest::addColumn<bool>("shown");
    QTest::newRow("left") << "2000"
                          << "dockLeft"
                          << "1" << int(Qt::LeftToolBarArea) << true;
    QTest::newRow("bottom, any case") << "2000"
                                      << "DOCKBOTTOM"
                                      << "1" << int(Qt::BottomToolBarArea) << true;
    QTest::newRow("hidden") << "2000"
                            << "dockRight"
                            << "0" << int(Qt::RightToolBarArea) << false;
    // With a revision other than 2000 the stored values are ignored, so the bar stays at the top
    // and stays shown although Visible says 0.
    QTest::newRow("other revision") << "1999"
                                    << "dockLeft"
                                    << "0" << int(Qt::TopToolBarArea) << true;
    QTest::newRow("unknown dock") << "2000"
                                  << "dockNowhere"
                                  << "1" << int(Qt::TopToolBarArea) << true;
    // A dock value of "+" leaves the bar at the top.
    QTest::newRow("floating") << "2000"
                              << "+"
                              << "1" << int(Qt::TopToolBarArea) << true;
    // A Visible that isn't a number keeps the bar shown, while the dock value still applies.
    QTest::newRow("bad number") << "2000"
                                << "dockLeft"
                                << "yes" << int(Qt::LeftToolBarArea) << true;
  }

  // The menu bar is given a stored left dock and a hidden flag, yet must stay visible at the top;
  // only the standard bar follows the row's values.
  void toolbarPositionsRead() {
    QFETCH(QString, rev);
    QFETCH(QString, dock);
    QFETCH(QString, visible);
    QFETCH(int, area);
    QFETCH(bool, shown);
    SetToolbarValue("tbrStandard", "Rev", rev.toStdString());
    SetToolbarValue("tbrStandard", "Visible", visible.toStdString());
    SetToolbarValue("tbrStandard", "DockedTo", dock.toStdString());
    SetToolbarValue("tbrMenuBar", "Rev", "2000");
    SetToolbarValue("tbrMenuBar", "DockedTo", "dockLeft");  // not allowed there
    SetToolbarValue("tbrMenuBar", "Visible", "0");          // it cannot be closed
    auto form = Shown();
    QCOMPARE(int(form->toolBarArea(form->StandardToolBar())), area);
    QCOMPARE(form->StandardToolBar()->isVisibleTo(form.get()), shown);
    QCOMPARE(form->toolBarArea(form->MenuBarToolBar()), Qt::TopToolBarArea);
    QVERIFY(form->MenuBarToolBar()->isVisibleTo(form.get()));
  }

  // Moving the standard bar to the right area and then destroying the form writes its position; a
  // new form puts it back there.
  void toolbarPositionRoundTrip() {
    {
      auto form = Shown();
      form->addToolBar(Qt::RightToolBarArea, form->StandardToolBar());
      QTest::qWait(20);
    }
    auto form = Shown();
    QCOMPARE(form->toolBarArea(form->StandardToolBar()), Qt::RightToolBarArea);
  }

  // A non-numeric stored Height brings up exactly one message box naming the bad text, answered Ok
  // from the queue; the form still initialises and its Emails pane counts lines, with the singular
  // "Email" for one.
  void badStoredNumberIsReportedAndWindowWorks() {
    ql::test::StoreString(kSection, "Height", "tall");
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    auto form = Shown();
    QVERIFY(form->Initialised());
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t(1));
    QVERIFY(ql::ui::MessageBoxCalls().back().text.contains(QStringLiteral("tall")));
    form->EmailList()->Add("a@x.y");
    QCOMPARE(form->EmailsPaneText(), QStringLiteral("1 Email"));
  }
};

QTEST_MAIN(TestMainFormSettings)
#include "tst_mainform_settings.moc"
