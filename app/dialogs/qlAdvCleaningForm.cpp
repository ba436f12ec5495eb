/*
 * Advanced Cleaning dialog: two group boxes, each an in-place edit list with Add, Edit, Delete and
 * Clear buttons built by BuildGroup, plus the keep-international check box and OK/Cancel.
 * RefreshButtons ties each group's buttons to its list's selection and item count, and runs after
 * every change and when the dialog is shown. FormResize splits the height between the groups and
 * applies three anchor sets, placing the boxes first so the inner anchors see their new sizes.
 * Every close goes through CloseWith, which commits or drops a pending in-place edit before
 * done().
 */
#include "qlAdvCleaningForm.h"
#include "qlBusyCursor.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

#include "qlAdvCleaningEntry.h"
#include "qlDialogCommon.h"
#include "qlDialogSeams.h"
#include "qlEditListBox.h"
#include "qlFrameController.h"
#include "qlModalResult.h"

namespace ql::ui {

TformAdvCleaning::TformAdvCleaning(QWidget* owner) : TSizedDialog(owner) {
  setObjectName(QStringLiteral("formAdvCleaning"));
  ql::ui::UseDialogFont(this);
  ql::ui::UseSizeableBorder(this, QSize(295, 345));
  setMinimumSize(200, 150);
  setWindowTitle(QStringLiteral("Advanced Cleaning"));

  BuildGroup(domains_, QStringLiteral("gbDomainNames"), QStringLiteral(" &Domain Names to Remove "),
             4, QStringLiteral("lstDomainNames"), QStringLiteral("Domain"),
             QStringLiteral("Domains"));
  BuildGroup(texts_, QStringLiteral("gbText"), QStringLiteral(" &Text to Remove"), 158,
             QStringLiteral("lstText"), QStringLiteral("Text"), QStringLiteral("Text"));

  btnOK_ = ql::ui::MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&OK"), 140, 316, 75,
                              ql::ui::TGlyph::Ok);
  btnCancel_ = ql::ui::MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), 216,
                                  316, 75, ql::ui::TGlyph::Cancel);
  // Anchored right and bottom, so OK and Cancel follow the bottom right corner when the dialog is
  // resized.
  anchors_.Add(btnOK_, akRight | akBottom);
  anchors_.Add(btnCancel_, akRight | akBottom);
  // Two lines of text: one is wider than the room left of OK.
  chkKeepInternational_ = new QCheckBox(QStringLiteral("Keep &international\naddresses"), this);
  chkKeepInternational_->setObjectName(QStringLiteral("chkKeepInternational"));
  // The accessible name drops the line break and mnemonic of the visible text.
  chkKeepInternational_->setAccessibleName(QStringLiteral("Keep international addresses"));
  chkKeepInternational_->setToolTip(
      QStringLiteral("Clean List keeps addresses with non-ASCII characters (RFC 6532) and "
                     "internationalised domain names (IDNA 2008) when they are valid"));
  chkKeepInternational_->setGeometry(8, 313, 128, 32);
  anchors_.Add(chkKeepInternational_, akLeft | akBottom);

  // Tab order: the domain group, the text group, OK, Cancel, the option.
  QWidget* order[] = {domains_.list,        domains_.add, domains_.edit, domains_.del,
                      domains_.clear,       texts_.list,  texts_.add,    texts_.edit,
                      texts_.del,           texts_.clear, btnOK_,        btnCancel_,
                      chkKeepInternational_};
  // Chains each widget to the next: 12 setTabOrder calls for 13 widgets.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  connect(domains_.list, &TEditListBox::itemSelectionChanged, this,
          &TformAdvCleaning::lstDomainNamesClick);
  connect(texts_.list, &TEditListBox::itemSelectionChanged, this, &TformAdvCleaning::lstTextClick);
  connect(domains_.add, &QPushButton::clicked, this, &TformAdvCleaning::btnAddDomainClick);
  connect(domains_.edit, &QPushButton::clicked, this, &TformAdvCleaning::btnEditDomainClick);
  connect(domains_.del, &QPushButton::clicked, this, &TformAdvCleaning::btnDeleteDomainClick);
  connect(domains_.clear, &QPushButton::clicked, this, &TformAdvCleaning::btnClearDomainsClick);
  connect(texts_.add, &QPushButton::clicked, this, &TformAdvCleaning::btnAddTextClick);
  connect(texts_.edit, &QPushButton::clicked, this, &TformAdvCleaning::btnEditTextClick);
  connect(texts_.del, &QPushButton::clicked, this, &TformAdvCleaning::btnDeleteTextClick);
  connect(texts_.clear, &QPushButton::clicked, this, &TformAdvCleaning::btnClearTextClick);
  connect(btnOK_, &QPushButton::clicked, this, [this] { CloseWith(ql::ui::mrOk); });
  // The Delete key in a list deletes its selected entries, as its button does
  // (not while an entry is edited in place: the editor has the key then).
  domains_.list->installEventFilter(this);
  // The filters route key presses to eventFilter below, which catches a plain Delete before the
  // list sees it.
  texts_.list->installEventFilter(this);
  connect(btnCancel_, &QPushButton::clicked, this, [this] { CloseWith(ql::ui::mrCancel); });

  // The saver restores the size, then FormResize runs.
  RememberSize("formAdvCleaning.Properties", [this] { FormResize(); });
}

