// TrsEncryptor: the optional value encryptor bound to a storage through its
// Encryptor property.
//
// The storage calls Encrypt before its back end saves and Decrypt after the
// back end loaded and after it saved, only when an encryptor is bound and its
// Active is true. This base component's hooks do nothing; a derived encryptor
// supplies them. Binding follows the storage's Encryptor property: the storage
// sets the bound storage, and each side drops the other when it is destroyed.
#pragma once

#include <QObject>

class TrsStorage;

class TrsEncryptor : public QObject {
  Q_OBJECT

 public:
  explicit TrsEncryptor(QObject* owner = nullptr);
  ~TrsEncryptor() override;

  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  TrsStorage* Storage() const { return storage_; }

  // The after-load (and after-save) hook.
  virtual void Decrypt() {}
  // The before-save hook.
  virtual void Encrypt() {}

 protected:
  // A derived encryptor may call this first in its own destructor.
  void ReleaseStorage();

 private:
  friend class TrsStorage;
  bool active_ = true;
  TrsStorage* storage_ = nullptr;
};
