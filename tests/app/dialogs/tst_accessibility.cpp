// What a screen reader and a keyboard user find in the dialogs: every input
// has an accessible name, every push button is reachable by Tab, the Split
// List folder button is named and pressed from the folder field (F4,
// Alt+Down), Tab leaves the Domain Statistics table, and its chart has its
// table as text alternative.
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "qlAboutDlg.h"
#include "qlAddEditDlg.h"
#include "qlAddressList.h"
#include "qlAdvCleaningEntry.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlGuiTestSupport.h"
#include "qlImportDlg.h"
#include "qlSplitListDlg.h"

using namespace ql::ui;

namespace {

// Returns the accessible name that Qt's accessibility interface gives the object. An object with
// no interface gives an empty string, which the callers treat the same as an unnamed input.
QString NameOf(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Three lines over two domains, so the counts are one.example 2 and two.example 1.
// chartHasItsTable looks for exactly these numbers in the chart's description.
ql::TDomainStats SomeStats() {
  ql::TAddressList emails;
  emails.AddLines({"a@one.example", "b@one.example", "c@two.example"});
  return ql::CountDomains(emails);
}

}  // namespace

class TstAccessibility final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    config_ = std::make_unique<ql::test::TTempConfig>();
    ql::ui::SetNonInteractive(true);
  }
  // Runs before every test function, so each one starts from reset seams, whatever the previous
  // test queued.
  void init() { ql::ui::ResetSeams(); }
  void cleanupTestCase() { config_.reset(); }

  void inputsNamedButtonsTabbable_data();
  void inputsNamedButtonsTabbable();
  void folderButtonFromTheKeyboard();
  void tabLeavesTheDomainsTable();
  void chartHasItsTable();

 private:
  std::unique_ptr<ql::test::TTempConfig> config_;
  // Nothing is ever added to this list, so every Domain Statistics dialog here gets an empty
  // domain filter.
  ql::TAddressList filter_;
};

void TstAccessibility::inputsNamedButtonsTabbable_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : {"formAdvCleaning", "formSplitList", "formImport", "formDomainStats",
                           "formAddEditDlg", "formEntry", "formAbout"})
    QTest::newRow(kind) << kind;
}

// Builds the dialog named by the data row; the final else covers "formAbout". The Advanced
// Cleaning dialog is given one domain and the entry form a label before either is shown.
void TstAccessibility::inputsNamedButtonsTabbable() {
  QFETCH(QString, kind);
  std::unique_ptr<QDialog> dialog;
  if (kind == "formAdvCleaning") {
    auto adv = std::make_unique<TformAdvCleaning>(nullptr);
    adv->SetDomains({"spam.example"});
    dialog = std::move(adv);
  } else if (kind == "formSplitList") {
    dialog = std::make_unique<TformSplitList>(nullptr);
  } else if (kind == "formImport") {
    dialog = std::make_unique<TformImport>(nullptr);
  } else if (kind == "formDomainStats") {
    dialog = std::make_unique<TformDomainStats>(nullptr, SomeStats(), filter_);
  } else if (kind == "formAddEditDlg") {
    dialog = std::make_unique<TformAddEditDlg>(nullptr);
  } else if (kind == "formEntry") {
    auto entry = std::make_unique<TformEntry>(nullptr);
    entry->SetLabel(QStringLiteral("Domain:"));
    dialog = std::move(entry);
  } else {
    dialog = std::make_unique<TformAbout>(nullptr);
  }
  dialog->show();
  QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
  QStringList unnamed;
  // Checks every descendant that is visible inside the dialog. Unnamed inputs are collected rather
  // than failing on the first one, so a single failure reports each of them as class:objectName.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    // Not inputs of their own: the headers of a table.
    if (!w->isVisibleTo(dialog.get()) || w->inherits("QHeaderView")) continue;
    // Item views (the tables and list boxes) and check boxes count as inputs, along with line
    // edits, spin boxes and combo boxes.
    const bool input =
        qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
        qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QAbstractItemView*>(w) != nullptr ||
        qobject_cast<QCheckBox*>(w) != nullptr;
    // The line edit inside a spin box or an editable combo box is named by it.
    if (qobject_cast<QLineEdit*>(w) != nullptr &&
        (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr ||
         qobject_cast<QComboBox*>(w->parentWidget()) != nullptr))
      continue;
    if (input && NameOf(w).trimmed().isEmpty())
      unnamed << w->metaObject()->className() + (":" + w->objectName());
    // A push button passes only if its focus policy has the Qt::TabFocus bit. TabFocus,
    // StrongFocus and WheelFocus have it; ClickFocus and NoFocus do not.
    if (auto* button = qobject_cast<QPushButton*>(w))
      QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
  }
  QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
}

