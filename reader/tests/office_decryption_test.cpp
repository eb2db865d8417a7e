// Office files encrypted with the default password, decrypted as the office
// programs open them: workbooks and Word documents of RC4 and RC4 CryptoAPI
// encryption read as their plain selves, Office Open XML packages of agile and standard
// encryption given back byte for byte; any other password, another kind of
// encryption, and headers or streams cut short or out of bounds
// unreadable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/place_labels.h"
#include "reader/excel_binary.h"
#include "reader/office_decryption.h"
#include "reader/word_binary.h"
#include "tests/support/office_encryption.h"

namespace kw::reader {
namespace {

using testing::EncryptPackage;
using testing::EncryptWorkbook;
using testing::PackageCipher;
using testing::WorkbookCipher;

struct Reading {
  OfficeOutcome outcome;
  std::vector<std::string> lines;  // place, tab, text
};

Reading ReadWorkbook(std::string stream) {
  Reading reading{OfficeOutcome::kRead, {}};
  reading.outcome = ReadWorkbookStream(stream, [&](const LinePlace& place, std::string_view text) {
    reading.lines.push_back(PlaceLabel(place) + "\t" + std::string(text));
    return true;
  });
  return reading;
}

// A sheet of 120 cells: its records run over several of the cipher's
// 1024-byte blocks, and cells straddle them.
std::string Sheet() {
  std::vector<std::string> cells;
  for (int i = 0; i < 120; ++i) cells.push_back("合同 cell " + std::to_string(i));
  return testing::SmallWorkbook("Book", cells);
}

TEST(WorkbookDecryptionTest, TheDefaultPasswordReadsAsThePlainWorkbook) {
  const std::string plain = Sheet();
  const Reading expected = ReadWorkbook(plain);
  ASSERT_EQ(expected.outcome, OfficeOutcome::kRead);
  ASSERT_EQ(expected.lines.size(), 121u);
  EXPECT_EQ(expected.lines[3], "Book!B3\t合同 cell 2");
  for (const WorkbookCipher cipher :
       {WorkbookCipher::kRc4, WorkbookCipher::kCryptoApi40, WorkbookCipher::kCryptoApi128}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    const std::string encrypted = EncryptWorkbook(plain, "VelvetSweatshop", cipher);
    // Encrypted: no cell's text stands in the stream as it was.
    EXPECT_EQ(encrypted.find(plain.substr(plain.size() - 40, 30)), std::string::npos);
    EXPECT_EQ(ReadExcelText(encrypted, [](const LinePlace&, std::string_view) { return true; }),
              OfficeOutcome::kUnreadable);
    const Reading read = ReadWorkbook(encrypted);
    EXPECT_EQ(read.outcome, OfficeOutcome::kRead);
    EXPECT_EQ(read.lines, expected.lines);
    // Any other password: unreadable, nothing read.
    const Reading other = ReadWorkbook(EncryptWorkbook(plain, "secret", cipher));
    EXPECT_EQ(other.outcome, OfficeOutcome::kUnreadable);
    EXPECT_TRUE(other.lines.empty());
  }
}

TEST(WorkbookDecryptionTest, OtherEncryptionsAndDamagedHeadersAreUnreadable) {
  const std::string plain = Sheet();
  const std::string rc4 = EncryptWorkbook(plain, "VelvetSweatshop", WorkbookCipher::kRc4);
  const std::string api = EncryptWorkbook(plain, "VelvetSweatshop", WorkbookCipher::kCryptoApi128);
  // FILEPASS follows the 20-byte BOF: its header, then its data.
  constexpr std::size_t kData = 20 + 4;
  const auto patched = [](std::string stream, std::size_t at, std::string_view bytes) {
    stream.replace(at, bytes.size(), bytes);
    return stream;
  };
  // A FILEPASS record whose length leaves out its verifier (the stream's
  // records still line up: the bytes cut off become a record of their own).
  std::string short_filepass = rc4;
  short_filepass[20 + 2] = 20;
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"XOR obfuscation", patched(rc4, kData, std::string("\x00\x00", 2))},
      {"an RC4 version of no such form", patched(rc4, kData + 2, std::string("\x01\x00\x02\x00", 4))},
      {"the RC4 verifier changed", patched(rc4, kData + 6 + 16, "x")},
      {"a FILEPASS cut short", short_filepass},
      {"CryptoAPI naming AES", patched(api, kData + 6 + 8 + 8, std::string("\x0E\x66", 2))},
      {"CryptoAPI with a key of 200 bits", patched(api, kData + 6 + 8 + 16, std::string("\xC8", 1))},
      {"CryptoAPI with a header larger than the record",
       patched(api, kData + 6 + 4, std::string("\xFF\x7F", 2))},
      {"CryptoAPI with a salt of 17 bytes",
       patched(api, kData + 6 + 8 + static_cast<unsigned char>(api[kData + 6 + 4]),
               std::string("\x11", 1))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadWorkbook(c.stream).outcome, OfficeOutcome::kUnreadable);
  }
  // A workbook cut inside its encrypted records reads as far as it goes,
  // as a plain one does.
  const std::size_t cut_at = rc4.size() - 700;
  EXPECT_EQ(ReadWorkbook(rc4.substr(0, cut_at)).outcome,
            ReadWorkbook(plain.substr(0, cut_at - (rc4.size() - plain.size()))).outcome);
}

