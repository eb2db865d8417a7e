// office_encryption.h: Office files encrypted as Excel and Office encrypt
// them, for the tests of their reading: written here from [MS-OFFCRYPTO]'s
// structures with the reader's ciphers (reader/office_crypto.h), the keys
// made by this file's own steps, not the reader's.
//
// EncryptWorkbook puts a FILEPASS record after a BIFF8 Workbook stream's
// first BOF (moving BOUNDSHEET8's positions on) and encrypts every
// record's data after it but those the format leaves in clear. Passwords
// are given as text (ASCII) and used in UTF-16LE.
//
// EncryptPackage makes the EncryptionInfo and EncryptedPackage streams of
// a package (a zip) with agile encryption (AES-256 in CBC, the key from
// SHA-512 spun `spins` times, as Office 2013 and later write it) or
// standard encryption (AES-128 in ECB, SHA-1, as Office 2007 writes it);
// EncryptedOoxml puts them in a compound file.
//
//   std::string xls = kw::testing::CompoundFile(
//       {{u"Workbook", kw::testing::EncryptWorkbook(workbook, "VelvetSweatshop",
//                                                   kw::testing::WorkbookCipher::kRc4)}});
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kw::testing {

// SmallWorkbook is a BIFF8 Workbook stream of one sheet named `sheet`
// (ASCII) whose cells are LABEL records of UTF-8 `cells`, one a row in
// column B ("Sheet!B1", "Sheet!B2", ...).
std::string SmallWorkbook(std::string_view sheet, const std::vector<std::string>& cells);

enum class WorkbookCipher { kRc4, kCryptoApi40, kCryptoApi128 };

std::string EncryptWorkbook(std::string workbook, std::string_view password, WorkbookCipher cipher);

// WordStreams: a Word 97 document's WordDocument stream and its table
// stream (1Table).
struct WordStreams {
  std::string word_document;
  std::string table;
};

// SmallWordDocument is a Word document whose body is `text` (ASCII, one
// 8-bit piece; "\r" ends a paragraph).
WordStreams SmallWordDocument(std::string_view text);

// EncryptWordDocument puts the encryption header at the start of the table
// stream (moving the FIB's offsets into it on), sets fEncrypted and lKey,
// and encrypts both streams but the FIB's first 68 bytes and the header.
WordStreams EncryptWordDocument(WordStreams document, std::string_view password,
                                WorkbookCipher cipher);

// WordFile is the document in a compound file.
std::string WordFile(const WordStreams& document);

enum class PackageCipher { kAgile, kStandard };

struct EncryptedStreams {
  std::string encryption_info;
  std::string encrypted_package;
};

EncryptedStreams EncryptPackage(std::string_view package, std::string_view password,
                                PackageCipher cipher, std::uint32_t spins = 100'000);

std::string EncryptedOoxml(std::string_view package, std::string_view password, PackageCipher cipher);

}  // namespace kw::testing
