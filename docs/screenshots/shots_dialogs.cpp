// Pictures of every dialog at its default size, for the documentation
// (`cmake --build build --target screenshots`). With QUILLON_SCREENSHOT_DIR
// set they are saved there as dialog-<name>.png.
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include "qlAboutDlg.h"
#include "qlAddEditDlg.h"
#include "qlAddressList.h"
#include "qlAdvCleaningEntry.h"
#include "qlAdvCleaningForm.h"
#include "qlCheckData.h"
#include "qlCheckListDlg.h"
#include "qlDomainStatsDlg.h"
#include "qlEditListBox.h"
#include "qlGuiTestSupport.h"
#include "qlImportDlg.h"
#include "qlSplitListDlg.h"

using namespace ql::ui;

// Each private slot is a QtTest test function, run in declaration order between initTestCase and
// cleanupTestCase. Each slot builds one dialog with sample content and passes it to Shoot.
class TstScreenshotsDialogs final : public QObject {
  Q_OBJECT

 private slots:
  // The temporary configuration lives for the whole run and is released in cleanupTestCase; import
  // also writes its CSV file into it.
  void initTestCase() { config_ = std::make_unique<ql::test::TTempConfig>(); }
  void cleanupTestCase() { config_.reset(); }
  void addEdit();
  void entry();
  void advCleaning();
  void splitList();
  void about();
  void import();
  void domainStats();
  void checkList();

 private:
  // Shows, grabs and checks one dialog, and writes the picture only when QUILLON_SCREENSHOT_DIR is
  // set.
  void Shoot(QWidget& dialog, const QString& name);
  std::unique_ptr<ql::test::TTempConfig> config_;
};

void TstScreenshotsDialogs::Shoot(QWidget& dialog, const QString& name) {
  dialog.show();
  // A failing QVERIFY returns from Shoot at once, so nothing is grabbed or saved for a dialog that
  // never appeared.
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // A short extra wait lets the dialog finish painting before it is grabbed.
  QTest::qWait(100);
  const QPixmap shot = dialog.grab();
  QVERIFY(!shot.isNull());
  // Rejects an empty or collapsed dialog: the picture must be wider than 100 and taller than 50
  // pixels.
  QVERIFY(shot.width() > 100 && shot.height() > 50);
  const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
  // Without the variable, the run still checks every dialog but writes no files.
  if (dir.isEmpty()) return;
  // mkpath creates any missing folders. The picture becomes dialog-<name>.png in that folder.
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(QStringLiteral("dialog-%1.png").arg(name));
  // The path is the failure message when saving fails.
  QVERIFY2(shot.save(path), qPrintable(path));
}

void TstScreenshotsDialogs::addEdit() {
  TformAddEditDlg dialog(nullptr);
  dialog.setWindowTitle(QStringLiteral("Edit Email"));
  dialog.SetEmail(QStringLiteral("jane.doe@example.com"));
  Shoot(dialog, QStringLiteral("addedit"));
}

void TstScreenshotsDialogs::entry() {
  TformEntry dialog(nullptr);
  dialog.setWindowTitle(QStringLiteral("Add Domain Name"));
  dialog.SetLabel(QStringLiteral("Domain:"));
  dialog.SetEntry(QStringLiteral("spam.example"));
  Shoot(dialog, QStringLiteral("entry"));
}

void TstScreenshotsDialogs::advCleaning() {
  TformAdvCleaning dialog(nullptr);
  dialog.SetDomains({"casino.example", "spam.example", "junk.example.net"});
  dialog.SetTexts({"noreply", "unsubscribe"});
  // The dialog is shown before the selection is set, so the list is on screen when its row is
  // chosen. Shoot then calls show again on the shown dialog.
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // Looked up by object name. Row 1 is made current and selected, so the picture shows a
  // highlighted entry.
  auto* list = dialog.findChild<TEditListBox*>(QStringLiteral("lstDomainNames"));
  list->setCurrentRow(1);
  list->item(1)->setSelected(true);
  Shoot(dialog, QStringLiteral("advcleaning"));
}

void TstScreenshotsDialogs::splitList() {
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(250);
  // The file prefix and folder fields are filled through their object names.
  dialog.findChild<QLineEdit*>(QStringLiteral("editFilePrefix"))->setText(QStringLiteral("part"));
  // Installed, the program's folder is not writable, so the dialog starts at
  // the user's documents folder; show such a folder, not the build tree.
  dialog.findChild<QLineEdit*>(QStringLiteral("editFolder"))
      ->setText(QStringLiteral("/home/ann/Documents/"));
  Shoot(dialog, QStringLiteral("splitlist"));
}

