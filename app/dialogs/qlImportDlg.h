// qlImportDlg: the Import dialog (File > Import...), which takes the addresses
// out of CSV exports and free text.
//
// Contract: ExecImport runs the whole command. It asks for the files through
// the file dialog seam (title "Import Addresses"), shows the dialog with a
// preview of the first rows of the first file and, on Import, appends the
// addresses of every file, in the order the file dialog lists them, to the
// target list (one update bracket per file, as opening list files does). A
// failing file stops the import with the earlier files already added; the
// error propagates to the caller's error handler.
//
// The dialog shows the detected delimiter and encoding (each may be set by
// hand, which reloads the preview) and where the addresses are taken from:
// the column whose header names an e-mail column, found anew in every file,
// or a column the user chooses in the combo box or by clicking it in the
// preview (the same column of every file, the first row skipped while "First
// row is a header" is ticked), or every token containing '@' of every field.
// With no e-mail header in the first file, the tokens are the default.
#pragma once

#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qlAddressImport.h"
#include "qlSizedDialog.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ql {
class TAddressList;
}

namespace ql::ui {

class TformImport final : public TSizedDialog {
  Q_OBJECT

 public:
  explicit TformImport(QWidget* owner);
  ~TformImport() override;

  // Runs the file dialog; on acceptance takes its files (SetFiles) and returns
  // true.
  bool ChooseFiles();
  // The files to import; the first one is previewed.
  void SetFiles(const QStringList& files);
  QStringList Files() const { return files_; }

  // What the import is to do, as chosen.
  ql::TImportOptions Options() const;
  // What the preview of the first file found.
  const ql::TImportPreview& Preview() const { return preview_; }

  // Takes the addresses from column (0-based) of the preview, or from every
  // token containing '@' when column is -1, as a click in the preview does.
  void ChooseColumn(int column);

  QFileDialog& FileDialog() const { return *fileDialog_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LoadPreview();
  void FillColumnChoices();
  void FillTable();
  void ShowColumn();
  void UpdateInfo();
  ql::TImportOptions ReadingOptions() const;  // delimiter and encoding only
  int ChosenColumn() const;

  void btnFilesClick();
  void cmbColumnActivated(int index);
  void chkHeaderClick();

  QLineEdit* edtFiles_ = nullptr;
  QPushButton* btnFiles_ = nullptr;
  QComboBox* cmbDelimiter_ = nullptr;
  QComboBox* cmbEncoding_ = nullptr;
  QComboBox* cmbColumn_ = nullptr;
  QCheckBox* chkHeader_ = nullptr;
  QTableWidget* tblPreview_ = nullptr;
  QLabel* lblInfo_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QFileDialog* fileDialog_ = nullptr;

  QStringList files_;
  ql::TImportPreview preview_;
  bool previewLoaded_ = false;
  bool columnChosen_ = false;  // the user chose the column (or the tokens)
  int columns_ = 0;            // columns shown in the preview
};

// Runs the import of the chosen files into the target (the window: on a
// worker thread, with the progress bar and Cancel). Returns the reports of
// the files read, or nullopt when the import was cancelled (having added
// nothing); a failure propagates.
using TImportRunner = std::function<std::optional<std::vector<ql::TImportReport>>(
    const std::vector<std::string>& paths, const ql::TImportOptions& options)>;

// File > Import...: see the contract above. Returns the reports of the files
// read (none when the user cancelled the dialog or the import). Without a
// runner the import runs here, under a busy cursor.
std::vector<ql::TImportReport> ExecImport(QWidget* owner, ql::TAddressList& target,
                                          const TImportRunner& run = {});

}  // namespace ql::ui
