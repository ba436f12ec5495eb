// qlAdvCleaningForm: the Advanced Cleaning dialog that edits the two filter
// lists (domain names and text fragments).
//
// Contract: created by the main window for one modal showing. The caller fills
// the two edit-list boxes (SetDomains, SetTexts), runs exec() and, on
// ql::ui::mrOk, reads Domains() and Texts(). The dialog works on its own
// copies, so every change is dropped on Cancel. The two groups share the
// height left by the buttons (FormResize); each group's Edit, Delete and
// Clear buttons follow its list box's selection and count. Add asks for a new
// entry through the Entry dialog, Edit edits the focused item in place,
// Delete removes the selected items, Clear asks first (Yes/No, question icon).
//
// Size memory: the dialog owns Storage (TrsStorage) bound to RegData
// (TrsRegData, rkCurrentUser, the program's settings root), active from
// creation, and PropSaver (TrsPropSaver) with the lines "Height" and "Width"
// (the outer size, see qlDialogCommon.h) under "formAdvCleaning.Properties":
// the size is restored when the dialog fires its create event at the end of
// its construction (before its create handler FormResize runs), stored into
// Storage whenever it closes (OK, Cancel, Escape or the close box), and
// written to the registry when the dialog is released.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

#include "qlAnchors.h"

class QGroupBox;
class QPushButton;

class TrsPropSaver;
class TrsRegData;
class TrsStorage;

namespace ql::ui {

class TEditListBox;

class TformAdvCleaning final : public QDialog {
  Q_OBJECT
  Q_PROPERTY(int Height READ OuterHeight WRITE SetOuterHeight)
  Q_PROPERTY(int Width READ OuterWidth WRITE SetOuterWidth)

 public:
  explicit TformAdvCleaning(QWidget* owner);
  ~TformAdvCleaning() override;

  void SetDomains(const QStringList& items);  // fills the domain edit-list box
  void SetTexts(const QStringList& items);    // fills the text edit-list box
  QStringList Domains() const;                // items of the domain box, in order
  QStringList Texts() const;

  TrsStorage* Storage() const { return storage_.get(); }
  TrsRegData* RegData() const { return regData_.get(); }
  TrsPropSaver* PropSaver() const { return propSaver_; }

  int OuterHeight() const;
  void SetOuterHeight(int height);
  int OuterWidth() const;
  void SetOuterWidth(int width);

  void reject() override;

 protected:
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
  void InitSizeMemory();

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
  ql::ui::TAnchors anchors_;  // the OK and Cancel buttons
  int designGroupWidth_ = 285;
  int designClientWidth_ = 295;

  // Declared in this order so Storage (which saves through RegData when it is
  // released) goes first.
  std::unique_ptr<TrsRegData> regData_;
  std::unique_ptr<TrsStorage> storage_;
  TrsPropSaver* propSaver_ = nullptr;  // a child of the dialog
};

}  // namespace ql::ui
