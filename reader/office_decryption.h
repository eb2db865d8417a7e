// office_decryption.h: Office files encrypted with the default password,
// "VelvetSweatshop" (the one Excel encrypts with when a workbook is
// protected without a password to open it), decrypted as the office
// programs open them, without asking. The formats are [MS-OFFCRYPTO]'s:
//
// DecryptWorkbook decrypts an Excel 97-2003 Workbook stream in place where
// its globals hold a FILEPASS record of RC4 or RC4 CryptoAPI encryption:
// each record's data after it (but those the format leaves in clear: BOF,
// FILEPASS, INTERFACEHDR, the revision and exclusion records, and
// BOUNDSHEET8's stream position), with a key for every 1024 bytes of the
// stream. The record headers stay as they are, and so does the FILEPASS
// record (the reader is told the stream was decrypted).
//
// DecryptWordDocument decrypts a Word 97-2003 document's WordDocument
// stream (but its FIB's first 68 bytes) and its table stream (the one the
// FIB names, but the encryption header at its start) in place, where the
// FIB says it is encrypted (fEncrypted) with RC4 or RC4 CryptoAPI
// encryption: a key for every 512 bytes of each stream. XOR obfuscation
// (fObfuscated) is unreadable.
//
// DecryptPackage decrypts an Office Open XML file's package (a zip) from
// the streams of its compound file: EncryptionInfo (agile encryption: AES
// with the key from a SHA-1 or SHA-2 hash spun spinCount times, in 4096-
// byte segments; or standard encryption: AES-128 to -256 in ECB, the key
// from 50,000 rounds of SHA-1) and EncryptedPackage (its size, then the
// encrypted bytes).
//
// Errors: Decryption::kUnreadable, and false, for an encryption of another
// password (the password's verifier does not match), of another kind (XOR
// obfuscation, a cipher or hash not named above), a header or a stream
// that is cut short, sizes out of their bounds (a spin count past
// 10,000,000, a package past kMostPackageBytes or longer than its
// stream), or a cipher the system refuses. Memory: the package's bytes and
// the streams' own; nothing grows with what a header claims.
//
// Threads: plain functions over the bytes they are given; any thread.
//
//   std::string workbook = ...;  // the Workbook stream
//   if (kw::reader::DecryptWorkbook(workbook) != kw::reader::Decryption::kUnreadable) ...
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/reader_protocol.h"  // kMostPackageBytes

namespace kw::reader {

// kDefaultPassword, in UTF-16LE as the keys are made from it.
inline constexpr std::string_view kDefaultPassword(
    "V\0e\0l\0v\0e\0t\0S\0w\0e\0a\0t\0s\0h\0o\0p\0", 30);

enum class Decryption { kPlain, kDecrypted, kUnreadable };

Decryption DecryptWorkbook(std::string& workbook);

Decryption DecryptWordDocument(std::string& word_document, std::string& table0,
                               std::string& table1);

// The largest spin count the format allows.
inline constexpr std::uint32_t kMostSpinCount = 10'000'000;

bool DecryptPackage(std::string_view encryption_info, std::string_view encrypted_package,
                    std::string* package);

}  // namespace kw::reader
