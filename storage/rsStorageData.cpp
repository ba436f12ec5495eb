// The library's exception, the client list, the abstract back end, the client
// base and the encryptor base: everything of the storage's bindings except the
// storage itself.
#include <algorithm>

#include "rsEncryptor.h"
#include "rsStorage.h"

namespace ql {

// ---------------------------------------------------------------- exception

const char* TrsException::Prefix(int code) noexcept {
  // Any code outside 0 to 4, including rsLibraryError (-1), gets the generic prefix.
  switch (code) {
    case 0:
      return "TrsStorage get key value error:";
    case 1:
      return "TrsXMLData parser error:";
    case 2:
      return "TrsStorage set key value error:";
    case 3:
      return "TrsSearch prepare search error:";
    case 4:
      return "TrsSearch error:";
    default:
      return "Storage library error:";
  }
}

// The message is built once here, so what() points into storage that lives as long as the
// exception; code 4 with "bad" gives "TrsSearch error: bad".
TrsException::TrsException(int code, const std::string& text)
    : code_(code), message_(std::string(Prefix(code)) + " " + text) {}

void RaiseStorageError(int code, const std::string& text) {
  throw TrsException(code, text);
}

// ---------------------------------------------------------------- client list

void TrsClientList::Register(TrsStorageClient* client) {
  // Null clients and clients already in the list are ignored, so a client is never notified twice
  // for one event.
  if (!client || std::find(clients_.begin(), clients_.end(), client) != clients_.end()) return;
  clients_.push_back(client);
  // The kinds are read only once, at registration; a later change in NotifyKinds does not move the
  // client between per-kind lists.
  const TrsNotifyKinds kinds = client->NotifyKinds();
  for (int k = 0; k < kKindCount; ++k)
    if (kinds & NotifyKindBit(k)) byKind_[k].push_back(client);
}

void TrsClientList::Unregister(TrsStorageClient* client) {
  std::erase(clients_, client);
  for (auto& list : byKind_) std::erase(list, client);
}

void TrsClientList::Notify(uint8_t kind, const std::string& text, int32_t number) {
  if (!enabled_ || kind >= kKindCount) return;
  // A copy, so that a client may unregister itself from its handler.
  const std::vector<TrsStorageClient*> targets = byKind_[kind];
  for (TrsStorageClient* c : targets) {
    // The copy may still hold a client that an earlier handler in this loop unregistered, so such
    // a client is skipped.
    if (std::find(byKind_[kind].begin(), byKind_[kind].end(), c) == byKind_[kind].end()) continue;
    if (c->NotifyEnabled()) c->StorageNotify(kind, text, number);
  }
}

// ---------------------------------------------------------------- back end

TrsStorageData::TrsStorageData(QObject* owner) : QObject(owner) {}

TrsStorageData::~TrsStorageData() {
  ReleaseStorage();
}

void TrsStorageData::ReleaseStorage() {
  // The storage is told first so it can drop its pointer to this back end.
  if (storage_) storage_->StorageDataDestroyed(this);
  storage_ = nullptr;
}

void TrsStorageData::ResetProgress() {
  progressTotal_ = 0;
  progressCount_ = 0;
  lastPercent_ = -1;
}

void TrsStorageData::DoProgress() {
  // Nothing is reported without a handler or a positive total, which also keeps the division below
  // from dividing by zero.
  if (!onProgress_ || progressTotal_ <= 0) return;
  // The 64-bit multiply keeps count*100 from overflowing; 3 of 7 gives 42. Only a rise fires the
  // handler, and lastPercent_ of -1 lets 0 fire first.
  const auto percent =
      static_cast<int32_t>(static_cast<int64_t>(progressCount_) * 100 / progressTotal_);
  if (percent > lastPercent_) {
    lastPercent_ = percent;
    onProgress_(this, percent);
  }
}

void TrsStorageData::Load() {
  if (onBeforeLoad_) onBeforeLoad_(this);
  ResetProgress();
  try {
    DoLoad();
  } catch (...) {
    if (onAfterLoad_) onAfterLoad_(this);
    throw;
  }
  if (onAfterLoad_) onAfterLoad_(this);
}

void TrsStorageData::Save() {
  if (onBeforeSave_) onBeforeSave_(this);
  TrsStorage* storage = storage_;
  if (!storage) return;
  // The root section is cleared while DoSave runs and restored afterwards.
  const std::string remembered = storage->RootSection();
  storage->SetRootSection(std::string());
  ResetProgress();
  try {
    DoSave();
  } catch (...) {
    // The root section is restored only if this back end is still bound to the same storage, since
    // a handler may have released it.
    if (storage_ == storage) storage->SetRootSection(remembered);
    if (onAfterSave_) onAfterSave_(this);
    throw;
  }
  if (storage_ == storage) storage->SetRootSection(remembered);
  if (onAfterSave_) onAfterSave_(this);
}

// ---------------------------------------------------------------- client

TrsStorageClient::TrsStorageClient(QObject* owner) : QObject(owner) {}

TrsStorageClient::~TrsStorageClient() {
  // Unregistering here keeps the storage's client list from holding this object after it is
  // destroyed.
  if (storage_) storage_->Clients().Unregister(this);
  storage_ = nullptr;
}

void TrsStorageClient::SetStorage(TrsStorage* storage) {
  // Setting the same storage again does nothing, so the client is not unregistered and registered
  // again.
  if (storage == storage_) return;
  if (storage_) storage_->Clients().Unregister(this);
  storage_ = storage;
  if (storage_) storage_->Clients().Register(this);
}

void TrsStorageClient::StorageNotify(uint8_t, const std::string&, int32_t) {}

// ---------------------------------------------------------------- encryptor

}  // namespace ql
