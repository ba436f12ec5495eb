/*
 * Builds the Compare Lists dialog and keeps its three steps in order: pick a source, press Compare
 * so the caller's compare action answers the counts, then pick a set and press OK. counts_ is the
 * shared state that gates the second half. SourceChanged and btnCompareClick clear it, and a
 * successful compare fills it. RefreshSets turns it into the set labels, the enabled state of the
 * set buttons and OK, and the choice of Compare or OK as the default button. The caller only reads
 * back Source and Chosen; the dialog changes no list itself.
 */
#include "qlCompareListsDlg.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "qlDialogCommon.h"
#include "qlErrorHandler.h"
#include "qlModalResult.h"

namespace ql::ui {

TformCompareLists::TformCompareLists(QWidget* owner, TCompareListsActions actions)
    : TSizedDialog(owner), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("formCompareLists"));
  setWindowTitle(QStringLiteral("Compare Lists"));
  UseDialogFont(this);
  UseSizeableBorder(this, QSize(420, 290));
  setMinimumSize(360, 270);

  auto* sourceBox = new QGroupBox(QStringLiteral("Compare the Email List with"), this);
  rbRemoveList_ = new QRadioButton(QStringLiteral("the &Remove List"), sourceBox);
  rbRemoveList_->setObjectName(QStringLiteral("rbRemoveList"));
  rbRemoveList_->setChecked(true);
  rbFile_ = new QRadioButton(QStringLiteral("a &file:"), sourceBox);
  rbFile_->setObjectName(QStringLiteral("rbFile"));
  edtFile_ = new QLineEdit(sourceBox);
  edtFile_->setObjectName(QStringLiteral("edtFile"));
  edtFile_->setReadOnly(true);
  edtFile_->setAccessibleName(QStringLiteral("File to compare with"));
  btnBrowse_ =
      MakeButton(sourceBox, QStringLiteral("btnBrowse"), QStringLiteral("&Browse..."), 0, 0);
  auto* sourceLayout = new QGridLayout(sourceBox);
  sourceLayout->addWidget(rbRemoveList_, 0, 0, 1, 3);
  sourceLayout->addWidget(rbFile_, 1, 0);
  sourceLayout->addWidget(edtFile_, 1, 1);
  sourceLayout->addWidget(btnBrowse_, 1, 2);
  sourceLayout->setColumnStretch(1, 1);

  btnCompare_ = MakeButton(this, QStringLiteral("btnCompare"), QStringLiteral("Co&mpare"), 0, 0);

  auto* setBox = new QGroupBox(QStringLiteral("Make the Email List the addresses"), this);
  rbBoth_ = new QRadioButton(setBox);
  rbBoth_->setObjectName(QStringLiteral("rbBoth"));
  rbOnlyEmails_ = new QRadioButton(setBox);
  rbOnlyEmails_->setObjectName(QStringLiteral("rbOnlyEmails"));
  rbOnlyOther_ = new QRadioButton(setBox);
  rbOnlyOther_->setObjectName(QStringLiteral("rbOnlyOther"));
  // "Only in the Email List" is the preselected set, the same one Chosen falls back to when
  // neither other button is checked.
  rbOnlyEmails_->setChecked(true);
  auto* setLayout = new QVBoxLayout(setBox);
  for (QRadioButton* rb : {rbBoth_, rbOnlyEmails_, rbOnlyOther_}) setLayout->addWidget(rb);

  lblStatus_ = new QLabel(this);
  lblStatus_->setObjectName(QStringLiteral("lblStatus"));
  lblStatus_->setWordWrap(true);

  btnOk_ = MakeButton(this, QStringLiteral("btnOK"), QStringLiteral("&OK"), 0, 0, 75, TGlyph::Ok);
  btnCancel_ = MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("&Cancel"), 0, 0, 75,
                          TGlyph::Cancel);
  auto* compareRow = new QHBoxLayout;
  compareRow->addStretch(1);
  compareRow->addWidget(btnCompare_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk_);
  buttons->addWidget(btnCancel_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(sourceBox);
  layout->addLayout(compareRow);
  layout->addWidget(setBox);
  layout->addWidget(lblStatus_, 1);
  layout->addLayout(buttons);

  // Only one of the two source buttons is connected: they share a parent and exclude each other,
  // so any change of source toggles rbRemoveList_ too.
  connect(rbRemoveList_, &QRadioButton::toggled, this, &TformCompareLists::SourceChanged);
  connect(btnBrowse_, &QPushButton::clicked, this, &TformCompareLists::btnBrowseClick);
  connect(btnCompare_, &QPushButton::clicked, this, &TformCompareLists::btnCompareClick);
  // counts_ is checked again so OK can close the dialog only after a comparison has answered.
  connect(btnOk_, &QPushButton::clicked, this, [this] {
    if (counts_) done(mrOk);
  });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });

  // Sets the starting state: no counts, Compare enabled for the Remove List, and the set buttons
  // and OK disabled.
  SourceChanged();
  RememberSize("formCompareLists.Properties");
}

