// Results of the application's own modal dialogs: OK is 1, Cancel is 2.
// Dialogs end with done(mrOk) or done(mrCancel); callers compare exec() to mrOk.
#pragma once

namespace ql::ui {
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };
}
