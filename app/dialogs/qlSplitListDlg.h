// qlSplitListDlg: the Split List dialog that collects the parameters of a split.
//
// Contract: created by the main window for one modal showing. The caller gives
// the Email List's count through SetEmailCount, runs exec() and, on
// ql::ui::mrOk, reads NumberOfFiles, EmailsPerFile, HasRemainder, FilePrefix
// and Folder. The two counts are coupled through ql::TSplitCoupling; the values
// read after OK always satisfy its invariant.
#pragma once

#include <QDialog>
#include <QString>

class TformSplitList final : public QDialog {
  Q_OBJECT

 public:
  explicit TformSplitList(QWidget* owner);
  ~TformSplitList() override;

  void SetEmailCount(int count);
  int NumberOfFiles() const;  // F
  int EmailsPerFile() const;  // P
  bool HasRemainder() const;  // R
  QString FilePrefix() const;
  QString Folder() const;

  void reject() override;
};
