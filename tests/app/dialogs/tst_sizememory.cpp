// The dialogs remember their size (Import and Domain Statistics too): a dialog
// resized and closed with OK, Cancel, Escape or the close box reopens at that
// size when it is made again on the same settings store (a new run), the
// size is stored as two dword values, and a refused close stores nothing.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

#include "qlAddressList.h"
#include "qlAdvCleaningForm.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlDomainStatsDlg.h"
#include "qlGuiTestSupport.h"
#include "qlImportDlg.h"
#include "qlModalResult.h"
#include "qlRegistryStore.h"
#include "qlSettingsRoot.h"
#include "qlSplitListDlg.h"
#include "rsPropSaver.h"

using namespace ql;
using namespace ql::ui;

namespace {

enum class TClose { Ok, Cancel, Escape, CloseBox };

std::unique_ptr<QDialog> MakeDialog(const QString& kind) {
  if (kind == "formAdvCleaning") return std::make_unique<TformAdvCleaning>(nullptr);
  auto dialog = std::make_unique<TformSplitList>(nullptr);
  dialog->SetEmailCount(100);
  dialog->findChild<QLineEdit*>("editFilePrefix")->setText("part");
  return dialog;
}

// Shows the dialog modally and closes it the given way.
int RunAndClose(QDialog* dialog, TClose how) {
  ql::test::AnswerNextModal([how](QDialog* d) {
    switch (how) {
      case TClose::Ok:
        d->findChild<QPushButton*>("btnOK")->click();
        break;
      case TClose::Cancel:
        d->findChild<QPushButton*>("btnCancel")->click();
        break;
      case TClose::Escape:
        QTest::keyClick(d, Qt::Key_Escape);
        break;
      case TClose::CloseBox:
        d->close();
        break;
    }
  });
  return dialog->exec();
}

// The registry value's type and number, read from the store itself.
std::pair<uint32_t, int> StoredValue(const QString& section, const char* name) {
  ql::reg::TRegistryStore store;
  const auto key =
      store.OpenKey(ql::reg::TRegRoot::CurrentUser,
                    std::string(ql::reg::kSettingsRoot) + "\\" + section.toStdString());
  if (!key) return {0, 0};
  const auto value = key->QueryValue(name);
  if (!value || value->data.size() < 4) return {0, 0};
  int number = 0;
  for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value->data[i]);
  return {value->type, number};
}

}  // namespace

class TstSizeMemory final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { ql::ui::SetNonInteractive(true); }
  void init() { ql::test::ResetAnswers(); }
  void reopensAtTheClosedSize_data();
  void reopensAtTheClosedSize();
  void restoredBeforeTheCreateHandler();
  void refusedCloseStoresNothing();
  void everyDialogReopensAtItsSize_data();
  void everyDialogReopensAtItsSize();
};

void TstSizeMemory::reopensAtTheClosedSize_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("close");
  QTest::addColumn<QSize>("designed");
  for (const char* kind : {"formAdvCleaning", "formSplitList"}) {
    const QSize designed = QString(kind) == "formAdvCleaning" ? QSize(303, 372) : QSize(287, 176);
    QTest::addRow("%s OK", kind) << kind << int(TClose::Ok) << designed;
    QTest::addRow("%s Cancel", kind) << kind << int(TClose::Cancel) << designed;
    QTest::addRow("%s Escape", kind) << kind << int(TClose::Escape) << designed;
    QTest::addRow("%s close box", kind) << kind << int(TClose::CloseBox) << designed;
  }
}

void TstSizeMemory::reopensAtTheClosedSize() {
  QFETCH(QString, kind);
  QFETCH(int, close);
  QFETCH(QSize, designed);
  ql::test::TTempConfig config;  // a new user: nothing stored yet
  const TClose how = static_cast<TClose>(close);
  const QString section = kind + ".Properties";
  int expectedResult = how == TClose::Ok ? ql::ui::mrOk : ql::ui::mrCancel;

  for (const QSize& size : {QSize(430, 520), QSize(470, 400), QSize(470, 400)}) {
    std::unique_ptr<QDialog> dialog = MakeDialog(kind);
    if (size == QSize(430, 520)) QCOMPARE(ql::ui::OuterSizeOf(dialog.get()), designed);
    dialog->resize(ql::ui::ClientSizeFor(size));
    QCOMPARE(RunAndClose(dialog.get(), how), expectedResult);
    dialog.reset();  // released: its storage writes the registry

    // A new run: new objects on the same store.
    dialog = MakeDialog(kind);
    QCOMPARE(ql::ui::OuterSizeOf(dialog.get()), size);
    QCOMPARE(StoredValue(section, "Height"), std::make_pair(ql::reg::kRegDword, size.height()));
    QCOMPARE(StoredValue(section, "Width"), std::make_pair(ql::reg::kRegDword, size.width()));
  }
}