TformCompareLists::~TformCompareLists() = default;

TCompareSource TformCompareLists::Source() const {
  TCompareSource source;
  // The file name and format are filled in only for a file source; for the Remove List they keep
  // their empty and false defaults.
  source.fromFile = rbFile_->isChecked();
  if (source.fromFile) {
    source.file = edtFile_->text();
    source.quoted = quoted_;
  }
  return source;
}

ql::TCompareSet TformCompareLists::Chosen() const {
  if (rbBoth_->isChecked()) return ql::TCompareSet::Both;
  if (rbOnlyOther_->isChecked()) return ql::TCompareSet::OnlySecond;
  return ql::TCompareSet::OnlyFirst;
}

void TformCompareLists::SourceChanged() {
  counts_.reset();
  // With a file source, Compare waits until Browse has put a name in the read-only edit box.
  btnCompare_->setEnabled(rbRemoveList_->isChecked() || !edtFile_->text().isEmpty());
  lblStatus_->clear();
  RefreshSets();
}

void TformCompareLists::RefreshSets() {
  const QLocale locale;
  // Builds a set label, appending the locale-formatted count picked by the member pointer when
  // counts exist. For example, both = 1234 gives "&in both lists: 1,234" in an English locale;
  // without counts the bare text is used.
  auto label = [&](const QString& text, uint64_t ql::TCompareCounts::*count) {
    return counts_ ? QStringLiteral("%1: %2").arg(
                         text, locale.toString(static_cast<qulonglong>((*counts_).*count)))
                   : text;
  };
  rbBoth_->setText(label(QStringLiteral("&in both lists"), &ql::TCompareCounts::both));
  rbOnlyEmails_->setText(
      label(QStringLiteral("only in the &Email List"), &ql::TCompareCounts::onlyFirst));
  rbOnlyOther_->setText(label(rbFile_->isChecked() ? QStringLiteral("only in the fi&le")
                                                   : QStringLiteral("only in the Remove Lis&t"),
                              &ql::TCompareCounts::onlySecond));
  for (QRadioButton* rb : {rbBoth_, rbOnlyEmails_, rbOnlyOther_})
    rb->setEnabled(counts_.has_value());
  btnOk_->setEnabled(counts_.has_value());
  // The default button follows counts_, so Enter presses Compare until counts exist and OK
  // afterwards.
  btnOk_->setDefault(counts_.has_value());
  btnCompare_->setDefault(!counts_.has_value());
}

void TformCompareLists::btnBrowseClick() {
  RunGuarded(this, [this] {
    const std::optional<std::pair<QString, bool>> chosen = actions_.chooseFile();
    if (!chosen) return;
    edtFile_->setText(QDir::toNativeSeparators(chosen->first));
    quoted_ = chosen->second;
    // Checking rbFile_ fires SourceChanged through the toggle only when the Remove List was
    // checked before. The explicit call also clears old counts when a second file replaces the
    // first.
    rbFile_->setChecked(true);
    SourceChanged();
  });
}

void TformCompareLists::btnCompareClick() {
  RunGuarded(this, [this] {
    // Cleared before the call so counts from an earlier comparison never outlive a new attempt.
    counts_.reset();
    const TCompareSource source = Source();
    // A file source without a name compares nothing and leaves the counts cleared.
    if (source.fromFile && source.file.isEmpty()) return;
    // An empty answer shows the cancelled message and keeps the sets and OK disabled through
    // RefreshSets.
    counts_ = actions_.compare(source);
    lblStatus_->setText(counts_ ? QString() : QStringLiteral("The comparison was cancelled."));
    RefreshSets();
  });
}

void TformCompareLists::keyPressEvent(QKeyEvent* event) {
  // Enter on a focused button presses that button; every other key, and Enter elsewhere, goes to
  // QDialog, which handles Escape and the default button.
  if (!PressFocusedButton(this, event)) QDialog::keyPressEvent(event);
}

}  // namespace ql::ui
