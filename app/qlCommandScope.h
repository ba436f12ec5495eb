// TformMain::TCommandScope: marks the time a command of the main window runs,
// during which the steps it records decide the lists' changed marks.
#pragma once

#include "qlMainForm.h"

namespace ql::ui {

class TformMain::TCommandScope final {
 public:
  explicit TCommandScope(TformMain& form) : form_(form) { ++form_.commandDepth_; }
  ~TCommandScope() { --form_.commandDepth_; }
  TCommandScope(const TCommandScope&) = delete;
  TCommandScope& operator=(const TCommandScope&) = delete;

 private:
  TformMain& form_;
};

}  // namespace ql::ui
