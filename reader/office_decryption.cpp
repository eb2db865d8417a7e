#include "reader/office_decryption.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "reader/office_crypto.h"
#include "reader/office_text.h"

namespace kw::reader {

namespace {

std::string Le32Bytes(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// ---- The binary formats' RC4 ------------------------------------------

// BlockKeys makes the RC4 key of each block of a stream: RC4 encryption
// (MD5, [MS-OFFCRYPTO] 2.3.6.2) or RC4 CryptoAPI encryption (SHA-1,
// 2.3.5.2).
class BlockKeys {
 public:
  static BlockKeys Rc4(std::string_view salt, std::string_view password) {
    const std::string first = Digest(HashKind::kMd5, {password}).substr(0, 5);
    std::string repeated;
    for (int i = 0; i < 16; ++i) {
      repeated += first;
      repeated += salt;
    }
    return BlockKeys(HashKind::kMd5, Digest(HashKind::kMd5, {repeated}).substr(0, 5), 16);
  }
  static BlockKeys CryptoApi(std::string_view salt, std::string_view password,
                             std::size_t key_bytes) {
    return BlockKeys(HashKind::kSha1, Digest(HashKind::kSha1, {salt, password}), key_bytes);
  }

  // For `block`: the hash of the base and the block's number, cut to the
  // key's size; a 40-bit key is padded with zeros to 128 bits, as the
  // CryptoAPI's providers salt it.
  std::string For(std::uint32_t block) const {
    std::string key = Digest(hash_, {base_, Le32Bytes(block)}).substr(0, key_bytes_);
    if (key.size() == 5) key.resize(16, '\0');
    return key;
  }

 private:
  BlockKeys(HashKind hash, std::string base, std::size_t key_bytes)
      : hash_(hash), base_(std::move(base)), key_bytes_(key_bytes) {}
  HashKind hash_;
  std::string base_;
  std::size_t key_bytes_;
};

// Verified: the verifier, decrypted with block 0's key, hashes to the
// verifier's hash that follows it in the same key stream.
bool Verified(const BlockKeys& keys, HashKind hash, std::string verifier, std::string verifier_hash) {
  Rc4 stream(keys.For(0));
  if (!stream.Apply(reinterpret_cast<unsigned char*>(verifier.data()), verifier.size()) ||
      !stream.Apply(reinterpret_cast<unsigned char*>(verifier_hash.data()), verifier_hash.size())) {
    return false;
  }
  const std::string expected = Digest(hash, {verifier});
  return !expected.empty() && verifier_hash.size() >= expected.size() &&
         verifier_hash.compare(0, expected.size(), expected) == 0;
}

// StreamCipher runs the key stream of a stream encrypted in blocks of
// `block_bytes`, each with a key of its own, by the position of each byte
// in the stream; bytes left in clear are passed over, the key stream
// running on beneath them.
class StreamCipher {
 public:
  StreamCipher(const BlockKeys& keys, std::size_t block_bytes)
      : keys_(keys), block_bytes_(block_bytes) {}

  // Run decrypts (`apply`) or passes over the `size` bytes at `data`, at
  // `at` in the stream; `at` only grows from one call to the next.
  bool Run(std::uint64_t at, unsigned char* data, std::size_t size, bool apply) {
    while (size > 0) {
      const std::uint64_t block = at / block_bytes_;
      const std::size_t offset = static_cast<std::size_t>(at % block_bytes_);
      if (!stream_ || block != block_) {
        if (block > 0xFFFFFFFFu) return false;
        stream_.emplace(keys_.For(static_cast<std::uint32_t>(block)));
        if (!stream_->Valid()) return false;
        block_ = block;
        done_ = 0;
      }
      if (done_ < offset && !Discard(offset - done_)) return false;
      const std::size_t run = std::min(size, block_bytes_ - offset);
      if (apply) {
        if (!stream_->Apply(data, run)) return false;
      } else if (!Discard(run)) {
        return false;
      }
      done_ = offset + run;
      at += run;
      data += run;
      size -= run;
    }
    return true;
  }

 private:
  bool Discard(std::size_t size) {
    unsigned char scratch[256];
    while (size > 0) {
      const std::size_t run = std::min(size, sizeof scratch);
      if (!stream_->Apply(scratch, run)) return false;
      size -= run;
    }
    return true;
  }

  const BlockKeys& keys_;
  const std::size_t block_bytes_;
  std::optional<Rc4> stream_;
  std::uint64_t block_ = 0;
  std::size_t done_ = 0;
};

// CryptoApiInfo is what an encryption header and verifier of the CryptoAPI's
// form (2.3.2, 2.3.3) say, after the version: the header's flags and size,
// the header, the verifier.
struct CryptoApiInfo {
  std::uint32_t flags = 0;
  std::uint32_t algorithm = 0;
  std::uint32_t hash_algorithm = 0;
  std::uint32_t key_bits = 0;
  std::string salt;
  std::string verifier;
  std::string verifier_hash;
  std::uint32_t verifier_hash_size = 0;
};

constexpr std::uint32_t kFlagCryptoApi = 0x04;
constexpr std::uint32_t kFlagExternal = 0x10;
constexpr std::uint32_t kFlagAes = 0x20;
constexpr std::uint32_t kAlgorithmRc4 = 0x6801;
constexpr std::uint32_t kAlgorithmAes128 = 0x660E;
constexpr std::uint32_t kAlgorithmAes192 = 0x660F;
constexpr std::uint32_t kAlgorithmAes256 = 0x6610;
constexpr std::uint32_t kHashSha1 = 0x8004;

// ParseCryptoApi reads `info`, whose verifier's hash is `hash_bytes` long
// (20 for RC4, 32 for AES).
std::optional<CryptoApiInfo> ParseCryptoApi(std::string_view info, std::size_t hash_bytes) {
  if (info.size() < 8) return std::nullopt;
  CryptoApiInfo parsed;
  parsed.flags = Le32(Bytes(info));
  const std::uint32_t header_size = Le32(Bytes(info) + 4);
  info.remove_prefix(8);
  if (header_size < 32 || header_size > info.size()) return std::nullopt;
  const unsigned char* header = Bytes(info);
  parsed.algorithm = Le32(header + 8);
  parsed.hash_algorithm = Le32(header + 12);
  parsed.key_bits = Le32(header + 16);
  info.remove_prefix(header_size);
  // The verifier: salt size, salt, verifier, the hash's size, its hash.
  if (info.size() < 4) return std::nullopt;
  const std::uint32_t salt_size = Le32(Bytes(info));
  if (salt_size != 16 || info.size() < 4 + 16 + 16 + 4 + hash_bytes) return std::nullopt;
  parsed.salt.assign(info.substr(4, 16));
  parsed.verifier.assign(info.substr(20, 16));
  parsed.verifier_hash_size = Le32(Bytes(info) + 36);
  parsed.verifier_hash.assign(info.substr(40, hash_bytes));
  return parsed;
}

// StreamKeys reads an encryption header of the binary formats (its
// version, then RC4's or RC4 CryptoAPI's header and verifier): the keys of
// the stream's blocks where it is encrypted with the default password.
std::optional<BlockKeys> StreamKeys(std::string_view header) {
  if (header.size() < 4) return std::nullopt;
  const std::uint16_t major = Le16(Bytes(header));
  const std::uint16_t minor = Le16(Bytes(header) + 2);
  const std::string_view info = header.substr(4);
  if (major == 1 && minor == 1) {
    if (info.size() < 48) return std::nullopt;
    BlockKeys keys = BlockKeys::Rc4(info.substr(0, 16), kDefaultPassword);
    if (!Verified(keys, HashKind::kMd5, std::string(info.substr(16, 16)),
                  std::string(info.substr(32, 16)))) {
      return std::nullopt;
    }
    return keys;
  }
  if (major < 2 || major > 4 || minor != 2) return std::nullopt;
  const std::optional<CryptoApiInfo> parsed = ParseCryptoApi(info, 20);
  if (!parsed || (parsed->algorithm != kAlgorithmRc4 && parsed->algorithm != 0) ||
      (parsed->hash_algorithm != kHashSha1 && parsed->hash_algorithm != 0) ||
      (parsed->flags & kFlagAes) != 0 || parsed->verifier_hash_size != 20) {
    return std::nullopt;
  }
  const std::uint32_t key_bits = parsed->key_bits == 0 ? 40 : parsed->key_bits;
  if (key_bits < 40 || key_bits > 128 || key_bits % 8 != 0) return std::nullopt;
  BlockKeys keys = BlockKeys::CryptoApi(parsed->salt, kDefaultPassword, key_bits / 8);
  if (!Verified(keys, HashKind::kSha1, parsed->verifier, parsed->verifier_hash)) return std::nullopt;
  return keys;
}

// WorkbookKeys reads a FILEPASS record's data: its kind (1, RC4; 0 is XOR
// obfuscation), then the header.
std::optional<BlockKeys> WorkbookKeys(std::string_view filepass) {
  if (filepass.size() < 2 || Le16(Bytes(filepass)) != 1) return std::nullopt;
  return StreamKeys(filepass.substr(2));
}

enum WorkbookRecord : std::uint16_t {
  kEof = 0x000A,
  kFilePass = 0x002F,
  kBoundSheet = 0x0085,
  kRrdHead = 0x0138,
  kUsrExcl = 0x0194,
  kFileLock = 0x0195,
  kRrdInfo = 0x0196,
  kInterfaceHdr = 0x00E1,
  kBof = 0x0809,
};

// InClear: a record whose data the format leaves unencrypted.
bool InClear(std::uint16_t type) {
  switch (type) {
    case kBof:
    case kFilePass:
    case kUsrExcl:
    case kFileLock:
    case kInterfaceHdr:
    case kRrdInfo:
    case kRrdHead:
      return true;
    default:
      return false;
  }
}

// ---- Office Open XML ------------------------------------------------------

// The SHA-1 key of standard encryption (2.3.4.7): 50,000 rounds, then the
// block's hash widened to the key's size through two padded hashes.
std::string StandardKey(std::string_view salt, std::string_view password, std::size_t key_bytes) {
  std::string hash = Digest(HashKind::kSha1, {salt, password});
  for (std::uint32_t i = 0; i < 50'000 && !hash.empty(); ++i) {
    hash = Digest(HashKind::kSha1, {Le32Bytes(i), hash});
  }
  hash = Digest(HashKind::kSha1, {hash, Le32Bytes(0)});
  if (hash.size() != 20) return {};
  std::string inner(64, '\x36');
  std::string outer(64, '\x5C');
  for (std::size_t i = 0; i < hash.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ hash[i]);
    outer[i] = static_cast<char>(outer[i] ^ hash[i]);
  }
  const std::string widened = Digest(HashKind::kSha1, {inner}) + Digest(HashKind::kSha1, {outer});
  return widened.size() >= key_bytes ? widened.substr(0, key_bytes) : std::string();
}

// PackageSize reads the size an EncryptedPackage stream begins with, and
// is false where it is out of bounds or more than the stream holds.
bool PackageSize(std::string_view encrypted, std::uint64_t* size) {
  if (encrypted.size() < 8) return false;
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(encrypted[i]);
  if (value > kMostPackageBytes || value > encrypted.size() - 8) return false;
  *size = value;
  return true;
}

bool DecryptStandard(std::string_view info, std::string_view encrypted, std::string* package) {
  const std::optional<CryptoApiInfo> parsed = ParseCryptoApi(info, 32);
  if (!parsed || (parsed->flags & (kFlagCryptoApi | kFlagAes)) != (kFlagCryptoApi | kFlagAes) ||
      (parsed->flags & kFlagExternal) != 0 ||
      (parsed->hash_algorithm != kHashSha1 && parsed->hash_algorithm != 0) ||
      parsed->verifier_hash_size != 20) {
    return false;
  }
  const std::size_t key_bytes = parsed->algorithm == kAlgorithmAes128   ? 16
                                : parsed->algorithm == kAlgorithmAes192 ? 24
                                : parsed->algorithm == kAlgorithmAes256 ? 32
                                                                        : 0;
  if (key_bytes == 0 || parsed->key_bits != 8 * key_bytes) return false;
  const std::string key = StandardKey(parsed->salt, kDefaultPassword, key_bytes);
  if (key.empty()) return false;
  std::string verifier = parsed->verifier;
  std::string verifier_hash = parsed->verifier_hash;
  if (!Aes(AesDirection::kDecrypt, key, {}, reinterpret_cast<unsigned char*>(verifier.data()),
           verifier.size()) ||
      !Aes(AesDirection::kDecrypt, key, {}, reinterpret_cast<unsigned char*>(verifier_hash.data()),
           verifier_hash.size()) ||
      verifier_hash.compare(0, 20, Digest(HashKind::kSha1, {verifier})) != 0) {
    return false;
  }
  std::uint64_t size = 0;
  if (!PackageSize(encrypted, &size)) return false;
  const std::size_t whole = static_cast<std::size_t>((size + 15) / 16 * 16);
  if (whole > encrypted.size() - 8) return false;
  package->assign(encrypted.substr(8, whole));
  if (!Aes(AesDirection::kDecrypt, key, {}, reinterpret_cast<unsigned char*>(package->data()),
           package->size())) {
    return false;
  }
  package->resize(static_cast<std::size_t>(size));
  return true;
}

// The agile descriptor's XML: an element by its local name (whatever its
// namespace's prefix), an attribute's value. Office writes the descriptor
// itself, in one form, with no entities in these values.
std::string_view Element(std::string_view xml, std::string_view name, std::size_t from = 0) {
  for (std::size_t at = xml.find('<', from); at != std::string_view::npos;
       at = xml.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < xml.size() && xml[end] != ' ' && xml[end] != '\t' && xml[end] != '\r' &&
           xml[end] != '\n' && xml[end] != '/' && xml[end] != '>') {
      ++end;
    }
    std::string_view tag = xml.substr(at + 1, end - at - 1);
    const std::size_t colon = tag.find(':');
    if (colon != std::string_view::npos) tag.remove_prefix(colon + 1);
    if (tag != name) continue;
    const std::size_t close = xml.find('>', end);
    if (close == std::string_view::npos) return {};
    return xml.substr(end, close - end);
  }
  return {};
}

std::optional<std::string_view> Attribute(std::string_view element, std::string_view name) {
  for (std::size_t at = element.find(name); at != std::string_view::npos;
       at = element.find(name, at + 1)) {
    if (at == 0 || (element[at - 1] != ' ' && element[at - 1] != '\t' && element[at - 1] != '\r' &&
                    element[at - 1] != '\n')) {
      continue;
    }
    std::size_t i = at + name.size();
    while (i < element.size() && element[i] == ' ') ++i;
    if (i >= element.size() || element[i] != '=') continue;
    ++i;
    while (i < element.size() && element[i] == ' ') ++i;
    if (i >= element.size() || (element[i] != '"' && element[i] != '\'')) continue;
    const std::size_t end = element.find(element[i], i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return element.substr(i + 1, end - i - 1);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> Number(std::string_view element, std::string_view name) {
  const std::optional<std::string_view> text = Attribute(element, name);
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

std::optional<std::string> Base64(std::string_view element, std::string_view name) {
  const std::optional<std::string_view> text = Attribute(element, name);
  if (!text) return std::nullopt;
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : *text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+') {
      value = 62;
    } else if (c == '/') {
      value = 63;
    } else if (c == '=' || c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      continue;
    } else {
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::optional<HashKind> HashNamed(std::string_view element) {
  const std::optional<std::string_view> name = Attribute(element, "hashAlgorithm");
  if (!name) return std::nullopt;
  if (*name == "SHA1") return HashKind::kSha1;
  if (*name == "SHA256") return HashKind::kSha256;
  if (*name == "SHA384") return HashKind::kSha384;
  if (*name == "SHA512") return HashKind::kSha512;
  if (*name == "MD5") return HashKind::kMd5;
  return std::nullopt;
}

// Sized is `bytes` cut to `size`, or padded to it with 0x36 (2.3.4.11).
std::string Sized(std::string bytes, std::size_t size) {
  bytes.resize(size, '\x36');
  return bytes;
}

// AgileCipher: what both of the descriptor's AES elements say.
struct AgileCipher {
  HashKind hash;
  std::string salt;
  std::size_t key_bytes;
};

std::optional<AgileCipher> CipherOf(std::string_view element) {
  const std::optional<HashKind> hash = HashNamed(element);
  const std::optional<std::string> salt = Base64(element, "saltValue");
  const std::optional<std::uint32_t> key_bits = Number(element, "keyBits");
  const std::optional<std::uint32_t> block = Number(element, "blockSize");
  if (!hash || !salt || salt->empty() || !key_bits || !block || *block != 16 ||
      Attribute(element, "cipherAlgorithm") != std::optional<std::string_view>("AES") ||
      Attribute(element, "cipherChaining") !=
          std::optional<std::string_view>("ChainingModeCBC") ||
      (*key_bits != 128 && *key_bits != 192 && *key_bits != 256)) {
    return std::nullopt;
  }
  return AgileCipher{*hash, *salt, *key_bits / 8};
}

// DecryptCbc decrypts `bytes` (cut to whole blocks) with AES in CBC.
std::optional<std::string> DecryptCbc(std::string_view key, std::string_view iv, std::string bytes) {
  bytes.resize(bytes.size() / 16 * 16);
  if (bytes.empty() ||
      !Aes(AesDirection::kDecrypt, key, iv, reinterpret_cast<unsigned char*>(bytes.data()),
           bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

bool DecryptAgile(std::string_view xml, std::string_view encrypted, std::string* package) {
  const std::optional<AgileCipher> data = CipherOf(Element(xml, "keyData"));
  // The password's key encryptor: the encryptedKey that has a spin count
  // (a certificate's has none).
  std::string_view key_element;
  for (std::size_t from = 0;;) {
    const std::string_view found = Element(xml, "encryptedKey", from);
    if (found.empty()) break;
    if (Attribute(found, "spinCount")) {
      key_element = found;
      break;
    }
    from = static_cast<std::size_t>(found.data() - xml.data());
  }
  const std::optional<AgileCipher> password = CipherOf(key_element);
  const std::optional<std::uint32_t> spins = Number(key_element, "spinCount");
  const std::optional<std::uint32_t> hash_size = Number(key_element, "hashSize");
  const std::optional<std::string> verifier_input = Base64(key_element, "encryptedVerifierHashInput");
  const std::optional<std::string> verifier_value = Base64(key_element, "encryptedVerifierHashValue");
  const std::optional<std::string> key_value = Base64(key_element, "encryptedKeyValue");
  if (!data || !password || !spins || *spins > kMostSpinCount || !hash_size ||
      *hash_size != DigestSize(password->hash) || !verifier_input || !verifier_value ||
      !key_value) {
    return false;
  }

  // The password's hash, spun (2.3.4.11), and the key for each of the
  // three values the descriptor holds encrypted.
  std::string hash = Digest(password->hash, {password->salt, kDefaultPassword});
  for (std::uint32_t i = 0; i < *spins && !hash.empty(); ++i) {
    hash = Digest(password->hash, {Le32Bytes(i), hash});
  }
  if (hash.empty()) return false;
  const auto key_for = [&](std::string_view block) {
    return Sized(Digest(password->hash, {hash, block}), password->key_bytes);
  };
  static constexpr std::string_view kVerifierInputBlock("\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79", 8);
  static constexpr std::string_view kVerifierValueBlock("\xD7\xAA\x0F\x6D\x30\x61\x34\x4E", 8);
  static constexpr std::string_view kKeyValueBlock("\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6", 8);
  const std::string iv = Sized(password->salt, 16);
  const std::optional<std::string> input = DecryptCbc(key_for(kVerifierInputBlock), iv, *verifier_input);
  const std::optional<std::string> value = DecryptCbc(key_for(kVerifierValueBlock), iv, *verifier_value);
  if (!input || !value || input->size() < password->salt.size()) return false;
  const std::string expected = Digest(password->hash, {input->substr(0, password->salt.size())});
  if (expected.empty() || value->size() < expected.size() ||
      value->compare(0, expected.size(), expected) != 0) {
    return false;
  }
  const std::optional<std::string> secret = DecryptCbc(key_for(kKeyValueBlock), iv, *key_value);
  if (!secret || secret->size() < data->key_bytes) return false;
  const std::string key = secret->substr(0, data->key_bytes);

  // The package, in segments of 4096 bytes, each with its IV from the
  // data's salt and the segment's number (2.3.4.15).
  std::uint64_t size = 0;
  if (!PackageSize(encrypted, &size)) return false;
  constexpr std::size_t kSegment = 4096;
  const std::size_t whole = static_cast<std::size_t>((size + 15) / 16 * 16);
  if (whole > encrypted.size() - 8) return false;
  package->assign(encrypted.substr(8, whole));
  for (std::size_t at = 0, segment = 0; at < package->size(); at += kSegment, ++segment) {
    const std::string segment_iv =
        Sized(Digest(data->hash, {data->salt, Le32Bytes(static_cast<std::uint32_t>(segment))}), 16);
    if (segment_iv.size() != 16 ||
        !Aes(AesDirection::kDecrypt, key, segment_iv,
             reinterpret_cast<unsigned char*>(package->data()) + at,
             std::min(kSegment, package->size() - at))) {
      return false;
    }
  }
  package->resize(static_cast<std::size_t>(size));
  return true;
}

}  // namespace

Decryption DecryptWorkbook(std::string& workbook) {
  auto* data = reinterpret_cast<unsigned char*>(workbook.data());
  const std::size_t size = workbook.size();
  // The globals' records, in clear up to FILEPASS, which comes before
  // their end (EOF).
  std::size_t at = 0;
  std::optional<BlockKeys> keys;
  while (size - at >= 4) {
    const std::uint16_t type = Le16(data + at);
    const std::size_t length = Le16(data + at + 2);
    if (size - at - 4 < length) return Decryption::kPlain;  // the reader tells the fault
    const std::string_view body(workbook.data() + at + 4, length);
    at += 4 + length;
    if (type == kEof) return Decryption::kPlain;
    if (type == kFilePass) {
      keys = WorkbookKeys(body);
      if (!keys) return Decryption::kUnreadable;
      break;
    }
  }
  if (!keys) return Decryption::kPlain;

  StreamCipher cipher(*keys, 1024);
  while (size - at >= 4) {
    const std::uint16_t type = Le16(data + at);
    const std::size_t length = std::min<std::size_t>(Le16(data + at + 2), size - at - 4);
    if (!cipher.Run(at, data + at, 4, false)) return Decryption::kUnreadable;
    at += 4;
    const std::size_t clear = InClear(type)                        ? length
                              : type == kBoundSheet                ? std::min<std::size_t>(4, length)
                                                                   : 0;
    if ((clear > 0 && !cipher.Run(at, data + at, clear, false)) ||
        (length > clear && !cipher.Run(at + clear, data + at + clear, length - clear, true))) {
      return Decryption::kUnreadable;
    }
    at += length;
  }
  return Decryption::kDecrypted;
}

Decryption DecryptWordDocument(std::string& word_document, std::string& table0,
                               std::string& table1) {
  // FibBase: its flags at 0x0A (fEncrypted, fWhichTblStm, fObfuscated),
  // lKey at 0x0E, the header's size at the table stream's start.
  constexpr std::size_t kFibBase = 68;
  if (word_document.size() < kFibBase) return Decryption::kPlain;  // the reader tells the fault
  const auto* fib = Bytes(word_document);
  const std::uint16_t flags = Le16(fib + 0x0A);
  if ((flags & 0x0100) == 0) return Decryption::kPlain;
  if ((flags & 0x8000) != 0) return Decryption::kUnreadable;  // XOR obfuscation
  std::string& table = (flags & 0x0200) != 0 ? table1 : table0;
  const std::uint32_t header_size = Le32(fib + 0x0E);
  if (header_size > table.size()) return Decryption::kUnreadable;
  const std::optional<BlockKeys> keys = StreamKeys(std::string_view(table).substr(0, header_size));
  if (!keys) return Decryption::kUnreadable;
  // Each stream from its start, in 512-byte blocks, what is in clear (the
  // FIB's base, the header) passed over.
  const auto decrypt = [&](std::string& stream, std::size_t clear) {
    StreamCipher cipher(*keys, 512);
    auto* data = reinterpret_cast<unsigned char*>(stream.data());
    return cipher.Run(0, data, clear, false) &&
           cipher.Run(clear, data + clear, stream.size() - clear, true);
  };
  if (!decrypt(word_document, kFibBase) || !decrypt(table, header_size)) {
    return Decryption::kUnreadable;
  }
  return Decryption::kDecrypted;
}

bool DecryptPackage(std::string_view encryption_info, std::string_view encrypted_package,
                    std::string* package) {
  package->clear();
  if (encryption_info.size() < 8) return false;
  const std::uint16_t major = Le16(Bytes(encryption_info));
  const std::uint16_t minor = Le16(Bytes(encryption_info) + 2);
  bool read = false;
  if (major == 4 && minor == 4) {
    // Agile: a reserved 0x40, then the descriptor's XML.
    read = Le32(Bytes(encryption_info) + 4) == 0x40 &&
           DecryptAgile(encryption_info.substr(8), encrypted_package, package);
  } else if (major >= 2 && major <= 4 && minor == 2) {
    read = DecryptStandard(encryption_info.substr(4), encrypted_package, package);
  }
  if (!read) package->clear();
  return read;
}

}  // namespace kw::reader
