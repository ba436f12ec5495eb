// The virtual list box of the main window's pages: geometry, keyboard
// navigation, selection ranges and the address list model, with a very large
// item count.
#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTest>

#include "qlAddressList.h"
#include "qlListModels.h"
#include "qlListModelsView.h"

using namespace ql::ui;

namespace {

// A model of `count` rows whose text is the row number.
class TCountModel final : public QAbstractListModel {
 public:
  // Reported for the root only; any valid parent has no children, as a flat list model must.
  int count = 0;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : count;
  }
  // The display text is the row number, so a row's position can be read straight from its text.
  QVariant data(const QModelIndex& index, int role) const override {
    return role == Qt::DisplayRole ? QVariant(QString::number(index.row())) : QVariant();
  }
};

}  // namespace

class TestListBox final : public QObject {
  Q_OBJECT

 private slots:
  void geometryAndKeysWithTenMillionRows() {
    TCountModel model;
    // Ten million rows: geometry, scrolling and selection must work from row numbers, not from
    // laid-out items.
    model.count = 10'000'000;
    TVirtualListBox box;
    box.setModel(&model);
    box.SetItemHeight(16);
    // Exactly 10 rows of 16 pixels plus the frame on both sides, so the viewport shows 10 whole
    // rows.
    box.resize(200, 16 * 10 + 2 * box.frameWidth());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // The scroll bar counts rows: the top row can go up to count - 10, so the last page is full.
    QCOMPARE(box.verticalScrollBar()->maximum(), model.count - 10);
    for (int row : {0, 3, 9}) {
      const QRect rect = box.visualRect(model.index(row, 0));
      // Row tops fall at row * 16 (0, 48, 144), and indexAt on each rectangle's centre maps back
      // to the same row.
      QCOMPARE(rect.top(), row * 16);
      QCOMPARE(box.indexAt(rect.center()).row(), row);
    }
    box.setFocus();
    box.setCurrentIndex(model.index(0, 0));
    // End makes the last row current and scrolls so it sits at the bottom of the 10 visible rows.
    // A point in the tenth visible row (y = 147) then hits it.
    QTest::keyClick(&box, Qt::Key_End);
    QCOMPARE(box.currentIndex().row(), model.count - 1);
    QCOMPARE(box.TopRow(), model.count - 10);
    QCOMPARE(box.indexAt(QPoint(5, 9 * 16 + 3)).row(), model.count - 1);
    // PageUp moves one less than a page: 9,999,999 - 9 = 9,999,990.
    QTest::keyClick(&box, Qt::Key_PageUp);
    QCOMPARE(box.currentIndex().row(), model.count - 1 - 9);
    QTest::keyClick(&box, Qt::Key_Home);
    QCOMPARE(box.currentIndex().row(), 0);
    QCOMPARE(box.TopRow(), 0);
    // Two Shift+Down presses from row 0 extend the selection over rows 0 to 2, three rows.
    QTest::keyClick(&box, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&box, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(box.SelectedCount(), 3LL);

    // Select all becomes a single range over every row, with a count as a long long.
    box.selectAll();
    QCOMPARE(box.SelectedCount(), 10'000'000LL);
    QCOMPARE(box.SelectedRanges().size(), size_t(1));
  }

  void selectedRangesAreSortedAndDisjoint() {
    TCountModel model;
    model.count = 100;
    TVirtualListBox box;
    box.setModel(&model);
    auto select = [&](int first, int last, QItemSelectionModel::SelectionFlags flags) {
      box.selectionModel()->select(QItemSelection(model.index(first, 0), model.index(last, 0)),
                                   flags);
    };
    // 50-60 and 55-70 overlap and merge into 50-70. 10-20 and 21-22 touch and merge into 10-22,
    // then deselecting 15-16 splits that into 10-14 and 17-22. The ranges come back sorted and the
    // count is 5 + 6 + 21 = 32.
    select(50, 60, QItemSelectionModel::Select);
    select(10, 20, QItemSelectionModel::Select);
    select(55, 70, QItemSelectionModel::Select);
    select(21, 22, QItemSelectionModel::Select);
    select(15, 16, QItemSelectionModel::Deselect);
    const std::vector<std::pair<int, int>> expected = {{10, 14}, {17, 22}, {50, 70}};
    QCOMPARE(box.SelectedRanges(), expected);
    QCOMPARE(box.SelectedCount(), 5LL + 6 + 21);
  }

  void addressListModel() {
    ql::TAddressList list;
    TAddressListModel model;
    // Checks the model's consistency on every change, reporting failures through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetList(&list);
    list.Add("a@x.y");
    list.Add("b@x.y");
    QCOMPARE(model.rowCount(), 0);  // only what the list box was told
    // SetCount is what makes rows visible to views; adding to the list alone does not.
    model.SetCount(list.Count());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1, 0)).toString(), QStringLiteral("b@x.y"));
    list.Delete(1);
    // Told 2 while the list holds 1: the missing row reads empty, never fails.
    QCOMPARE(model.ItemText(1), QString());
    model.SetCount(list.Count());
    QCOMPARE(model.rowCount(), 1);
    // Without a list the model has no rows, and any text reads empty.
    model.SetList(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.ItemText(0), QString());
  }
};

QTEST_MAIN(TestListBox)
#include "tst_mainform_listbox.moc"
