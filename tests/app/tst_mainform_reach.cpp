// The main window in a user's hands: the Clear question defaults to No, the
// status panes fit their counts (grouped as the locale does) and long
// messages are shortened with the full text as tooltip, screen readers see
// the list boxes as lists of rows, a line too long for the editor opens
// read-only, Split List into a folder holding more parts offers to remove
// them, and a dark palette stays readable.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>
#include <QToolTip>
#include <map>
#include <memory>

#include "qlAddressList.h"
#include "qlDialogSeams.h"
#include "qlElidedLabel.h"
#include "qlGuiTestSupport.h"
#include "qlListModelsView.h"
#include "qlMainForm.h"
#include "qlModalResult.h"
#include "qlStatusProgress.h"

using namespace ql::ui;

namespace {

// Relative luminance of an sRGB colour. Each channel is scaled to 0..1 and linearised (at or below
// 0.03928 divided by 12.92, above that raised to the power 2.4), then weighted 0.2126, 0.7152 and
// 0.0722. White gives 1 and black 0.
double Luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Contrast ratio, lighter over darker, each plus 0.05. It runs from 1 for equal colours to 21 for
// white on black (1.05 / 0.05).
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background of a picture (its most frequent colour) and the contrast of
// the pixel that stands out most from it.
std::pair<QColor, double> Readability(const QImage& picture) {
  // Converting to RGB32 gives every pixel full alpha, so equal colours count as one key.
  std::map<QRgb, int> counts;
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = -1;
  // Only a strictly greater count replaces the current best, so a tie keeps the colour that comes
  // first in key order.
  for (const auto& [rgb, count] : counts)
    if (count > most) most = count, background = rgb;
  // Starts at 1, so a single-colour picture reports no contrast. Every distinct colour, including
  // anti-aliased shades, is compared with the background, and the highest ratio is kept.
  double best = 1;
  for (const auto& [rgb, count] : counts)
    best = std::max(best, Contrast(QColor(rgb), QColor(background)));
  return {QColor(background), best};
}

// A fixed dark palette: near-black base with white text, and a blue highlight with black text.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
  dark.setColor(QPalette::Mid, QColor(80, 80, 80));
  dark.setColor(QPalette::Dark, QColor(35, 35, 35));
  return dark;
}

}  // namespace