void TstScreenshotsDialogs::about() {
  TformAbout dialog(nullptr);
  Shoot(dialog, QStringLiteral("about"));
}

void TstScreenshotsDialogs::import() {
  // The CSV file is placed in the temporary configuration folder. Its rows include a quoted comma,
  // doubled quotes, an empty field and non-ASCII UTF-8 text, so the preview table shows each of
  // these.
  const QString file = config_->File("newsletter-export.csv");
  ql::test::WriteFile(file,
                      "First Name,Last Name,Email Address,Company,Subscribed\r\n"
                      "Ann,Smith,ann.smith@example.com,\"Smith, Jones & Co\",2024-03-01\r\n"
                      "J\xC3\xBCrgen,M\xC3\xBCller,j.mueller@example.de,Acme GmbH,2024-03-04\r\n"
                      "Bob,Lee,bob@example.org,,2024-03-09\r\n"
                      "Carla,Diaz,carla.diaz@example.es,\"Diaz \"\"Ventas\"\"\",2024-04-11\r\n"
                      "Dan,O'Neil,dan@example.net,Northwind,2024-04-12\r\n");
  ql::ui::TformImport dialog(nullptr);
  // The dialog is given this one file, whose content is already written above.
  dialog.SetFiles({file});
  Shoot(dialog, QStringLiteral("import"));
}

void TstScreenshotsDialogs::domainStats() {
  ql::TAddressList emails;
  // Twenty-two domains with counts falling from 420 to 3 add up to 1519 addresses, giving a long
  // table sorted by size.
  const std::pair<const char*, int> domains[] = {
      {"gmail.example", 420},  {"yahoo.example", 260},      {"outlook.example", 190},
      {"web.example.de", 120}, {"mail.example.ru", 95},     {"example.org", 80},
      {"aol.example", 64},     {"gmx.example.net", 51},     {"icloud.example", 44},
      {"example.co.uk", 37},   {"orange.example.fr", 30},   {"libero.example.it", 26},
      {"example.nl", 21},      {"t-online.example.de", 18}, {"free.example.fr", 15},
      {"example.com.au", 12},  {"example.jp", 10},          {"example.ca", 8},
      {"uni.example.edu", 6},  {"example.ch", 5},           {"example.be", 4},
      {"example.at", 3}};
  int n = 0;
  // n runs across all domains, so every address is distinct: user0 up to user1518.
  for (const auto& [domain, count] : domains)
    for (int i = 0; i < count; ++i) emails.Add("user" + std::to_string(n++) + "@" + domain);
  // Twelve lines without an "@" are added as well, so the statistics also hold entries that are
  // not addresses.
  for (int i = 0; i < 12; ++i) emails.Add("broken line " + std::to_string(i));
  ql::TAddressList filter;
  // The counts are computed beforehand from the list; filter is an empty list passed along with
  // the list itself.
  ql::ui::TformDomainStats dialog(nullptr, ql::CountDomains(emails), filter, &emails);
  Shoot(dialog, QStringLiteral("domainstats"));
}

void TstScreenshotsDialogs::checkList() {
  ql::TAddressList emails;
  // The list compares case-insensitively before the lines are added.
  emails.SetCaseSensitive(false);
  emails.AddLines({"anna.meyer@example.org", "info@example-shop.de", "jan@mailinator.com",
                   "k.olsen@gmial.com", "no-reply@example.net", "lisa@example.com",
                   "mark@hotmail.con", "sales@sharklasers.com", "tom@example.co.uk",
                   "postmaster@example.org", "vera@yahooo.com", "will@guerrillamail.com",
                   "zoe@outlok.com", "admin@example.com", "ben@example.org"});
  // The check data is loaded from the data folder; the check below runs against it.
  const auto data = ql::TCheckData::Load(ql::DataFolder());
  ql::TNullProgress progress;
  // The check result is computed before the dialog is built and is passed to it together with the
  // list.
  ql::ui::TformCheckList dialog(nullptr, emails, ql::CheckList(emails, *data, {}, progress), {});
  // Row 3 is selected, so the picture shows a highlighted result.
  dialog.Table().selectRow(3);
  Shoot(dialog, QStringLiteral("checklist"));
}

// QTEST_MAIN builds the application and runs every slot. The moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TstScreenshotsDialogs)
#include "shots_dialogs.moc"