Reading ReadWord(testing::WordStreams streams) {
  Reading reading{OfficeOutcome::kRead, {}};
  std::string table0;
  reading.outcome = ReadWordStreams(streams.word_document, table0, streams.table,
                                    [&](const LinePlace& place, std::string_view text) {
                                      reading.lines.push_back(PlaceLabel(place) + "\t" +
                                                              std::string(text));
                                      return true;
                                    });
  return reading;
}

TEST(WordDecryptionTest, TheDefaultPasswordReadsAsThePlainDocument) {
  // Paragraphs enough for the text to run over several 512-byte blocks.
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "paragraph number " + std::to_string(i) + "\r";
  const testing::WordStreams plain = testing::SmallWordDocument(text);
  const Reading expected = ReadWord(plain);
  ASSERT_EQ(expected.outcome, OfficeOutcome::kRead);
  ASSERT_EQ(expected.lines.size(), 60u);
  EXPECT_EQ(expected.lines[59], "60\tparagraph number 60");
  for (const WorkbookCipher cipher :
       {WorkbookCipher::kRc4, WorkbookCipher::kCryptoApi40, WorkbookCipher::kCryptoApi128}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    const testing::WordStreams encrypted = EncryptWordDocument(plain, "VelvetSweatshop", cipher);
    EXPECT_EQ(encrypted.word_document.find("paragraph number"), std::string::npos);
    EXPECT_EQ(ReadWordText(encrypted.word_document, "", encrypted.table,
                           [](const LinePlace&, std::string_view) { return true; }),
              OfficeOutcome::kUnreadable);
    EXPECT_EQ(ReadWord(encrypted).lines, expected.lines);
    EXPECT_EQ(ReadWord(encrypted).outcome, OfficeOutcome::kRead);
    const Reading other = ReadWord(EncryptWordDocument(plain, "secret", cipher));
    EXPECT_EQ(other.outcome, OfficeOutcome::kUnreadable);
    EXPECT_TRUE(other.lines.empty());
  }
  const testing::WordStreams rc4 = EncryptWordDocument(plain, "VelvetSweatshop", WorkbookCipher::kRc4);
  testing::WordStreams obfuscated = rc4;
  obfuscated.word_document[0x0B] = static_cast<char>(obfuscated.word_document[0x0B] | 0x80);
  testing::WordStreams header_past_table = rc4;
  header_past_table.word_document[0x11] = '\x01';  // lKey: 16 MiB
  testing::WordStreams header_cut = rc4;
  header_cut.word_document[0x0E] = '\x20';  // lKey: 32 bytes, the verifier cut off
  testing::WordStreams fib_base_only = rc4;
  fib_base_only.word_document.resize(60);
  for (const auto& [name, streams] :
       {std::pair{"XOR obfuscation", obfuscated}, std::pair{"a header past the table", header_past_table},
        std::pair{"a header cut short", header_cut}, std::pair{"a FIB cut short", fib_base_only}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWord(streams).outcome, OfficeOutcome::kUnreadable);
  }
}

