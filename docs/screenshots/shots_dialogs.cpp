// Pictures of every dialog at its default size, for the documentation
// (`cmake --build build --target screenshots`). With QUILLON_SCREENSHOT_DIR
// set they are saved there as dialog-<name>.png.
#include <QDir>
#include <QLineEdit>
#include <QtTest>

#include "qlAboutDlg.h"
#include "qlAddEditDlg.h"
#include "qlAdvCleaningEntry.h"
#include "qlAdvCleaningForm.h"
#include "qlEditListBox.h"
#include "qlGuiTestSupport.h"
#include "qlSplitListDlg.h"

class TstScreenshotsDialogs final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { config_ = std::make_unique<ql::test::TTempConfig>(); }
  void cleanupTestCase() { config_.reset(); }
  void addEdit();
  void entry();
  void advCleaning();
  void splitList();
  void about();

 private:
  void Shoot(QWidget& dialog, const QString& name);
  std::unique_ptr<ql::test::TTempConfig> config_;
};

void TstScreenshotsDialogs::Shoot(QWidget& dialog, const QString& name) {
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QTest::qWait(100);
  const QPixmap shot = dialog.grab();
  QVERIFY(!shot.isNull());
  QVERIFY(shot.width() > 100 && shot.height() > 50);
  const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  const QString path = QDir(dir).filePath(QStringLiteral("dialog-%1.png").arg(name));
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
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  auto* list = dialog.findChild<TEditListBox*>(QStringLiteral("lstDomainNames"));
  list->setCurrentRow(1);
  list->item(1)->setSelected(true);
  Shoot(dialog, QStringLiteral("advcleaning"));
}

void TstScreenshotsDialogs::splitList() {
  TformSplitList dialog(nullptr);
  dialog.SetEmailCount(250);
  dialog.findChild<QLineEdit*>(QStringLiteral("editFilePrefix"))->setText(QStringLiteral("part"));
  Shoot(dialog, QStringLiteral("splitlist"));
}

void TstScreenshotsDialogs::about() {
  TformAbout dialog(nullptr);
  Shoot(dialog, QStringLiteral("about"));
}

QTEST_MAIN(TstScreenshotsDialogs)
#include "shots_dialogs.moc"