TformAdvCleaning::~TformAdvCleaning() = default;

void TformAdvCleaning::BuildGroup(TFilterGroup& group, const QString& boxName, const QString& title,
                                  int top, const QString& listName, const QString& suffix,
                                  const QString& pluralSuffix) {
  group.box = new QGroupBox(title, this);
  group.box->setObjectName(boxName);
  // Placed at the design size; FormResize later sets the real geometry.
  group.box->setGeometry(4, top, 285, 150);

  group.list = new TEditListBox(group.box);
  group.list->setObjectName(listName);
  // Screen readers name the list after its group (without the mnemonic).
  group.list->setAccessibleName(QString(title).remove(QLatin1Char('&')).trimmed());
  group.list->SetItemHeight(14);
  group.list->setGeometry(8, 15, 205, 126);
  TFrameController::ApplyFlatFrame(group.list);

  group.add = ql::ui::MakeButton(group.box, QStringLiteral("btnAdd") + suffix,
                                 QStringLiteral("&Add.."), 216, 16, 63);
  group.edit = ql::ui::MakeButton(group.box, QStringLiteral("btnEdit") + suffix,
                                  QStringLiteral("&Edit..."), 216, 44, 63);
  group.del = ql::ui::MakeButton(group.box, QStringLiteral("btnDelete") + suffix,
                                 QStringLiteral("&Delete"), 216, 72, 63);
  group.clear = ql::ui::MakeButton(group.box, QStringLiteral("btnClear") + pluralSuffix,
                                   QStringLiteral("&Clear..."), 216, 100, 63);
  // Edit, Delete and Clear start disabled until RefreshButtons sees the list's content.
  group.edit->setEnabled(false);
  group.del->setEnabled(false);
  group.clear->setEnabled(false);

  group.anchors.Add(group.list, akLeft | akTop | akRight | akBottom);
  // All four buttons keep to the top right, so a wider list box never runs
  // under them.
  for (QPushButton* button : {group.add, group.edit, group.del, group.clear})
    group.anchors.Add(button, akTop | akRight);
}

void TformAdvCleaning::SetDomains(const QStringList& items) {
  domains_.list->SetItems(items);
  RefreshButtons(domains_);
}

void TformAdvCleaning::SetTexts(const QStringList& items) {
  texts_.list->SetItems(items);
  RefreshButtons(texts_);
}

QStringList TformAdvCleaning::Domains() const {
  return domains_.list->Items();
}
QStringList TformAdvCleaning::Texts() const {
  return texts_.list->Items();
}

void TformAdvCleaning::SetKeepInternational(bool keep) {
  chkKeepInternational_->setChecked(keep);
}

bool TformAdvCleaning::KeepInternational() const {
  return chkKeepInternational_->isChecked();
}

void TformAdvCleaning::FormResize() {
  // The two groups share the outer height left by the margins and buttons.
  const int outerHeight = ql::ui::OuterSizeOf(this).height();
  // Subtracts 72 pixels for margins and the button row and halves the rest, never below zero: an
  // outer height of 372 gives two boxes 150 high, with the text box at y 162.
  const int h = qMax(0, (outerHeight - 72) / 2);
  // The boxes widen by as much as the client area has grown past its design width of 295: a
  // 395-wide dialog gives 385-wide boxes.
  const int groupWidth = qMax(0, designGroupWidth_ + width() - designClientWidth_);
  domains_.box->setGeometry(4, 4, groupWidth, h);
  texts_.box->setGeometry(4, h + 12, groupWidth, h);
  domains_.anchors.Apply(domains_.box->size());
  texts_.anchors.Apply(texts_.box->size());
  anchors_.Apply(size());
}

void TformAdvCleaning::FormShow() {
  RefreshButtons(domains_);
  RefreshButtons(texts_);
}

void TformAdvCleaning::RefreshButtons(TFilterGroup& group) {
  const int selected = group.list->SelectedCount();
  // Edit needs exactly one selected item, Delete at least one, and Clear a non-empty list.
  group.edit->setEnabled(selected == 1);
  group.del->setEnabled(selected >= 1);
  group.clear->setEnabled(group.list->count() >= 1);
}

