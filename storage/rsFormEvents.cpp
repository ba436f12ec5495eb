// Event slots of forms and data modules (see rsFormEvents.h).
#include "rsFormEvents.h"

#include "rsPropAccess.h"

namespace ql {

namespace {

// A function-local static exists on first use whatever the order of static initialisation, and
// SetFormSupport replaces it in place.
TrsFormSupport& Support() {
  static TrsFormSupport support;
  return support;
}

}  // namespace

TrsFormEvents::TrsFormEvents(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("rsFormEvents"));
}

TrsFormEvents* TrsFormEvents::Of(QObject* owner) {
  if (owner == nullptr) return nullptr;
  // Only direct children count, so the slots of a child form are never taken for its owner's.
  auto* existing = owner->findChild<TrsFormEvents*>(QString(), Qt::FindDirectChildrenOnly);
  // Existing slots are reused unless the owner is a form and they are plain ones made before the
  // form support was installed.
  if (existing && (existing->IsForm() || !IsFormObject(owner))) return existing;
  if (IsFormObject(owner) && Support().CreateEvents) {
    if (TrsFormEvents* made = Support().CreateEvents(owner)) {
      // Slots made before the form support was installed move over.
      if (existing) {
        for (int e = 0; e < feCount; ++e) made->handlers_[e] = std::move(existing->handlers_[e]);
        made->closeQuery_ = std::move(existing->closeQuery_);
        // The old object is deleted so the owner keeps only one slots child for findChild to
        // return.
        delete existing;
      }
      return made;
    }
  }
  // Without CreateEvents, or when it gives null, plain slots are made, so any non-null owner gets
  // slots.
  return existing ? existing : new TrsFormEvents(owner);
}

void TrsFormEvents::Fire(TrsFormEvent event) {
  if (event == feCloseQuery) {
    FireCloseQuery();
    return;
  }
  // A copy: the handler may replace itself.
  const TrsNotifyHandler handler = handlers_[event];
  if (handler) handler(Owner());
}

bool TrsFormEvents::FireCloseQuery() {
  // Starts true, so without a handler the close is allowed.
  bool canClose = true;
  const TrsCloseQueryHandler handler = closeQuery_;
  if (handler) handler(Owner(), canClose);
  return canClose;
}

void SetFormSupport(TrsFormSupport support) {
  Support() = std::move(support);
}

const TrsFormSupport& FormSupport() {
  return Support();
}

bool IsFormObject(const QObject* object) {
  return object != nullptr && Support().IsForm && Support().IsForm(object);
}

QObject* OwnerFormOf(QObject* object) {
  for (QObject* current = object; current != nullptr; current = current->parent()) {
    // The walk includes object itself; data modules match by type and forms through the form
    // support.
    if (qobject_cast<TrsDataModule*>(current) != nullptr || IsFormObject(current)) return current;
  }
  return nullptr;
}

}  // namespace ql
