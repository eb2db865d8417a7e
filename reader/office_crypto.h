// office_crypto.h: the ciphers and hashes that Office's encryption is made
// of, from the system's own libraries: Nettle on Linux, the CryptoAPI's
// enhanced provider (rsaenh) on Windows.
//
// Digest hashes the concatenation of `parts`; Rc4 is a key stream over
// bytes, run on in the calls that follow; Aes decrypts (or, for the tests
// that write encrypted files, encrypts) whole 16-byte blocks in place,
// with ECB chaining where `iv` is empty and CBC where it holds 16 bytes.
//
// Errors: false (or an empty digest) for a key or IV of a size the
// cipher does not take, a length that is no multiple of the block, or a
// provider the system refuses (Windows); the data are then left in an
// unspecified state. Nothing throws but std::bad_alloc.
//
// Threads: plain functions and objects over their own state; any thread.
//
//   std::string h = kw::reader::Digest(kw::reader::HashKind::kSha1, {salt, password});
//   kw::reader::Rc4 stream(key);
//   stream.Apply(bytes, size);
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace kw::reader {

enum class HashKind { kMd5, kSha1, kSha256, kSha384, kSha512 };

// DigestSize is the bytes of a digest of `kind`.
std::size_t DigestSize(HashKind kind);

std::string Digest(HashKind kind, std::initializer_list<std::string_view> parts);

class Rc4 {
 public:
  // Rc4 keys the stream with 1 to 16 bytes of `key` (Valid() is false for
  // any other size).
  explicit Rc4(std::string_view key);
  ~Rc4();
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;

  bool Valid() const;
  // Apply encrypts or decrypts (the same) the next `size` bytes at `data`.
  bool Apply(unsigned char* data, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

enum class AesDirection { kDecrypt, kEncrypt };

// Aes: `key` of 16, 24 or 32 bytes; `size` a multiple of 16.
bool Aes(AesDirection direction, std::string_view key, std::string_view iv, unsigned char* data,
         std::size_t size);

}  // namespace kw::reader
