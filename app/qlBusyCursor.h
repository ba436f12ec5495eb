// The busy cursor for the lifetime of a scope, over every window of the
// program.
#pragma once

#include <QGuiApplication>

namespace ql::ui {

class TBusyCursor final {
 public:
  TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace ql::ui
