// qlStatusPanels: the main window's status bar panes as a collection of
// panels, so that property paths such as "StatusBar.Panels.Width" reach them.
//
// Contract: TStatusBarPanels is a child of the main window named "StatusBar"
// whose property Panels is the collection. The panels are the given panes in
// order, each an object with the property Width (the pane's fixed width; the
// minimum width of a pane that stretches). Adding a panel adds an empty label
// pane at the end of the status bar; freeing the last panel deletes a pane
// that the collection added and only hides (and drops) one of the window's
// own panes, which the window keeps using.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "rsPropAccess.h"

class QStatusBar;

namespace ql::ui {

class TStatusPanel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Width READ Width WRITE SetWidth)

 public:
  TStatusPanel(QWidget* pane, bool owned, QObject* parent);
  int Width() const;
  void SetWidth(int width);
  QWidget* Pane() const { return pane_; }
  bool Owned() const { return owned_; }

 private:
  QPointer<QWidget> pane_;
  bool owned_;
};

class TStatusPanelCollection final : public QObject, public TrsCollection {
  Q_OBJECT
  Q_INTERFACES(ql::TrsCollection)

 public:
  TStatusPanelCollection(QStatusBar* bar, const std::vector<QWidget*>& panes, QObject* parent);
  int Count() const override { return static_cast<int>(panels_.size()); }
  QObject* Item(int index) const override;
  QObject* Add() override;
  void FreeLast() override;

 private:
  QStatusBar* bar_;
  std::vector<TStatusPanel*> panels_;
};

class TStatusBarPanels final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* Panels READ Panels)

 public:
  TStatusBarPanels(QStatusBar* bar, const std::vector<QWidget*>& panes, QObject* owner);
  QObject* Panels() const { return panels_; }

 private:
  TStatusPanelCollection* panels_;
};

}  // namespace ql::ui
