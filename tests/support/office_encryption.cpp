/*
 * Builds small Excel and Word test documents in memory and encrypts them, or a whole package,
 * under a given password. The little-endian, text and cipher helpers at the top feed everything
 * below. For the binary formats, MakeBinaryEncryption turns a password into a header and a
 * per-block key function; KeyStream expands those keys, and EncryptWorkbook and
 * EncryptWordDocument XOR it over the bytes that the format hides. Both insert the header and move
 * stored offsets before they encrypt, since a byte's place in the final stream selects its key
 * byte. EncryptPackage works separately and returns two streams that EncryptedOoxml wraps with
 * CompoundFile.
 */
#include "tests/support/office_encryption.h"

#include <functional>
#include <stdexcept>
#include <vector>

#include "reader/office_crypto.h"
#include "tests/support/compound_file.h"

namespace kw::testing {

namespace {

using reader::Aes;
using reader::AesDirection;
using reader::Digest;
using reader::HashKind;

// Bits above the low 16 are dropped, so a caller must keep sizes and counts below 65536.
std::string Le16(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
std::string Le32(std::uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }
std::string Le64(std::uint64_t value) {
  return Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}
// The casts to unsigned char keep a byte of 0x80 or more from being sign-extended into the high
// bits. The caller must make sure that at + 1 is inside the string.
std::uint32_t At16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Each byte gets a zero high byte, which is UTF-16LE only for ASCII input. No terminator is added.
std::string Utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Counting is 16 bytes counting up from `from`: salts and verifiers that
// differ from one another.
std::string Counting(unsigned char from, std::size_t size = 16) {
  std::string out;
  // Steps of 7 wrap at 256: from 0x31 come 0x31, 0x38, 0x3F and so on. As 7 is odd, no value
  // repeats within 256 bytes. Fixed values make the output the same on every run.
  for (std::size_t i = 0; i < size; ++i) out += static_cast<char>(from + 7 * i);
  return out;
}

// The cipher starts afresh on each call, so the bytes always meet the key stream from its
// beginning. Over zeros the result is the key stream itself, which KeyStream relies on.
std::string Rc4Over(const std::string& key, std::string bytes) {
  reader::Rc4 stream(key);
  if (!stream.Apply(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size())) {
    throw std::runtime_error("rc4");
  }
  return bytes;
}

std::string AesOver(const std::string& key, const std::string& iv, std::string bytes) {
  // Zero padding up to whole 16-byte blocks: 20 bytes become 32, while 16 stay 16 and none stay
  // none. The true length is lost here, so callers store it elsewhere.
  bytes.resize((bytes.size() + 15) / 16 * 16, '\0');
  if (!Aes(AesDirection::kEncrypt, key, iv, reinterpret_cast<unsigned char*>(bytes.data()),
           bytes.size())) {
    throw std::runtime_error("aes");
  }
  return bytes;
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes make four digits. A last group of one byte gives two digits and "==", one of two
  // bytes gives three and "=", so a 16-byte salt becomes 24 characters.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// The CryptoAPI's encryption header (flags, size, header) for `algorithm`.
std::string CryptoApiHeader(std::uint32_t flags, std::uint32_t algorithm, std::uint32_t key_bits,
                            std::uint32_t provider, std::string_view provider_name) {
  // The provider's name ends with a 16-bit zero and, being the only part of variable length, comes
  // last. The size written in front counts neither itself nor the flags before it.
  std::string header = Le32(flags) + Le32(0) + Le32(algorithm) + Le32(0x8004) + Le32(key_bits) +
                       Le32(provider) + Le32(0) + Le32(0) + Utf16(provider_name) + Le16(0);
  return Le32(flags) + Le32(static_cast<std::uint32_t>(header.size())) + header;
}

// The length counts the body alone, so the next record starts 4 + length bytes on; the loops of
// EncryptWorkbook step by that.
std::string Record(std::uint32_t type, const std::string& body) {
  return Le16(type) + Le16(static_cast<std::uint32_t>(body.size())) + body;
}

std::string Bof(std::uint32_t kind) { return Record(0x0809, Le16(0x0600) + Le16(kind) + std::string(12, '\0')); }

// Utf8To16 is the UTF-16LE of UTF-8 `text` (the Basic Multilingual Plane).
std::string Utf8To16(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = c;
    std::size_t length = 1;
    // The lead byte gives the sequence's length. For example, C3 A9 becomes (3 << 6) | 0x29 =
    // 0xE9. The bytes that follow are read unchecked, so the text must be well-formed UTF-8.
    if (c >= 0xE0) {
      code = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      length = 3;
    } else if (c >= 0xC0) {
      code = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      length = 2;
    }
    out += Le16(code);
    i += length;
  }
  return out;
}

}  // namespace

std::string SmallWorkbook(std::string_view sheet, const std::vector<std::string>& cells) {
  std::string globals = Bof(0x0005);
  // The sheet's position is the first field of the BOUNDSHEET8 body, just after the record's
  // 4-byte header. It is written as zeros and filled in once the length of the globals is known.
  const std::size_t position = globals.size() + 4;
  globals += Record(0x0085, std::string(6, '\0') + static_cast<char>(sheet.size()) + '\0' +
                                std::string(sheet));
  globals += Record(0x000A, "");
  // The sheet's BOF follows the globals directly, so their size is its position. For a sheet named
  // "S" that is 20 + 13 + 4 = 37.
  globals.replace(position, 4, Le32(static_cast<std::uint32_t>(globals.size())));
  std::string stream = globals + Bof(0x0010);
  for (std::size_t row = 0; row < cells.size(); ++row) {
    const std::string text = Utf8To16(cells[row]);
    // Row, column 1 (B), format index, then the count in characters, which is half the UTF-16
    // bytes. The byte 1 marks the text as 16-bit characters.
    stream += Record(0x0204, Le16(static_cast<std::uint32_t>(row)) + Le16(1) + Le16(15) +
                                 Le16(static_cast<std::uint32_t>(text.size() / 2)) + '\x01' + text);
  }
  return stream + Record(0x000A, "");
}

namespace {

// BinaryEncryption: the encryption header of the binary formats (its
// version, then RC4's or RC4 CryptoAPI's header and verifier) and the key
// stream of each block.
struct BinaryEncryption {
  // Holds no FILEPASS type field: EncryptWorkbook adds that itself, while Word's table stream
  // takes the header as it is.
  std::string header;
  // Gives the 16-byte RC4 key of a block. It holds its own copies of the key material, so it stays
  // usable after MakeBinaryEncryption returns.
  std::function<std::string(std::uint32_t block)> key_of;
};

BinaryEncryption MakeBinaryEncryption(std::string_view password, WorkbookCipher cipher) {
  const std::string password16 = Utf16(password);
  const std::string salt = Counting(0x31);
  const std::string verifier = Counting(0x52);
  std::size_t key_bytes = 16;
  std::string base;
  // Plain RC4: the first 5 bytes of the password's MD5, followed by the salt, are repeated 16
  // times (16 * 21 = 336 bytes) and hashed again, and 5 bytes of that are the base.
  if (cipher == WorkbookCipher::kRc4) {
    const std::string first = Digest(HashKind::kMd5, {password16}).substr(0, 5);
    std::string repeated;
    for (int i = 0; i < 16; ++i) repeated += first + salt;
    base = Digest(HashKind::kMd5, {repeated}).substr(0, 5);
  } else {
    // For the CryptoAPI the whole 20-byte SHA-1 stays the base. The key length, 5 or 16 bytes,
    // cuts only the per-block hash below.
    base = Digest(HashKind::kSha1, {salt, password16});
    key_bytes = cipher == WorkbookCipher::kCryptoApi40 ? 5 : 16;
  }
  BinaryEncryption made;
  made.key_of = [cipher, base, key_bytes](std::uint32_t block) {
    // Hashing the block number in gives every block a key of its own, so a reader can start at any
    // block without running through those before it.
    std::string key = Digest(cipher == WorkbookCipher::kRc4 ? HashKind::kMd5 : HashKind::kSha1,
                             {base, Le32(block)})
                          .substr(0, key_bytes);
    key.resize(16, '\0');  // a 40-bit key, as the providers salt it
    return key;
  };
  if (cipher == WorkbookCipher::kRc4) {
    // Verifier and hash are encrypted in one run under block 0's key, so the hash uses the key
    // stream from byte 16 on. A reader checks a password by decrypting both and comparing.
    const std::string sealed = Rc4Over(made.key_of(0), verifier + Digest(HashKind::kMd5, {verifier}));
    made.header = Le16(1) + Le16(1) + salt + sealed;
  } else {
    // Also one run, of 16 + 20 bytes. It is split only when written, because the hash's length
    // stands in clear between the two parts.
    const std::string sealed = Rc4Over(made.key_of(0), verifier + Digest(HashKind::kSha1, {verifier}));
    // Version 4.2, as Office 2003 and later write it.
    made.header = Le16(4) + Le16(2) +
                  CryptoApiHeader(0x04, 0x6801, static_cast<std::uint32_t>(8 * key_bytes), 1,
                                  "Microsoft Enhanced Cryptographic Provider v1.0") +
                  Le32(16) + salt + sealed.substr(0, 16) + Le32(20) + sealed.substr(16);
  }
  return made;
}

// KeyStream is the key stream of a stream encrypted in blocks of
// `block_bytes`, each byte by its place in the stream.
class KeyStream {
 public:
  // Keeps a reference, so the BinaryEncryption must outlive this object.
  KeyStream(const BinaryEncryption& encryption, std::size_t block_bytes)
      : encryption_(encryption), block_bytes_(block_bytes) {}
  char At(std::size_t at) {
    const std::size_t block = at / block_bytes_;
    // Blocks are made in order and kept, so that each key is derived once however many bytes are
    // asked for. With 1024-byte blocks, byte 1030 is byte 6 of block 1.
    while (blocks_.size() <= block) {
      blocks_.push_back(Rc4Over(encryption_.key_of(static_cast<std::uint32_t>(blocks_.size())),
                                std::string(block_bytes_, '\0')));
    }
    return blocks_[block][at % block_bytes_];
  }

