// TrsEncryptor: the optional value encryptor bound to a storage through its
// Encryptor property.
//
// Contract:
//  - The storage calls Encrypt before its back end saves and Decrypt after
//    the back end loaded and after it saved, only when an encryptor is bound
//    and its Active is true; so the back end only sees the opaque form and the
//    program only the plain one.
//  - With EncryptAll the whole tree travels as one section stream in the
//    root's unnamed key; otherwise every line of EncryptKeys that names an
//    existing key (relative to the storage's current section unless it starts
//    with a separator) is turned into Base64 text of its kind and bytes, and
//    every line that names an existing section (and no key) into a section
//    stream in that section's unnamed key. A line ending in a separator always
//    names a section. Other lines are skipped.
//  - The cipher is not part of this component: DecryptBuffer, EncryptBuffer
//    and their two size operations return -1 here, and a derived encryptor
//    supplies all four. Before every cipher call the data is padded with zero
//    bytes to the size operation's answer; afterwards it is cut or extended to
//    the length the cipher returned. A negative length (no cipher) or one
//    beyond the buffer raises TrsException, so nothing half transformed is
//    saved.
//  - An opaque key whose text is not strict Base64 (alphabet only, no "=",
//    no final group of one character), whose block decrypts to nothing, or
//    whose kind is 11 or more keeps its opaque value without an error.
//  - Binding follows the storage's Encryptor property: the storage sets the
//    bound storage, and each side drops the other when it is destroyed.
#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

class TrsStorage;

class TrsEncryptor : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(QStringList EncryptKeys READ EncryptKeysText WRITE SetEncryptKeysText)
  Q_PROPERTY(bool EncryptAll READ EncryptAll WRITE SetEncryptAll)

 public:
  explicit TrsEncryptor(QObject* owner = nullptr);
  ~TrsEncryptor() override;

  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool EncryptAll() const { return encryptAll_; }
  void SetEncryptAll(bool all) { encryptAll_ = all; }
  // Key names or section paths, one per line; assigning copies the lines.
  const std::vector<std::string>& EncryptKeys() const { return encryptKeys_; }
  std::vector<std::string>& EncryptKeys() { return encryptKeys_; }
  void SetEncryptKeys(const std::vector<std::string>& lines) { encryptKeys_ = lines; }
  TrsStorage* Storage() const { return storage_; }

  // The cipher: transform the first length bytes of the buffer in place and
  // return the length of the result; the size operations tell how many bytes
  // the buffer must provide for a length. -1 in this base component.
  virtual int32_t DecryptBuffer(char* buffer, int32_t length);
  virtual int32_t EncryptBuffer(char* buffer, int32_t length);
  virtual int32_t DecryptBufferSize(int32_t length);
  virtual int32_t EncryptBufferSize(int32_t length);

  // The after-load (and after-save) hook.
  virtual void Decrypt();
  virtual void DecryptTree();
  virtual void DecryptKey(const std::string& name);
  virtual void DecryptSection(const std::string& path);
  // The before-save hook.
  virtual void Encrypt();
  virtual void EncryptTree();
  virtual void EncryptKey(const std::string& name);
  virtual void EncryptSection(const std::string& path);

 protected:
  // A derived encryptor may call this first in its own destructor.
  void ReleaseStorage();
  // Pads the data, runs the cipher and cuts or extends it to the result.
  std::string Transform(std::string data, bool encrypt);

 private:
  friend class TrsStorage;
  QStringList EncryptKeysText() const;
  void SetEncryptKeysText(const QStringList& lines);

  bool active_ = true;
  bool encryptAll_ = false;
  std::vector<std::string> encryptKeys_;
  TrsStorage* storage_ = nullptr;
};

// Base64 with the standard alphabet and without "=" padding.
std::string EncodeBase64NoPad(const std::string& bytes);
// Strict decoding: only characters of the alphabet; anything else (including
// "=") or a final group of one character gives an empty result.
std::string DecodeBase64NoPad(const std::string& text);

}  // namespace ql
