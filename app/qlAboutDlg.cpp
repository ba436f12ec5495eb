/*
 * Closing the About box in any way ends its modal run with mrCancel.
 */
#include "qlAboutDlg.h"

#include "qlModalResult.h"

TformAbout::TformAbout(QWidget* owner) : QDialog(owner) {}
void TformAbout::reject() {
  done(ql::ui::mrCancel);
}
