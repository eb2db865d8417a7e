// Nettle's ciphers and hashes, through its tables of algorithms
// (nettle-meta.h): one path for every hash and key size.
#include "reader/office_crypto.h"

#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/nettle-meta.h>

#include <cstring>
#include <vector>

namespace kw::reader {

namespace {

const nettle_hash& HashOf(HashKind kind) {
  switch (kind) {
    case HashKind::kMd5:
      return nettle_md5;
    case HashKind::kSha1:
      return nettle_sha1;
    case HashKind::kSha256:
      return nettle_sha256;
    case HashKind::kSha384:
      return nettle_sha384;
    case HashKind::kSha512:
      break;
  }
  return nettle_sha512;
}

const nettle_cipher* AesOf(std::size_t key_size) {
  switch (key_size) {
    case 16:
      return &nettle_aes128;
    case 24:
      return &nettle_aes192;
    case 32:
      return &nettle_aes256;
    default:
      return nullptr;
  }
}

}  // namespace

std::size_t DigestSize(HashKind kind) { return HashOf(kind).digest_size; }

std::string Digest(HashKind kind, std::initializer_list<std::string_view> parts) {
  const nettle_hash& hash = HashOf(kind);
  std::vector<unsigned char> context(hash.context_size);
  hash.init(context.data());
  for (const std::string_view part : parts) {
    hash.update(context.data(), part.size(), reinterpret_cast<const std::uint8_t*>(part.data()));
  }
  std::string digest(hash.digest_size, '\0');
  hash.digest(context.data(), digest.size(), reinterpret_cast<std::uint8_t*>(digest.data()));
  return digest;
}

struct Rc4::State {
  arcfour_ctx context;
};

Rc4::Rc4(std::string_view key) {
  if (key.empty() || key.size() > 16) return;
  state_ = std::make_unique<State>();
  arcfour_set_key(&state_->context, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
}

Rc4::~Rc4() = default;

bool Rc4::Valid() const { return state_ != nullptr; }

bool Rc4::Apply(unsigned char* data, std::size_t size) {
  if (!state_) return false;
  arcfour_crypt(&state_->context, size, data, data);
  return true;
}

bool Aes(AesDirection direction, std::string_view key, std::string_view iv, unsigned char* data,
         std::size_t size) {
  const nettle_cipher* cipher = AesOf(key.size());
  if (cipher == nullptr || size % 16 != 0 || (!iv.empty() && iv.size() != 16)) return false;
  std::vector<unsigned char> context(cipher->context_size);
  const auto* key_bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  const bool decrypt = direction == AesDirection::kDecrypt;
  (decrypt ? cipher->set_decrypt_key : cipher->set_encrypt_key)(context.data(), key_bytes);
  nettle_cipher_func* const crypt = decrypt ? cipher->decrypt : cipher->encrypt;
  if (iv.empty()) {
    crypt(context.data(), size, data, data);
    return true;
  }
  std::uint8_t chain[16];
  std::memcpy(chain, iv.data(), sizeof chain);
  if (decrypt) {
    cbc_decrypt(context.data(), crypt, 16, chain, size, data, data);
  } else {
    cbc_encrypt(context.data(), crypt, 16, chain, size, data, data);
  }
  return true;
}

}  // namespace kw::reader
