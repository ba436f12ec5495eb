// qlListModels: the item models behind the main window's two list boxes.
//
// A TAddressListModel holds no strings: it reports the item count it was last
// told (SetCount) and fetches the text of item i from its address list when a
// view asks.
// Contract:
//  - The count is only what the last SetCount said, so a view never asks for
//    lines while the list is inside an update bracket; rows beyond the list's
//    current count read as empty.
//  - SetCount is O(1): a changed count resets the model (selection dropped),
//    an unchanged count only reports that every row's text may have changed.
//  - The list is not owned and may be absent (before the window's first show).
#pragma once

#include <QAbstractListModel>

namespace ql {
class TAddressList;
}

namespace ql::ui {

class TAddressListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TAddressListModel(QObject* parent = nullptr);

  void SetList(const ql::TAddressList* list);
  // Reads the rows from another list holding the same lines (a copy of the
  // rows in view while the list itself is being changed elsewhere), its line
  // 0 being row firstRow (rows outside it read as empty); keeps the count and
  // the selection.
  void ReadFrom(const ql::TAddressList* list, int firstRow = 0);
  const ql::TAddressList* List() const { return list_; }
  // The item count of the list box (set by the list's refresh routine).
  void SetCount(int count);
  int Count() const { return count_; }
  // The text of item i, as the list box's data callback.
  QString ItemText(int row) const;
  // The bytes of item i (data role kLineBytesRole), for the address check.
  QByteArray ItemBytes(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const ql::TAddressList* list_ = nullptr;
  int firstRow_ = 0;
  int count_ = 0;
};

}  // namespace ql::ui