// A package of 10,000 bytes: three of agile encryption's 4096-byte
// segments, the last one partly filled, and no multiple of AES's block.
std::string Package() {
  std::string package = "PK\x03\x04";
  for (int i = 0; package.size() < 10'000; ++i) package += static_cast<char>(i * 31 + (i >> 7));
  package.resize(10'000);
  return package;
}

TEST(PackageDecryptionTest, AgileAndStandardEncryptionWithTheDefaultPassword) {
  const std::string package = Package();
  const struct {
    const char* name;
    PackageCipher cipher;
    std::uint32_t spins;
  } cases[] = {
      {"agile, as Office writes it", PackageCipher::kAgile, 100'000},
      {"agile, spun once", PackageCipher::kAgile, 1},
      {"standard", PackageCipher::kStandard, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::EncryptedStreams streams =
        EncryptPackage(package, "VelvetSweatshop", c.cipher, c.spins);
    EXPECT_EQ(streams.encrypted_package.find(package.substr(100, 16)), std::string::npos);
    std::string decrypted = "left over";
    EXPECT_TRUE(DecryptPackage(streams.encryption_info, streams.encrypted_package, &decrypted));
    EXPECT_EQ(decrypted, package);
    const testing::EncryptedStreams other = EncryptPackage(package, "secret", c.cipher, c.spins);
    EXPECT_FALSE(DecryptPackage(other.encryption_info, other.encrypted_package, &decrypted));
    EXPECT_TRUE(decrypted.empty());
    // An empty package is one.
    const testing::EncryptedStreams empty = EncryptPackage("", "VelvetSweatshop", c.cipher, c.spins);
    EXPECT_TRUE(DecryptPackage(empty.encryption_info, empty.encrypted_package, &decrypted));
    EXPECT_TRUE(decrypted.empty());
  }
}

TEST(PackageDecryptionTest, DamagedOrOutOfBoundsStreamsAreUnreadable) {
  const std::string package = Package();
  const testing::EncryptedStreams agile = EncryptPackage(package, "VelvetSweatshop", PackageCipher::kAgile, 10);
  const testing::EncryptedStreams standard =
      EncryptPackage(package, "VelvetSweatshop", PackageCipher::kStandard);
  const auto replaced = [](std::string bytes, std::string_view find, std::string_view put) {
    const std::size_t at = bytes.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at != std::string::npos) bytes.replace(at, find.size(), put);
    return bytes;
  };
  std::string huge_size = agile.encrypted_package;
  huge_size.replace(0, 8, std::string("\xFF\xFF\xFF\xFF\xFF\x00\x00\x00", 8));
  std::string size_past_stream = agile.encrypted_package;
  size_past_stream.replace(0, 8, std::string("\x00\x00\x01\x00\x00\x00\x00\x00", 8));  // 64 KiB
  const struct {
    const char* name;
    std::string info;
    std::string encrypted;
  } cases[] = {
      {"agile: no descriptor", agile.encryption_info.substr(0, 8), agile.encrypted_package},
      {"agile: the descriptor cut short", agile.encryption_info.substr(0, 600), agile.encrypted_package},
      {"agile: its version's reserved word wrong", replaced(agile.encryption_info, std::string("\x40\0\0\0", 4), std::string("\x41\0\0\0", 4)), agile.encrypted_package},
      {"agile: a spin count past the format's bound",
       replaced(agile.encryption_info, "spinCount=\"10\"", "spinCount=\"10000001\""), agile.encrypted_package},
      {"agile: a spin count that is no number",
       replaced(agile.encryption_info, "spinCount=\"10\"", "spinCount=\"-1\""), agile.encrypted_package},
      {"agile: a cipher of another kind", replaced(agile.encryption_info, "cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"DES\""), agile.encrypted_package},
      {"agile: CFB chaining", replaced(agile.encryption_info, "ChainingModeCBC", "ChainingModeCFB"), agile.encrypted_package},
      {"agile: a hash of no such name", replaced(agile.encryption_info, "SHA512", "SHA3"), agile.encrypted_package},
      {"agile: a key of 100 bits", replaced(agile.encryption_info, "keyBits=\"256\"", "keyBits=\"100\""), agile.encrypted_package},
      {"agile: a salt that is no base64", replaced(agile.encryption_info, "saltValue=\"", "saltValue=\"*"), agile.encrypted_package},
      {"agile: no password key encryptor", replaced(agile.encryption_info, "spinCount", "spinKount"), agile.encrypted_package},
      {"agile: a package larger than the bound", agile.encryption_info, huge_size},
      {"agile: a package larger than its stream", agile.encryption_info, size_past_stream},
      {"agile: the stream cut inside its last segment", agile.encryption_info,
       agile.encrypted_package.substr(0, agile.encrypted_package.size() - 20)},
      {"agile: no size", agile.encryption_info, agile.encrypted_package.substr(0, 5)},
      {"standard: cut inside its header", standard.encryption_info.substr(0, 40), standard.encrypted_package},
      {"standard: cut inside its verifier", standard.encryption_info.substr(0, standard.encryption_info.size() - 10), standard.encrypted_package},
      {"standard: a package larger than the bound", standard.encryption_info, huge_size},
      {"a version of no such form", std::string("\x05\x00\x05\x00", 4) + agile.encryption_info.substr(4), agile.encrypted_package},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string decrypted;
    EXPECT_FALSE(DecryptPackage(c.info, c.encrypted, &decrypted));
    EXPECT_TRUE(decrypted.empty());
  }
  // Damage inside the encrypted bytes is not the decryption's to see: the
  // package comes back damaged there, and its reader tells.
  std::string flipped = standard.encrypted_package;
  flipped[5000] = static_cast<char>(flipped[5000] ^ 1);
  std::string decrypted;
  EXPECT_TRUE(DecryptPackage(standard.encryption_info, flipped, &decrypted));
  EXPECT_EQ(decrypted.size(), package.size());
  EXPECT_NE(decrypted, package);
}

}  // namespace
}  // namespace kw::reader
