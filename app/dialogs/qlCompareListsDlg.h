// qlCompareListsDlg: the Compare Lists dialog (Cleaning > Compare Lists...).
//
// Contract: the user picks what the Email List is compared with (the Remove
// List, or a file chosen through the caller's chooseFile, which also settles
// its format), presses Compare (the caller's compare runs the comparison and
// answers the three counts, or nothing when it was cancelled or failed), then
// picks one of the three sets: in both lists, only in the Email List, only in
// the other list. OK is offered once counts are shown; choosing another
// source takes them away until Compare is pressed again. The dialog changes
// no list: the caller makes the chosen set the Email List after OK.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "qlCompareLists.h"
#include "qlSizedDialog.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ql::ui {

// What the Email List is compared with.
struct TCompareSource {
  bool fromFile = false;
  QString file;  // when fromFile
  bool quoted = false;
};

struct TCompareListsActions {
  // The file to compare with and whether it is read in the quoted format;
  // nothing when the user cancelled.
  std::function<std::optional<std::pair<QString, bool>>()> chooseFile;
  std::function<std::optional<ql::TCompareCounts>(const TCompareSource&)> compare;
};

class TformCompareLists final : public TSizedDialog {
  Q_OBJECT

 public:
  TformCompareLists(QWidget* owner, TCompareListsActions actions);
  ~TformCompareLists() override;

  TCompareSource Source() const;
  ql::TCompareSet Chosen() const;
  // The counts shown, if any.
  const std::optional<ql::TCompareCounts>& Counts() const { return counts_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SourceChanged();
  void RefreshSets();
  void btnBrowseClick();
  void btnCompareClick();

  TCompareListsActions actions_;
  std::optional<ql::TCompareCounts> counts_;
  bool quoted_ = false;
  QRadioButton* rbRemoveList_ = nullptr;
  QRadioButton* rbFile_ = nullptr;
  QLineEdit* edtFile_ = nullptr;
  QPushButton* btnBrowse_ = nullptr;
  QPushButton* btnCompare_ = nullptr;
  QRadioButton* rbBoth_ = nullptr;
  QRadioButton* rbOnlyEmails_ = nullptr;
  QRadioButton* rbOnlyOther_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QPushButton* btnOk_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
};

}  // namespace ql::ui
