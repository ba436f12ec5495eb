// qlAdvCleaningForm: the Advanced Cleaning dialog that edits the two filter
// lists (domain names and text fragments) and the option "Keep international
// addresses".
//
// Contract: created by the main window for one modal showing. The caller fills
// the two edit-list boxes (SetDomains, SetTexts) and sets the option
// (SetKeepInternational), runs exec() and, on ql::ui::mrOk, reads Domains(),
// Texts() and KeepInternational(). The dialog works on its own
// copies, so every change is dropped on Cancel. The two groups share the
// height left by the buttons (FormResize); each group's Edit, Delete and
// Clear buttons follow its list box's selection and count. Add asks for a new
// entry through the Entry dialog, Edit edits the focused item in place,
// Delete removes the selected items, Clear asks first (Yes/No, question icon).
//
// The option's check box sits at the bottom left, beside OK and Cancel, and
// comes after them in the tab order.
//
// Size memory (qlSizedDialog.h) under "formAdvCleaning.Properties": the
// size is restored before the create handler FormResize runs.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "qlAnchors.h"
#include "qlSizedDialog.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace ql::ui {

class TEditListBox;

class TformAdvCleaning final : public TSizedDialog {
  Q_OBJECT

 public:
  explicit TformAdvCleaning(QWidget* owner);
  ~TformAdvCleaning() override;

  void SetDomains(const QStringList& items);  // fills the domain edit-list box
  void SetTexts(const QStringList& items);    // fills the text edit-list box
  QStringList Domains() const;                // items of the domain box, in order
  QStringList Texts() const;
  void SetKeepInternational(bool keep);
  bool KeepInternational() const;

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // One of the two groups: its box, edit-list box and four buttons.
  struct TFilterGroup {
    QGroupBox* box = nullptr;
    TEditListBox* list = nullptr;
    QPushButton* add = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* del = nullptr;
    QPushButton* clear = nullptr;
    ql::ui::TAnchors anchors;  // the list box and buttons inside the box
  };

  void BuildGroup(TFilterGroup& group, const QString& boxName, const QString& title, int top,
                  const QString& listName, const QString& suffix, const QString& pluralSuffix);

  void FormResize();
  void FormShow();
  void RefreshButtons(TFilterGroup& group);
  void AddEntry(TFilterGroup& group, const QString& caption, const QString& label);
  void EditEntry(TFilterGroup& group);
  void DeleteEntries(TFilterGroup& group);
  void ClearEntries(TFilterGroup& group, const QString& question);
  void CloseWith(int result);

  void lstDomainNamesClick();
  void lstTextClick();
  void btnAddDomainClick();
  void btnEditDomainClick();
  void btnDeleteDomainClick();
  void btnClearDomainsClick();
  void btnAddTextClick();
  void btnEditTextClick();
  void btnDeleteTextClick();
  void btnClearTextClick();

  TFilterGroup domains_;
  TFilterGroup texts_;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QCheckBox* chkKeepInternational_ = nullptr;
  ql::ui::TAnchors anchors_;  // the OK and Cancel buttons and the check box
  int designGroupWidth_ = 285;
  int designClientWidth_ = 295;
};

}  // namespace ql::ui
