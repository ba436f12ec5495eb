// qlAdvCleaningForm: the Advanced Cleaning dialog that edits the two filter
// lists (domain names and text fragments).
//
// Contract: created by the main window for one modal showing. The caller fills
// the two edit-list boxes (SetDomains, SetTexts), runs exec() and, on
// ql::ui::mrOk, reads Domains() and Texts(). The dialog works on its own
// copies, so every change is dropped on Cancel.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QGroupBox;
class QPushButton;
class TEditListBox;

class TformAdvCleaning final : public QDialog {
  Q_OBJECT

 public:
  explicit TformAdvCleaning(QWidget* owner);
  ~TformAdvCleaning() override;

  void SetDomains(const QStringList& items);  // fills the domain edit-list box
  void SetTexts(const QStringList& items);    // fills the text edit-list box
  QStringList Domains() const;                // items of the domain box, in order
  QStringList Texts() const;

  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
