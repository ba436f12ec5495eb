// qlListBoxAccessible: what screen readers see of a virtual list box.
//
// Contract: InstallListBoxAccessibility (idempotent) makes every
// TVirtualListBox appear to assistive technology as a list (role List) whose
// children are its rows (role ListItem, name = the line as shown, state
// selected / focused / offscreen as the row is), so the child count is the
// row count and the focus child is the current row. Row objects are made
// only for the rows asked for, so a list of ten million lines costs nothing
// until a row is read.
#pragma once

namespace ql::ui {

void InstallListBoxAccessibility();

}  // namespace ql::ui