void TstSizeMemory::restoredBeforeTheCreateHandler() {
  ql::test::TTempConfig config;
  ql::test::StoreInteger("formAdvCleaning.Properties", "Height", 300);
  ql::test::StoreInteger("formAdvCleaning.Properties", "Width", 403);
  TformAdvCleaning dialog(nullptr);
  QCOMPARE(ql::ui::OuterSizeOf(&dialog), QSize(403, 300));
  // FormResize ran with the restored size: two groups of 114, the second at 126.
  QCOMPARE(dialog.findChild<QGroupBox*>("gbDomainNames")->geometry(), QRect(4, 4, 385, 114));
  QCOMPARE(dialog.findChild<QGroupBox*>("gbText")->geometry().top(), 126);

  // A stored size below the minimum is kept at the minimum.
  ql::test::StoreInteger("formSplitList.Properties", "Height", 10);
  ql::test::StoreInteger("formSplitList.Properties", "Width", 10);
  TformSplitList split(nullptr);
  QVERIFY(split.width() >= split.minimumWidth() && split.height() >= split.minimumHeight());
}

void TstSizeMemory::refusedCloseStoresNothing() {
  ql::test::TTempConfig config;
  {
    TformSplitList dialog(nullptr);
    dialog.SetEmailCount(10);
    // A close-query handler of the form's own that refuses, hooked before the
    // saver (which chains to it).
    TrsPropSaver* saver = dialog.PropSaver();
    saver->SetWhenSave(wsManual);
    TrsFormEvents::Of(&dialog)->SetCloseQueryHandler(
        [](QObject*, bool& canClose) { canClose = false; });
    saver->SetWhenSave(wsOnClose);
    dialog.resize(ql::ui::ClientSizeFor(QSize(500, 300)));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.Storage()->KeyExists("\\formSplitList.Properties\\Height"));
    dialog.close();
    QVERIFY(!dialog.Storage()->KeyExists("\\formSplitList.Properties\\Height"));
    // Given back its own handler, the saver stores on the next close.
    saver->SetWhenSave(wsManual);
    TrsFormEvents::Of(&dialog)->SetCloseQueryHandler(nullptr);
    saver->SetWhenSave(wsOnClose);
    dialog.show();
    dialog.close();
    QVERIFY(dialog.Storage()->KeyExists("\\formSplitList.Properties\\Height"));
  }
}

void TstSizeMemory::everyDialogReopensAtItsSize_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : {"formImport", "formDomainStats"}) QTest::newRow(kind) << kind;
}

void TstSizeMemory::everyDialogReopensAtItsSize() {
  QFETCH(QString, kind);
  ql::test::TTempConfig config;
  ql::TAddressList filter;
  auto make = [&]() -> std::unique_ptr<QDialog> {
    if (kind == "formImport") return std::make_unique<TformImport>(nullptr);
    return std::make_unique<TformDomainStats>(nullptr, ql::TDomainStats{}, filter);
  };
  const QSize size(611, 433);
  {
    std::unique_ptr<QDialog> dialog = make();
    dialog->resize(ql::ui::ClientSizeFor(size));
    RunAndClose(dialog.get(), TClose::CloseBox);
  }
  std::unique_ptr<QDialog> dialog = make();
  QCOMPARE(ql::ui::OuterSizeOf(dialog.get()), size);
  QCOMPARE(StoredValue(kind + ".Properties", "Width"),
           std::make_pair(ql::reg::kRegDword, size.width()));
}

QTEST_MAIN(TstSizeMemory)
#include "tst_sizememory.moc"
