// qlSplitListDlg: the Split List dialog that collects the parameters of a split.
//
// Contract: created by the main window for one modal showing. The caller gives
// the Email List's count through SetEmailCount, runs exec() and, on
// ql::ui::mrOk, reads NumberOfFiles, EmailsPerFile, HasRemainder, FilePrefix
// and Folder. The two spin edits are coupled through ql::TSplitCoupling under
// a change guard, so each user change runs exactly one coupling; a spin edit
// only ever hands the coupling a value within 1 to the count (an out-of-range
// text being typed couples nothing and is clamped when the edit loses the
// focus), and the values read after OK satisfy the coupling's invariant.
// OK is enabled exactly while both the prefix and the folder are non-empty.
// The folder button runs the folder selection (title "Select a Folder"),
// starting at the executable's folder (when that is writable, else at the
// user's documents folder) and afterwards at the folder last chosen there.
// Enter in a field accepts the dialog while OK is enabled. The label column
// widens where the font needs it, and the dialog with it.
//
// Size memory (qlSizedDialog.h) under "formSplitList.Properties": the size
// is restored before the create handler FormCreate runs.
#pragma once

#include <QString>
#include <memory>

#include "qlAnchors.h"
#include "qlSizedDialog.h"
#include "qlSplitList.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ql::ui {

class TFolderEdit;
class TSpinEdit;

class TformSplitList final : public TSizedDialog {
  Q_OBJECT

 public:
  explicit TformSplitList(QWidget* owner);
  ~TformSplitList() override;

  void SetEmailCount(int count);
  int EmailCount() const { return coupling_.EmailCount(); }
  int NumberOfFiles() const;  // F
  int EmailsPerFile() const;  // P
  bool HasRemainder() const;  // R
  QString FilePrefix() const;
  QString Folder() const;

  // The folder the folder selection starts at (SelDirDlg's current folder).
  QString SelDirFolder() const { return selDirFolder_; }
  static QString SelDirTitle() { return QStringLiteral("Select a Folder"); }
  // The folder a split starts at: programFolder when it is a writable
  // folder, else the user's documents folder; ends in a separator.
  static QString StartFolder(const QString& programFolder);

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void spnEmailsPerFileChange();
  void spnNumberOfFilesChange();
  void editFolderChange();
  void editFolderButtonClick();
  void CloseWith(int result);

  QLabel* lblEmailsPerFile_ = nullptr;
  QLabel* lblNumberOfFiles_ = nullptr;
  QLabel* lblFilePrefix_ = nullptr;
  QLabel* lblFolder_ = nullptr;
  TSpinEdit* spnEmailsPerFile_ = nullptr;
  TSpinEdit* spnNumberOfFiles_ = nullptr;
  QLineEdit* editFilePrefix_ = nullptr;
  TFolderEdit* editFolder_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  ql::ui::TAnchors anchors_;

  ql::TSplitCoupling coupling_;  // the count, P, F and R of the last coupling
  int changeGuard_ = 0;          // above 0 while a coupling runs
  QString selDirFolder_;         // SelDirDlg's current folder
};

}  // namespace ql::ui
