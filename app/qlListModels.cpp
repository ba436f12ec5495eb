/*
 * Exposes an address list to a Qt view without copying its lines: rowCount reports the count last
 * given to SetCount, and data fetches a row's text or bytes from the list when asked. SetList and
 * a SetCount that changes the count reset the model; ReadFrom and a SetCount with the same count
 * only signal dataChanged, so views keep their rows and selection. firstRow shifts rows against
 * the list being read, and any row outside that list reads as empty.
 */
#include "qlListModels.h"

#include "qlAddressList.h"
#include "qlListModelsView.h"
#include "qlTextConv.h"

namespace ql::ui {

TAddressListModel::TAddressListModel(QObject* parent) : QAbstractListModel(parent) {}

void TAddressListModel::SetList(const ql::TAddressList* list) {
  beginResetModel();
  list_ = list;
  // A new list shows no rows until SetCount gives its count.
  firstRow_ = 0;
  count_ = 0;
  endResetModel();
}

void TAddressListModel::ReadFrom(const ql::TAddressList* list, int firstRow) {
  list_ = list;
  firstRow_ = firstRow;
  // The count stays, so only the shown text is signalled as changed and the selection survives.
  if (count_ > 0) emit dataChanged(index(0), index(count_ - 1), {Qt::DisplayRole});
}

void TAddressListModel::SetCount(int count) {
  // A negative count is taken as zero.
  if (count < 0) count = 0;
  if (count != count_) {
    beginResetModel();
    count_ = count;
    endResetModel();
  } else if (count_ > 0) {
    emit dataChanged(index(0), index(count_ - 1), {Qt::DisplayRole});
  }
}

QString TAddressListModel::ItemText(int row) const {
  if (list_ == nullptr || row < 0 || row >= count_) return QString();
  const int at = row - firstRow_;
  if (at < 0 || at >= list_->Count()) return QString();
  const std::string_view line = list_->Get(at);
  return ql::ui::LineText(line);
}

QByteArray TAddressListModel::ItemBytes(int row) const {
  if (list_ == nullptr || row < 0 || row >= count_) return QByteArray();
  const int at = row - firstRow_;
  if (at < 0 || at >= list_->Count()) return QByteArray();
  const std::string_view line = list_->Get(at);
  // The raw line bytes, without the text conversion ItemText applies.
  return QByteArray(line.data(), static_cast<qsizetype>(line.size()));
}

int TAddressListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count_;
}

QVariant TAddressListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return QVariant();
  // The tooltip shows the same text as the row.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return ItemText(index.row());
  if (role == kLineBytesRole) return ItemBytes(index.row());
  return QVariant();
}

Qt::ItemFlags TAddressListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace ql::ui
