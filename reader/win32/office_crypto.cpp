// The Windows reader's ciphers and hashes come from the CryptoAPI's
// enhanced RSA and AES provider (rsaenh), which has RC4 beside AES, MD5
// and the SHA family: CNG (bcrypt) would do for all but RC4, which Wine's
// lacks. Keys are imported as plain-text key blobs, without salt.
#include "reader/office_crypto.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

namespace kw::reader {

namespace {

// Provider is the process's one context of the provider, made at the first
// use (a context without key containers: nothing is stored).
HCRYPTPROV Provider() {
  static const HCRYPTPROV provider = [] {
    HCRYPTPROV made = 0;
    if (!CryptAcquireContextW(&made, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return HCRYPTPROV{0};
    return made;
  }();
  return provider;
}

ALG_ID HashAlgorithm(HashKind kind) {
  switch (kind) {
    case HashKind::kMd5:
      return CALG_MD5;
    case HashKind::kSha1:
      return CALG_SHA1;
    case HashKind::kSha256:
      return CALG_SHA_256;
    case HashKind::kSha384:
      return CALG_SHA_384;
    case HashKind::kSha512:
      break;
  }
  return CALG_SHA_512;
}

class OwnedHash {
 public:
  ~OwnedHash() {
    if (hash_ != 0) CryptDestroyHash(hash_);
  }
  HCRYPTHASH* Out() { return &hash_; }
  HCRYPTHASH get() const { return hash_; }

 private:
  HCRYPTHASH hash_ = 0;
};

// ImportKey makes a key of `algorithm` from its bytes; 0 where refused.
HCRYPTKEY ImportKey(ALG_ID algorithm, std::string_view key) {
  if (Provider() == 0 || key.empty() || key.size() > 32) return 0;
  std::vector<BYTE> blob(sizeof(BLOBHEADER) + sizeof(DWORD) + key.size());
  BLOBHEADER header{};
  header.bType = PLAINTEXTKEYBLOB;
  header.bVersion = CUR_BLOB_VERSION;
  header.aiKeyAlg = algorithm;
  const DWORD size = static_cast<DWORD>(key.size());
  std::memcpy(blob.data(), &header, sizeof header);
  std::memcpy(blob.data() + sizeof header, &size, sizeof size);
  std::memcpy(blob.data() + sizeof header + sizeof size, key.data(), key.size());
  HCRYPTKEY made = 0;
  if (!CryptImportKey(Provider(), blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_NO_SALT,
                      &made)) {
    return 0;
  }
  return made;
}

class OwnedKey {
 public:
  explicit OwnedKey(HCRYPTKEY key) : key_(key) {}
  ~OwnedKey() {
    if (key_ != 0) CryptDestroyKey(key_);
  }
  OwnedKey(const OwnedKey&) = delete;
  OwnedKey& operator=(const OwnedKey&) = delete;
  HCRYPTKEY get() const { return key_; }

 private:
  HCRYPTKEY key_;
};

// Crypt runs the key over `size` bytes, in runs a DWORD can count; Final
// stays false, so a block cipher adds and takes no padding.
bool Crypt(HCRYPTKEY key, bool decrypt, unsigned char* data, std::size_t size) {
  constexpr std::size_t kRun = std::size_t{1} << 30;
  while (size > 0) {
    const std::size_t run = size < kRun ? size : kRun;
    DWORD length = static_cast<DWORD>(run);
    const BOOL done = decrypt ? CryptDecrypt(key, 0, FALSE, 0, data, &length)
                              : CryptEncrypt(key, 0, FALSE, 0, data, &length, static_cast<DWORD>(run));
    if (!done || length != run) return false;
    data += run;
    size -= run;
  }
  return true;
}

}  // namespace

std::size_t DigestSize(HashKind kind) {
  switch (kind) {
    case HashKind::kMd5:
      return 16;
    case HashKind::kSha1:
      return 20;
    case HashKind::kSha256:
      return 32;
    case HashKind::kSha384:
      return 48;
    case HashKind::kSha512:
      break;
  }
  return 64;
}

std::string Digest(HashKind kind, std::initializer_list<std::string_view> parts) {
  OwnedHash hash;
  if (Provider() == 0 || !CryptCreateHash(Provider(), HashAlgorithm(kind), 0, 0, hash.Out())) return {};
  for (const std::string_view part : parts) {
    if (part.empty()) continue;
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(part.data()),
                       static_cast<DWORD>(part.size()), 0)) {
      return {};
    }
  }
  std::string digest(DigestSize(kind), '\0');
  DWORD size = static_cast<DWORD>(digest.size());
  if (!CryptGetHashParam(hash.get(), HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &size, 0) ||
      size != digest.size()) {
    return {};
  }
  return digest;
}

struct Rc4::State {
  explicit State(HCRYPTKEY made) : key(made) {}
  OwnedKey key;
};

Rc4::Rc4(std::string_view key) {
  if (key.empty() || key.size() > 16) return;
  const HCRYPTKEY made = ImportKey(CALG_RC4, key);
  if (made != 0) state_ = std::make_unique<State>(made);
}

Rc4::~Rc4() = default;

bool Rc4::Valid() const { return state_ != nullptr; }

bool Rc4::Apply(unsigned char* data, std::size_t size) {
  return state_ != nullptr && Crypt(state_->key.get(), true, data, size);
}

bool Aes(AesDirection direction, std::string_view key, std::string_view iv, unsigned char* data,
         std::size_t size) {
  const ALG_ID algorithm = key.size() == 16   ? CALG_AES_128
                           : key.size() == 24 ? CALG_AES_192
                           : key.size() == 32 ? CALG_AES_256
                                              : 0;
  if (algorithm == 0 || size % 16 != 0 || (!iv.empty() && iv.size() != 16)) return false;
  const OwnedKey made(ImportKey(algorithm, key));
  if (made.get() == 0) return false;
  DWORD mode = iv.empty() ? CRYPT_MODE_ECB : CRYPT_MODE_CBC;
  if (!CryptSetKeyParam(made.get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0)) return false;
  if (!iv.empty() &&
      !CryptSetKeyParam(made.get(), KP_IV, reinterpret_cast<const BYTE*>(iv.data()), 0)) {
    return false;
  }
  return Crypt(made.get(), direction == AesDirection::kDecrypt, data, size);
}

}  // namespace kw::reader
