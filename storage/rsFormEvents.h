// The event slots of a form or data module that a property saver hooks.
//
// Contract:
//  - Each owner has one TrsFormEvents (a child object, made on demand by Of).
//    It holds one handler per event: create, activate, show, close query,
//    deactivate, hide, destroy. A handler can be read and replaced, so a hook
//    remembers the handler it replaces, chains to it and gives it back.
//  - Who fires what: the owner's own code fires create at the end of its
//    construction and destroy at the start of its destruction (as a form's
//    create and destroy events); the widget form support (installed by the
//    widget layer, rsWidgetForms.h) fires the others from the window's own
//    events, including the close query of a dialog closed through done().
//  - The close query's handler gets a can-close flag, true on entry, that it
//    may clear to refuse the close.
//  - Without a form support every owner is a plain component: Of still gives
//    slots that the owner's code may fire, and IsForm is false.
#pragma once

#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace ql {

enum TrsFormEvent : int {
  feCreate = 0,
  feActivate,
  feShow,
  feCloseQuery,
  feDeactivate,
  feHide,
  feDestroy,
  feCount
};

using TrsNotifyHandler = std::function<void(QObject* sender)>;
using TrsCloseQueryHandler = std::function<void(QObject* sender, bool& canClose)>;

class TrsFormEvents : public QObject {
  Q_OBJECT

 public:
  explicit TrsFormEvents(QObject* owner);

  // The owner's slots, made on demand (by the form support for a form).
  static TrsFormEvents* Of(QObject* owner);

  QObject* Owner() const { return parent(); }

  // Every event but the close query.
  const TrsNotifyHandler& Handler(TrsFormEvent event) const { return handlers_[event]; }
  void SetHandler(TrsFormEvent event, TrsNotifyHandler handler) {
    handlers_[event] = std::move(handler);
  }
  const TrsCloseQueryHandler& CloseQueryHandler() const { return closeQuery_; }
  void SetCloseQueryHandler(TrsCloseQueryHandler handler) { closeQuery_ = std::move(handler); }

  // Runs the event's handler with the owner as sender.
  void Fire(TrsFormEvent event);
  // Runs the close query; returns whether the owner may close.
  bool FireCloseQuery();

  // A form (a top-level window), not a data module or a plain component.
  virtual bool IsForm() const { return false; }
  // Whether the form's window exists (made on demand when asked).
  virtual bool WindowExists() { return true; }
  // The "FormPlacement" text of a form: ten numbers, see TrsPropSaver.
  virtual std::string Placement() { return std::string(); }
  // Applies a placement text of exactly ten fields; other texts change
  // nothing. A field that is not an integer raises TrsConvertError.
  virtual void ApplyPlacement(const std::string&) {}

 private:
  TrsNotifyHandler handlers_[feCount];
  TrsCloseQueryHandler closeQuery_;
};

// What the widget layer supplies: which objects are forms, the open forms,
// and the slots of a form.
struct TrsFormSupport {
  std::function<bool(const QObject*)> IsForm;
  std::function<std::vector<QObject*>()> Forms;
  std::function<TrsFormEvents*(QObject* form)> CreateEvents;
};
void SetFormSupport(TrsFormSupport support);
const TrsFormSupport& FormSupport();

// The nearest of object, its parent, its parent's parent, ... that is a form
// or a data module; null when there is none.
QObject* OwnerFormOf(QObject* object);
bool IsFormObject(const QObject* object);

}  // namespace ql