void TstAccessibility::folderButtonFromTheKeyboard() {
  TformSplitList dialog(nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* folder = dialog.findChild<QLineEdit*>("editFolder");
  QCOMPARE(NameOf(folder), QStringLiteral("Folder"));
  // The button inside the field carries a name of its own.
  QToolButton* button = nullptr;
  // QLineEdit shows each added action as a QToolButton child. The button whose default action is
  // named "FolderButton" is the one wanted; if several match, the last one is kept.
  for (QToolButton* b : folder->findChildren<QToolButton*>())
    if (b->defaultAction() != nullptr && b->defaultAction()->objectName() == "FolderButton")
      button = b;
  QVERIFY(button != nullptr);
  QCOMPARE(NameOf(button), QStringLiteral("Browse for a folder"));

  const QString chosen = config_->File("chosen");
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_F4, Qt::KeyboardModifiers()},
        std::pair{Qt::Key_Down, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
    // Each key queues a different folder (chosen plus the key code), so an answer left over from
    // F4 cannot make the Alt+Down check pass.
    ql::ui::QueueFolderAnswer(chosen + QString::number(key));
    // Focus is put back on the field every round, because the first key press may have moved it.
    folder->setFocus();
    QTest::keyClick(folder, key, modifiers);
    QCOMPARE(dialog.Folder(), chosen + QString::number(key));
  }
}

void TstAccessibility::tabLeavesTheDomainsTable() {
  TformDomainStats dialog(nullptr, SomeStats(), filter_);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Makes the dialog the active window so that setFocus and the Tab press take effect inside it.
  QApplication::setActiveWindow(&dialog);
  auto* table = dialog.findChild<QTableView*>("tblDomains");
  table->setFocus();
  // Gives the table a current cell, as after a user has moved in it. By default, Tab in a
  // QTableView moves between cells, so the checks below need focus to leave the table and land on
  // a push button.
  table->setCurrentIndex(table->model()->index(0, 0));
  QTest::keyClick(table, Qt::Key_Tab);
  QVERIFY2(dialog.focusWidget() != table,
           qPrintable(dialog.focusWidget() ? dialog.focusWidget()->objectName() : "none"));
  QVERIFY(qobject_cast<QPushButton*>(dialog.focusWidget()) != nullptr);
}

void TstAccessibility::chartHasItsTable() {
  // The dialog is never shown here; the chart's accessible interface is read as the constructor
  // built it.
  TformDomainStats dialog(nullptr, SomeStats(), filter_);
  QWidget* chart = dialog.findChild<QWidget*>("chartDomains");
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chart);
  QVERIFY(face != nullptr);
  QVERIFY(!face->text(QAccessible::Name).isEmpty());
  const QString description = face->text(QAccessible::Description);
  // SomeStats gives one.example 2 lines, and two.example a single line, written with the singular
  // "line".
  QVERIFY2(description.contains(QStringLiteral("one.example: 2 lines")), qPrintable(description));
  QVERIFY(description.contains(QStringLiteral("two.example: 1 line")));
}

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