void TformAdvCleaning::AddEntry(TFilterGroup& group, const QString& caption, const QString& label) {
  {
    // The Entry dialog lives in its own scope, so it is destroyed before the buttons are
    // refreshed.
    TformEntry entry(this);
    entry.setWindowTitle(caption);
    entry.SetLabel(label);
    // The text is added at the end as typed; any non-empty text is taken, duplicates included.
    if (entry.exec() == ql::ui::mrOk) group.list->addItem(entry.Entry());
  }
  RefreshButtons(group);
}

void TformAdvCleaning::EditEntry(TFilterGroup& group) {
  group.list->StartEditing();
}

void TformAdvCleaning::DeleteEntries(TFilterGroup& group) {
  int first = -1;  // the first deleted row
  {
    ql::ui::TBusyCursor busy;
    // Commits any in-place edit before items are removed.
    group.list->FinishEditing(true);
    // Walks from the end, so taking a row never shifts one not yet visited, and first ends at the
    // lowest deleted row. Deleting rows 1 and 3 of 5 leaves 3 rows and selects row 1, the old row
    // 2.
    for (int i = group.list->count() - 1; i >= 0; --i) {
      if (group.list->item(i)->isSelected()) {
        delete group.list->takeItem(i);
        first = i;
      }
    }
  }
  // The entry after the deleted ones is selected and the focus stays in the
  // list, so a second Delete goes on deleting and Enter never reaches Clear.
  if (first >= 0 && group.list->count() > 0)
    group.list->setCurrentRow(std::min(first, group.list->count() - 1),
                              QItemSelectionModel::ClearAndSelect);
  group.list->setFocus();
  RefreshButtons(group);
}

void TformAdvCleaning::ClearEntries(TFilterGroup& group, const QString& question) {
  // No is the default: two presses of Enter must not wipe the list.
  if (MessageBox(this, question, QStringLiteral("Clear"), TMessageButtons::YesNo,
                 TMessageIcon::Question, TMessageResult::No) == TMessageResult::Yes) {
    // A pending edit is dropped, not committed, since its item is about to go.
    group.list->FinishEditing(false);
    group.list->clear();
  }
  RefreshButtons(group);
}

void TformAdvCleaning::CloseWith(int result) {
  // A pending in-place edit belongs to the lists handed back on OK.
  domains_.list->FinishEditing(result == ql::ui::mrOk);
  texts_.list->FinishEditing(result == ql::ui::mrOk);
  done(result);
}

void TformAdvCleaning::lstDomainNamesClick() {
  RefreshButtons(domains_);
}
void TformAdvCleaning::lstTextClick() {
  RefreshButtons(texts_);
}

void TformAdvCleaning::btnAddDomainClick() {
  AddEntry(domains_, QStringLiteral("Add Domain Name"), QStringLiteral("Domain:"));
}
void TformAdvCleaning::btnEditDomainClick() {
  EditEntry(domains_);
}
void TformAdvCleaning::btnDeleteDomainClick() {
  DeleteEntries(domains_);
}
void TformAdvCleaning::btnClearDomainsClick() {
  ClearEntries(domains_,
               QStringLiteral("Are you sure that you want to delete all the domain names?"));
}
void TformAdvCleaning::btnAddTextClick() {
  AddEntry(texts_, QStringLiteral("Add Text"), QStringLiteral("Text:"));
}
void TformAdvCleaning::btnEditTextClick() {
  EditEntry(texts_);
}
void TformAdvCleaning::btnDeleteTextClick() {
  DeleteEntries(texts_);
}
void TformAdvCleaning::btnClearTextClick() {
  ClearEntries(texts_, QStringLiteral("Are you sure that you want to delete all the text?"));
}

void TformAdvCleaning::reject() {
  // Escape and the close box go through CloseWith, so a pending in-place edit is dropped rather
  // than left open.
  CloseWith(ql::ui::mrCancel);
}

void TformAdvCleaning::keyPressEvent(QKeyEvent* event) {
  // Keys the helper reports as handled skip QDialog's own handling.
  if (!ql::ui::PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

bool TformAdvCleaning::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Delete without modifiers counts; Shift+Delete and other keys go on to the list.
    const bool del = key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier;
    for (TFilterGroup* group : {&domains_, &texts_}) {
      if (del && watched == group->list) {
        if (group->del->isEnabled()) DeleteEntries(*group);
        // The key is eaten even when Delete is disabled, so the list never handles it itself.
        return true;
      }
    }
  }
  return TSizedDialog::eventFilter(watched, event);
}

void TformAdvCleaning::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Re-lays out the groups on every resize, after the base handling.
  FormResize();
}

void TformAdvCleaning::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shows that come from the window system, such as restoring from minimised, skip the refresh;
  // only shows requested by the program re-run it.
  if (!event->spontaneous()) FormShow();
}

}  // namespace ql::ui