class TstMainFormReach final : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ql::test::TTempConfig> splitFolder_;
  std::unique_ptr<ql::test::TMainFormFixture> fixture_;
  TformMain* form_ = nullptr;

  // Answers the split dialog with prefix "part", the given folder and file count, then OK, and
  // triggers Split List.
  void Split(const QString& folder, int files) {
    ql::test::AnswerNextModal([folder, files](QDialog* dialog) {
      dialog->findChild<QLineEdit*>(QStringLiteral("editFilePrefix"))->setText("part");
      dialog->findChild<QLineEdit*>(QStringLiteral("editFolder"))->setText(folder);
      dialog->findChild<QSpinBox*>(QStringLiteral("spnNumberOfFiles"))->setValue(files);
      dialog->done(ql::ui::mrOk);
    });
    ql::test::Action(*form_, "actSplitList")->trigger();
  }
  // Sorted, so comparisons do not depend on the order the directory lists its files in.
  QStringList Parts(const QString& folder) const {
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() {
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    QVERIFY(fixture_->Shown());
  }
  // Undoes what single tests change, the interactive mode and the default locale, after the
  // unused-answer check and the form's release.
  void cleanup() {
    QCOMPARE(ql::test::PendingAnswers(), 0);
    fixture_.reset();
    ql::ui::SetNonInteractive(true);
    QLocale::setDefault(QLocale::c());
  }

  void clearQuestionDefaultsToNo() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y"});
    // This test alone turns it off, so the Clear question goes through the dialog answered below;
    // cleanup turns it back on.
    ql::ui::SetNonInteractive(false);
    // Return presses the default button. The list keeping both lines shows the default is No.
    ql::test::AnswerNextModal([](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); });
    ql::test::Action(*form_, "actClearEmails")->trigger();
    QCOMPARE(ql::test::AnsweredCount(), 1);
    QCOMPARE(form_->EmailList()->Count(), 2);
    QCOMPARE(ql::ui::MessageBoxCalls().back().defaultAnswer, ql::ui::TMessageResult::No);
  }

  void panesFitTheirCounts() {
    // US English groups thousands with commas, so 1234567 shows as 1,234,567.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList lines;
    for (int i = 0; i < 1234567; ++i) lines << QString();
    std::vector<std::string> bytes(1234567, std::string("a@x.y"));
    form_->EmailList()->AddLines(bytes);
    QCOMPARE(form_->EmailsPaneText(), QStringLiteral("1,234,567 Emails"));
    auto* pane = form_->findChild<QLabel*>(QStringLiteral("EmailsPane"));
    // The pane must be at least as wide as it asks to be, so the grouped count is never cut.
    QVERIFY2(
        pane->width() >= pane->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2").arg(pane->width()).arg(pane->sizeHint().width())));
  }

  // While a command runs, the bar and Cancel take their room from the message
  // pane, never from the counts: no pane overlaps another at the default size.
  void panesKeepTheirRoomBesideTheBar() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    form_->EmailList()->AddLines(std::vector<std::string>(1234567, std::string("a@x.y")));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // Shows the bar and the Cancel button as they appear while a long command runs.
    form_->Progress().SetCancellable(true);
    form_->Progress().SetVisible(true);
    QApplication::processEvents();
    std::vector<QWidget*> panes;
    // The panes in left-to-right order; each must end before the next one begins.
    for (const char* name :
         {"EmailsPane", "RemovesPane", "CleanProgress", "btnCancelWork", "ClockStatus"})
      panes.push_back(form_->findChild<QWidget*>(QLatin1String(name)));
    for (size_t i = 0; i < panes.size(); ++i) {
      // Every text shown whole.
      if (auto* label = qobject_cast<QLabel*>(panes[i]))
        QVERIFY2(
            label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
            qPrintable(label->text()));
      if (auto* button = qobject_cast<QPushButton*>(panes[i]))
        QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8);
      if (i + 1 < panes.size())
        QVERIFY2(panes[i]->geometry().right() < panes[i + 1]->geometry().left(),
                 qPrintable(panes[i]->objectName() + QStringLiteral(" overlaps the next")));
    }
    auto* emails = form_->findChild<QLabel*>(QStringLiteral("EmailsPane"));
    QVERIFY(emails->width() >= emails->sizeHint().width());
    // The last pane lies wholly inside the status bar, so nothing was pushed out of it.
    QVERIFY(form_->statusBar()->rect().contains(panes.back()->geometry()));
    form_->Progress().SetVisible(false);
    form_->Progress().SetCancellable(false);
  }

  void longMessagesElided() {
    auto* hint = form_->findChild<TElidedLabel*>(QStringLiteral("HintPane"));
    QVERIFY(hint != nullptr);
    // 300 letters make the message wider than the pane, so it has to be shortened.
    const QString text = QStringLiteral("3 files written to ") + QString(300, QLatin1Char('d')) +
                         QStringLiteral("/the end");
    QStatusTipEvent tip(text);
    QApplication::sendEvent(form_, &tip);
    // HintText keeps the full message; only the shown text is shortened.
    QCOMPARE(form_->HintText(), text);
    QVERIFY(hint->Elided());
    const QString shown = hint->ShownText();
    QVERIFY(shown.startsWith(QStringLiteral("3 files")) && shown.endsWith(QStringLiteral("end")));
    // U+2026 is the ellipsis, placed between the kept start and the kept end.
    QVERIFY(shown.contains(QChar(0x2026)));
    // A tooltip event at a point inside the label must show the full message.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), hint->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(hint, &help);
    QTRY_COMPARE(QToolTip::text(), text);
    QToolTip::hideText();
  }

  void listBoxesAreListsOfRows() {
    form_->EmailList()->AddLines({"a@x.y", "b@x.y", "c@x.y"});
    TVirtualListBox* box = form_->EmailListBox();
    box->setFocus();
    box->selectionModel()->setCurrentIndex(box->model()->index(1, 0),
                                           QItemSelectionModel::ClearAndSelect);
    // The accessible interface of the list box: role List, the page's name, and one child per row.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box);
    QVERIFY(list != nullptr);
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Email List"));
    QCOMPARE(list->childCount(), 3);
    QAccessibleInterface* row = list->child(1);
    QVERIFY(row != nullptr);
    QCOMPARE(row->role(), QAccessible::ListItem);
    QCOMPARE(row->text(QAccessible::Name), QStringLiteral("b@x.y"));
    // The selection model drives accessible state: row 1 is selected, row 0 is not, and the focus
    // child is the current row.
    QVERIFY(row->state().selected);
    QVERIFY(!list->child(0)->state().selected);
    QCOMPARE(list->indexOfChild(row), 1);
    QCOMPARE(row->parent(), list);
    QVERIFY(list->focusChild() != nullptr);
    QCOMPARE(list->focusChild()->text(QAccessible::Name), QStringLiteral("b@x.y"));
    // The Remove List alike.
    form_->RemoveList()->AddLines({"r@x.y"});
    QAccessibleInterface* removes = QAccessible::queryAccessibleInterface(form_->RemoveListBox());
    QCOMPARE(removes->role(), QAccessible::List);
    QCOMPARE(removes->text(QAccessible::Name), QStringLiteral("Remove List"));
    QCOMPARE(removes->childCount(), 1);
    QCOMPARE(removes->child(0)->text(QAccessible::Name), QStringLiteral("r@x.y"));
  }

  void longLineOpensReadOnly() {
    // A line of 100,011 characters, too long to edit.
    const std::string line = "a@" + std::string(100000, 'b') + ".example";
    form_->EmailList()->AddLines({line});
    TVirtualListBox* box = form_->EmailListBox();
    box->selectionModel()->setCurrentIndex(box->model()->index(0, 0),
                                           QItemSelectionModel::ClearAndSelect);
    // The answer for the one message box saying the line opens read-only; exactly one is expected.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Ok);
    bool readOnly = false;
    bool okEnabled = true;
    ql::test::AnswerNextModal([&](QDialog* dialog) {
      readOnly = dialog->findChild<QLineEdit*>(QStringLiteral("edtEmail"))->isReadOnly();
      okEnabled = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled();
      // The captured values are checked after trigger returns.
      dialog->done(ql::ui::mrCancel);
    });
    ql::test::Action(*form_, "actEditEmail")->trigger();
    QCOMPARE(ql::test::AnsweredCount(), 1);
    QVERIFY(readOnly);
    QVERIFY(!okEnabled);
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
    QVERIFY(ql::ui::MessageBoxCalls().back().text.contains(QStringLiteral("read-only")));
    // Cancel leaves the line unchanged, byte for byte.
    QCOMPARE(form_->EmailList()->GetString(0), line);
  }

  void splitOffersToRemoveOlderParts() {
    QStringList lines;
    std::vector<std::string> bytes;
    // 2001 lines, split first into 5 files, part1.adr to part5.adr.
    for (int i = 0; i < 2001; ++i) bytes.push_back("a" + std::to_string(i) + "@x.y");
    form_->EmailList()->AddLines(bytes);
    const QString folder = fixture_->Config().File("parts");
    Split(folder, 5);
    QCOMPARE(Parts(folder).size(), 5);
    QVERIFY(ql::ui::MessageBoxCalls().empty());                     // nothing to say the first time
    ql::test::WriteFile(folder + "/part05.adr", "not a part\r\n");  // another name
    ql::test::WriteFile(folder + "/part9.adr", "older\r\n");

    // Into 3: part4, part5 and part9 remain; the question names them, No is
    // the default and keeps them, and the message counts them.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::No);
    Split(folder, 3);
    QCOMPARE(ql::ui::MessageBoxCalls().size(), size_t{1});
    const ql::ui::MessageBoxCall& call = ql::ui::MessageBoxCalls().back();
    QCOMPARE(call.buttons, ql::ui::TMessageButtons::YesNo);
    QCOMPARE(call.defaultAnswer, ql::ui::TMessageResult::No);
    QVERIFY2(call.text.contains(QStringLiteral("3 files")), qPrintable(call.text));
    QVERIFY(call.text.contains(QStringLiteral("part4.adr to part9.adr")));
    // 7 files: the 3 new parts, the old part4 and part5, part9, and part05. No keeps all of them.
    QCOMPARE(Parts(folder).size(), 7);
    QVERIFY2(form_->HintText().contains(QStringLiteral("3 older parts left")),
             qPrintable(form_->HintText()));

    // Yes removes them, and only them.
    ql::ui::QueueMessageBoxAnswer(ql::ui::TMessageResult::Yes);
    Split(folder, 3);
    // Yes removed part4, part5 and part9. part05.adr sorts first as a plain string.
    QCOMPARE(Parts(folder), QStringList({"part05.adr", "part1.adr", "part2.adr", "part3.adr"}));
    QVERIFY2(form_->HintText().contains(QStringLiteral("3 older parts removed")),
             qPrintable(form_->HintText()));
  }

  void darkPaletteStaysReadable() {
    // The first form was built under the default palette and style. It is closed so a new one is
    // built under Fusion and the dark palette.
    fixture_.reset();
    const QPalette before = QApplication::palette();
    QStyle* const style = QApplication::style();
    // Fusion draws its colours from the palette, so the dark palette shows the same on every
    // platform.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(DarkPalette());
    fixture_ = std::make_unique<ql::test::TMainFormFixture>();
    form_ = fixture_->Form();
    QVERIFY(fixture_->Shown());

    // A line the address check refuses, in the list.
    form_->EmailList()->AddLines({"not an address", "a@x.y"});
    // The colour the delegate gives lines that fail the address check, taken from the list box's
    // palette. It must reach 4.5:1 against the dark base.
    const QColor invalid = TEmailItemDelegate::InvalidLineColor(form_->EmailListBox()->palette());
    QVERIFY2(Contrast(invalid, DarkPalette().color(QPalette::Base)) >= 4.5,
             qPrintable(invalid.name()));
    // The list's picture must have a dark background (lightness below 128), and its most
    // contrasting pixel, the text, must reach 4.5:1.
    const auto [listBack, listInk] =
        Readability(form_->EmailListBox()->viewport()->grab().toImage());
    QVERIFY(listBack.lightness() < 128);
    QVERIFY2(listInk >= 4.5, qPrintable(QString::number(listInk)));

    // The File menu and the menu bar.
    QMenuBar* bar = form_->MenuBarToolBar()->findChild<QMenuBar*>();
    QMenu* file = bar->actions().at(0)->menu();
    file->popup(form_->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    // An active action is drawn highlighted, so the picture includes the highlight and its text;
    // the short wait lets it repaint.
    file->setActiveAction(file->actions().at(0));
    QTest::qWait(50);
    const auto [menuBack, menuInk] = Readability(file->grab().toImage());
    file->hide();
    QVERIFY2(menuBack.lightness() < 128, qPrintable(menuBack.name()));
    QVERIFY2(menuInk >= 4.5, qPrintable(QString::number(menuInk)));
    // The same check for the menu bar, with its first menu highlighted.
    bar->setActiveAction(bar->actions().at(0));
    const auto [barBack, barInk] = Readability(bar->grab().toImage());
    bar->setActiveAction(nullptr);
    QApplication::closeAllWindows();
    QVERIFY2(barInk >= 4.5, qPrintable(QString::number(barInk) + " on " + barBack.name()));

    fixture_.reset();
    // Puts back the application palette saved before the change.
    QApplication::setPalette(before);
    (void)style;
  }
};

QTEST_MAIN(TstMainFormReach)
#include "tst_mainform_reach.moc"
