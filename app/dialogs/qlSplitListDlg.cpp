#include "qlSplitListDlg.h"

#include "qlModalResult.h"

TformSplitList::TformSplitList(QWidget* owner) : QDialog(owner) {}
TformSplitList::~TformSplitList() = default;
void TformSplitList::SetEmailCount(int) {}
int TformSplitList::NumberOfFiles() const {
  return 1;
}
int TformSplitList::EmailsPerFile() const {
  return 1;
}
bool TformSplitList::HasRemainder() const {
  return false;
}
QString TformSplitList::FilePrefix() const {
  return {};
}
QString TformSplitList::Folder() const {
  return {};
}
void TformSplitList::reject() {
  done(ql::ui::mrCancel);
}
