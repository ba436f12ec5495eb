// qlAdvCleaningEntry: the one-line Entry dialog for a filter entry.
//
// Contract: created by the Advanced Cleaning dialog for one modal showing. The
// caller sets the caption and the label text (SetLabel), runs exec() and, on
// ql::ui::mrOk, reads Entry(). OK is enabled and the default button exactly
// while the text is non-empty; Cancel is the default button only until the
// first change, so typing and erasing leaves no default button at all (Enter
// then does nothing). Any non-empty text is accepted.
#pragma once

#include <QString>

#include "qlSingleFieldDlg.h"

namespace ql::ui {

class TformEntry final : public ql::ui::TSingleFieldDlg {
  Q_OBJECT

 public:
  explicit TformEntry(QWidget* owner);

  void SetLabel(const QString& text);  // the text of lblEntry
  QString Label() const;
  void SetEntry(const QString& text);  // the text of editEntry
  QString Entry() const;

 protected:
  void FieldChanged() override;
};

}  // namespace ql::ui