 private:
  const BinaryEncryption& encryption_;
  std::size_t block_bytes_;
  std::vector<std::string> blocks_;
};

}  // namespace

// The workbook must begin with its BOF record and consist of whole records, as SmallWorkbook's
// does.
std::string EncryptWorkbook(std::string workbook, std::string_view password, WorkbookCipher cipher) {
  const BinaryEncryption encryption = MakeBinaryEncryption(password, cipher);
  const std::string filepass = Le16(1) + encryption.header;

  // FILEPASS after the first BOF; the sheets' positions move on.
  const std::size_t bof_end = 4 + At16(workbook, 2);
  const std::string record = Le16(0x002F) + Le16(static_cast<std::uint32_t>(filepass.size())) + filepass;
  workbook.insert(bof_end, record);
  // The inserted record pushes all sheets back by its full size. With kRc4 the header is 52 bytes
  // and the record 4 + 2 + 52 = 58, so a position of 37 becomes 95.
  for (std::size_t at = bof_end + record.size(); at + 4 <= workbook.size();) {
    const std::uint32_t type = At16(workbook, at);
    const std::size_t length = At16(workbook, at + 2);
    if (type == 0x0085) {
      std::uint32_t position = 0;
      for (int i = 3; i >= 0; --i) position = (position << 8) | static_cast<unsigned char>(workbook[at + 4 + i]);
      workbook.replace(at + 4, 4, Le32(static_cast<std::uint32_t>(position + record.size())));
    }
    at += 4 + length;
  }

  // Each byte of the records' data after it, at its place in its block's
  // key stream; the records' headers and the records left in clear are
  // not encrypted (nor BOUNDSHEET8's position).
  KeyStream stream(encryption, 1024);
  // Record headers and clear data use up their places in the key stream although they are not
  // encrypted. In SmallWorkbook's stream under kRc4, BOUNDSHEET8 starts at 78, its data at 82, and
  // encryption at 86, after the position.
  for (std::size_t at = bof_end + record.size(); at + 4 <= workbook.size();) {
    const std::uint32_t type = At16(workbook, at);
    const std::size_t length = At16(workbook, at + 2);
    std::size_t clear = 0;
    // For these types the whole body counts as clear, so the loop below does nothing.
    for (const std::uint32_t kept : {0x0809u, 0x002Fu, 0x0194u, 0x0195u, 0x00E1u, 0x0196u, 0x0138u}) {
      if (type == kept) clear = length;
    }
    if (type == 0x0085) clear = 4;
    for (std::size_t i = clear; i < length; ++i) {
      workbook[at + 4 + i] = static_cast<char>(workbook[at + 4 + i] ^ stream.At(at + 4 + i));
    }
    at += 4 + length;
  }
  return workbook;
}

WordStreams SmallWordDocument(std::string_view text) {
  // FibBase (wIdent, nFib, flags naming 1Table), then csw and fibRgW,
  // cslw and fibRgLw97 (ccpText), cbRgFcLcb and 93 pairs (fcClx/lcbClx
  // the 34th); the text after it, one 8-bit piece.
  std::string fib = Le16(0xA5EC) + Le16(0x00C1) + std::string(6, '\0') + Le16(0x0200);
  fib.resize(32, '\0');
  fib += Le16(14) + std::string(28, '\0') + Le16(22);
  // Offset 64 for the cslw values; the text's length goes into the fourth of them, at 76. The
  // pairs then start at 154 and the text at 154 + 93 * 8 = 898.
  const std::size_t lw = fib.size();
  fib += std::string(88, '\0');
  fib.replace(lw + 12, 4, Le32(static_cast<std::uint32_t>(text.size())));
  fib += Le16(93);
  const std::size_t fc_lcb = fib.size();
  fib += std::string(93 * 8, '\0');
  WordStreams document;
  document.word_document = fib + std::string(text);
  // The CLX: a piece table of one piece, its text compressed at the FIB's end.
  const std::string plc = Le32(0) + Le32(static_cast<std::uint32_t>(text.size()));
  // Bit 30 marks 8-bit text, whose byte offset is stored doubled: 898 becomes 1796, or 0x40000704
  // with the bit.
  const std::string descriptor =
      Le16(0) + Le32(static_cast<std::uint32_t>(fib.size() * 2) | 0x40000000u) + Le16(0);
  const std::string clx = std::string(1, '\x02') + Le32(static_cast<std::uint32_t>(plc.size() + descriptor.size())) +
                          plc + descriptor;
  // Nine bytes of filler put the CLX at an offset other than zero, so a reader must follow fcClx
  // to find it.
  document.table = "tablehead";
  document.word_document.replace(fc_lcb + 8 * 33, 8,
                                 Le32(static_cast<std::uint32_t>(document.table.size())) +
                                     Le32(static_cast<std::uint32_t>(clx.size())));
  document.table += clx;
  return document;
}

WordStreams EncryptWordDocument(WordStreams document, std::string_view password,
                                WorkbookCipher cipher) {
  const BinaryEncryption encryption = MakeBinaryEncryption(password, cipher);
  std::string& word = document.word_document;
  const std::size_t header_size = encryption.header.size();
  // The FIB's offsets into the table stream (those with a length) move on.
  const std::size_t pairs_at = 32 + 2 + 2 * 14 + 2 + 4 * 22;
  const std::size_t pairs = At16(word, pairs_at);
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t at = pairs_at + 2 + 8 * i;
    std::uint32_t fc = 0;
    std::uint32_t lcb = 0;
    for (int b = 3; b >= 0; --b) {
      fc = (fc << 8) | static_cast<unsigned char>(word[at + b]);
      lcb = (lcb << 8) | static_cast<unsigned char>(word[at + 4 + b]);
    }
    // Pairs of zero length point at nothing and stay as they are. This has to come before the
    // encryption, because the pairs lie past byte 68.
    if (lcb != 0) word.replace(at, 4, Le32(static_cast<std::uint32_t>(fc + header_size)));
  }
  word[0x0B] = static_cast<char>(word[0x0B] | 0x01);  // fEncrypted
  word.replace(0x0E, 4, Le32(static_cast<std::uint32_t>(header_size)));
  document.table.insert(0, encryption.header);
  KeyStream word_stream(encryption, 512);
  // Places count from the start of the stream, so the first byte encrypted uses key byte 68, not
  // 0. The table stream likewise starts at key byte header_size, with its own blocks from 0.
  for (std::size_t i = 68; i < word.size(); ++i) word[i] = static_cast<char>(word[i] ^ word_stream.At(i));
  KeyStream table_stream(encryption, 512);
  for (std::size_t i = header_size; i < document.table.size(); ++i) {
    document.table[i] = static_cast<char>(document.table[i] ^ table_stream.At(i));
  }
  return document;
}

std::string WordFile(const WordStreams& document) {
  return CompoundFile({{u"WordDocument", document.word_document}, {u"1Table", document.table}});
}

EncryptedStreams EncryptPackage(std::string_view package, std::string_view password,
                                PackageCipher cipher, std::uint32_t spins) {
  const std::string password16 = Utf16(password);
  EncryptedStreams streams;
  if (cipher == PackageCipher::kStandard) {
    const std::string salt = Counting(0x11);
    std::string hash = Digest(HashKind::kSha1, {salt, password16});
    // The standard scheme's count is fixed, so `spins` has no effect here. The round number goes
    // before the hash, but the block number after the loop goes behind it.
    for (std::uint32_t i = 0; i < 50'000; ++i) hash = Digest(HashKind::kSha1, {Le32(i), hash});
    hash = Digest(HashKind::kSha1, {hash, Le32(0)});
    // AES-128 takes the first 16 bytes of the first of the two widening
    // hashes.
    std::string inner(64, '\x36');
    // Only the 20 bytes of the hash are mixed in; the other 44 bytes stay 0x36.
    for (std::size_t i = 0; i < 20; ++i) inner[i] = static_cast<char>(inner[i] ^ hash[i]);
    const std::string key = Digest(HashKind::kSha1, {inner}).substr(0, 16);
    const std::string verifier = Counting(0x23);
    // The 20-byte hash is padded to 32 by AesOver, so the 20 written before it tells the reader
    // how much to compare.
    streams.encryption_info =
        Le16(3) + Le16(2) +
        CryptoApiHeader(0x24, 0x660E, 128, 0x18, "Microsoft Enhanced RSA and AES Cryptographic Provider") +
        Le32(16) + salt + AesOver(key, "", verifier) + Le32(20) +
        AesOver(key, "", Digest(HashKind::kSha1, {verifier}));
    // The size stands in clear in front, as it alone tells the padding from the package: 20 bytes
    // give 8 + 32.
    streams.encrypted_package = Le64(package.size()) + AesOver(key, "", std::string(package));
    return streams;
  }

  const std::string data_salt = Counting(0x41);
  const std::string key_salt = Counting(0x67);
  // The key that encrypts the package. It does not depend on the password, and is stored only
  // encrypted under a key that does.
  const std::string secret = Counting(0x05, 32);
  std::string hash = Digest(HashKind::kSha512, {key_salt, password16});
  for (std::uint32_t i = 0; i < spins; ++i) hash = Digest(HashKind::kSha512, {Le32(i), hash});
  // One spun hash yields three keys, for the verifier, its hash and the package key, each set
  // apart by the constant hashed in last.
  const auto key_for = [&](std::string_view block) {
    return Digest(HashKind::kSha512, {hash, block}).substr(0, 32);
  };
  const std::string verifier_input = Counting(0x70);
  const std::string encrypted_input =
      AesOver(key_for(std::string_view("\xFE\xA7\xD2\x76\x3B\x4B\x9E\x79", 8)), key_salt, verifier_input);
  const std::string encrypted_value =
      AesOver(key_for(std::string_view("\xD7\xAA\x0F\x6D\x30\x61\x34\x4E", 8)), key_salt,
              Digest(HashKind::kSha512, {verifier_input}));
  const std::string encrypted_key =
      AesOver(key_for(std::string_view("\x14\x6E\x0B\xE7\xAB\xAC\xD0\xD6", 8)), key_salt, secret);
  streams.encrypted_package = Le64(package.size());
  // Each 4096-byte segment is encrypted on its own, with an IV made from its number. Only the last
  // can need padding: 5000 bytes give 8 + 4096 + 912. An empty package leaves just the size.
  for (std::size_t at = 0, segment = 0; at < package.size(); at += 4096, ++segment) {
    const std::string iv =
        Digest(HashKind::kSha512, {data_salt, Le32(static_cast<std::uint32_t>(segment))}).substr(0, 16);
    streams.encrypted_package += AesOver(secret, iv, std::string(package.substr(at, 4096)));
  }
  // The package's HMAC (SHA-512), its key and value encrypted with the
  // package's key: the reader does not check them, other readers do.
  const std::string hmac_key = Counting(0x09, 64);
  // HMAC spelled out: 128 is SHA-512's block size, and the 64-byte key changes the first half of
  // each pad. It covers the size and the encrypted segments, so it must follow the loop above.
  std::string inner(128, '\x36');
  std::string outer(128, '\x5C');
  for (std::size_t i = 0; i < hmac_key.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ hmac_key[i]);
    outer[i] = static_cast<char>(outer[i] ^ hmac_key[i]);
  }
  const std::string hmac = Digest(
      HashKind::kSha512, {outer, Digest(HashKind::kSha512, {inner, streams.encrypted_package})});
  const auto integrity_iv = [&](std::string_view block) {
    return Digest(HashKind::kSha512, {data_salt, block}).substr(0, 16);
  };
  const std::string encrypted_hmac_key =
      AesOver(secret, integrity_iv(std::string_view("\x5F\xB2\xAD\x01\x0C\xB9\xE1\xF6", 8)), hmac_key);
  const std::string encrypted_hmac_value =
      AesOver(secret, integrity_iv(std::string_view("\xA0\x67\x7F\x02\xB2\x2C\x84\x33", 8)), hmac);

  // Used for both keyData and encryptedKey. The space at the end separates it from the saltValue
  // attribute that follows.
  const std::string cipher_attributes =
      "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
      "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" ";
  // spinCount must be the number of rounds really run above, or a reader would derive other keys
  // from the right password.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
      "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
      "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
      "<keyData " + cipher_attributes + "saltValue=\"" + Base64(data_salt) + "\"/>"
      "<dataIntegrity encryptedHmacKey=\"" + Base64(encrypted_hmac_key) +
      "\" encryptedHmacValue=\"" + Base64(encrypted_hmac_value) + "\"/>"
      "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
      "<p:encryptedKey spinCount=\"" + std::to_string(spins) + "\" " + cipher_attributes +
      "saltValue=\"" + Base64(key_salt) + "\" encryptedVerifierHashInput=\"" + Base64(encrypted_input) +
      "\" encryptedVerifierHashValue=\"" + Base64(encrypted_value) + "\" encryptedKeyValue=\"" +
      Base64(encrypted_key) + "\"/></keyEncryptor></keyEncryptors></encryption>";
  streams.encryption_info = Le16(4) + Le16(4) + Le32(0x40) + xml;
  return streams;
}

// Agile encryption runs with the default spin count; a test that wants fewer rounds calls
// EncryptPackage itself.
std::string EncryptedOoxml(std::string_view package, std::string_view password, PackageCipher cipher) {
  EncryptedStreams streams = EncryptPackage(package, password, cipher);
  return CompoundFile({{u"EncryptionInfo", std::move(streams.encryption_info)},
                       {u"EncryptedPackage", std::move(streams.encrypted_package)}});
}

}  // namespace kw::testing
