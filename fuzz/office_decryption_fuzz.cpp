// Fuzz target: Office files encrypted with the default password
// (reader/office_decryption.h), against a plain model: the files as the
// tests encrypt them, from [MS-OFFCRYPTO]'s steps of their own
// (tests/support/office_encryption.h).
//
// Input layout: a mode byte (its value modulo 5), then:
//   - 0, a workbook of cells: a cipher byte (RC4, CryptoAPI 40 or 128
//     bits), a password byte (0: the default one, else that many letters
//     taken from the input), then cells of up to 15 letters each, a length
//     byte before each. Encrypted, the workbook must read as the plain one
//     reads with the default password, and be unreadable (nothing handed
//     on) with any other.
//   - 1, a Workbook stream as it is: decrypting it must not crash, leak or
//     read out of bounds; it keeps the stream's size and every record's
//     header, and changes nothing where it finds no FILEPASS.
//   - 2, a package: a cipher byte (agile spun 0 to 7 times, or standard), a
//     byte and a position at which to change one byte of the EncryptionInfo
//     (0: none), then the package's bytes. Unchanged, the package must come
//     back byte for byte; changed, the decryption must not crash, and a
//     package it gives holds as many bytes as the EncryptedPackage stream says.
//   - 3, the two streams as they are: two bytes of EncryptionInfo's length,
//     it, then EncryptedPackage. A package given is as long as its stream
//     says and within the bounds; none is empty.
//   - 4, a Word document: a cipher byte and a password byte as for a
//     workbook, then its text (letters, a byte below 32 ending a
//     paragraph). Encrypted, it must read as the plain one reads with the
//     default password, and be unreadable with any other.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "reader/excel_binary.h"
#include "reader/office_decryption.h"
#include "reader/word_binary.h"
#include "tests/support/office_encryption.h"

namespace {

using kw::fuzz::FuzzInput;
using kw::fuzz::Mismatch;
using kw::reader::Decryption;
using kw::reader::OfficeOutcome;

constexpr const char* kDefault = "VelvetSweatshop";

std::string Letters(FuzzInput& input, std::size_t count) {
  std::string text = input.Bytes(count);
  for (char& c : text) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  return text;
}

struct Lines {
  OfficeOutcome outcome;
  std::vector<std::string> lines;
  bool operator==(const Lines&) const = default;
};

Lines ReadWorkbook(std::string stream, bool as_in_file) {
  Lines read{OfficeOutcome::kRead, {}};
  const kw::reader::OfficeLine collect = [&](const kw::LinePlace& place, std::string_view text) {
    read.lines.push_back(place.name + "|" + std::string(text));
    return true;
  };
  read.outcome = as_in_file ? kw::reader::ReadWorkbookStream(stream, collect)
                            : kw::reader::ReadExcelText(stream, collect);
  return read;
}

std::uint64_t Le64(const std::string& bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

void Workbook(FuzzInput& input) {
  const auto cipher = static_cast<kw::testing::WorkbookCipher>(input.Byte() % 3);
  const std::size_t password_size = input.Byte() % 16;
  const std::string password = password_size == 0 ? kDefault : Letters(input, password_size);
  std::vector<std::string> cells;
  while (!input.Empty() && cells.size() < 400) cells.push_back(Letters(input, input.Byte() % 16));
  const std::string plain = kw::testing::SmallWorkbook("S", cells);
  const std::string encrypted = kw::testing::EncryptWorkbook(plain, password, cipher);
  const Lines read = ReadWorkbook(encrypted, true);
  const Lines expected = password == kDefault ? ReadWorkbook(plain, false)
                                              : Lines{OfficeOutcome::kUnreadable, {}};
  if (!(read == expected)) {
    Mismatch("encrypted workbook", {{"password", password}, {"plain", plain}});
  }
}

Lines ReadWord(kw::testing::WordStreams document, bool as_in_file) {
  Lines read{OfficeOutcome::kRead, {}};
  const kw::reader::OfficeLine collect = [&](const kw::LinePlace& place, std::string_view text) {
    read.lines.push_back(std::to_string(place.number) + "|" + std::string(text));
    return true;
  };
  std::string table0;
  read.outcome = as_in_file ? kw::reader::ReadWordStreams(document.word_document, table0,
                                                          document.table, collect)
                            : kw::reader::ReadWordText(document.word_document, table0,
                                                       document.table, collect);
  return read;
}

void Word(FuzzInput& input) {
  const auto cipher = static_cast<kw::testing::WorkbookCipher>(input.Byte() % 3);
  const std::size_t password_size = input.Byte() % 16;
  const std::string password = password_size == 0 ? kDefault : Letters(input, password_size);
  std::string text = input.Bytes(8000);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    c = byte < 32 ? '\r' : static_cast<char>('a' + byte % 26);
  }
  const kw::testing::WordStreams plain = kw::testing::SmallWordDocument(text);
  const Lines read = ReadWord(kw::testing::EncryptWordDocument(plain, password, cipher), true);
  const Lines expected =
      password == kDefault ? ReadWord(plain, false) : Lines{OfficeOutcome::kUnreadable, {}};
  if (!(read == expected)) Mismatch("encrypted Word document", {{"password", password}, {"text", text}});
}

void Stream(FuzzInput& input) {
  const std::string stream = input.Rest();
  std::string decrypted = stream;
  const Decryption outcome = kw::reader::DecryptWorkbook(decrypted);
  if (decrypted.size() != stream.size() ||
      (outcome == Decryption::kPlain && decrypted != stream)) {
    Mismatch("workbook stream", {{"stream", stream}});
  }
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    if (stream.compare(at, 4, decrypted, at, 4) != 0) Mismatch("record header", {{"stream", stream}});
    at += 4 + (static_cast<unsigned char>(stream[at + 2]) | (static_cast<unsigned char>(stream[at + 3]) << 8));
  }
  ReadWorkbook(stream, true);
}

void Package(FuzzInput& input) {
  const std::uint8_t choice = input.Byte();
  const auto cipher = (choice & 8) != 0 ? kw::testing::PackageCipher::kStandard
                                        : kw::testing::PackageCipher::kAgile;
  const std::uint8_t change = input.Byte();
  const std::size_t change_at = input.Byte() | (input.Byte() << 8);
  const std::string package = input.Rest();
  kw::testing::EncryptedStreams streams =
      kw::testing::EncryptPackage(package, kDefault, cipher, choice & 7);
  std::string decrypted;
  if (change == 0) {
    if (!kw::reader::DecryptPackage(streams.encryption_info, streams.encrypted_package, &decrypted) ||
        decrypted != package) {
      Mismatch("package", {{"package", package}});
    }
    return;
  }
  if (!streams.encryption_info.empty()) {
    const std::size_t at = change_at % streams.encryption_info.size();
    streams.encryption_info[at] = static_cast<char>(streams.encryption_info[at] ^ change);
  }
  if (kw::reader::DecryptPackage(streams.encryption_info, streams.encrypted_package, &decrypted) &&
      decrypted.size() != package.size()) {
    Mismatch("changed package", {{"info", streams.encryption_info}});
  }
}

void Streams(FuzzInput& input) {
  const std::size_t info_size = input.Byte() | (input.Byte() << 8);
  const std::string info = input.Bytes(info_size);
  const std::string encrypted = input.Rest();
  std::string package = "left over";
  if (kw::reader::DecryptPackage(info, encrypted, &package)) {
    if (encrypted.size() < 8 || package.size() != Le64(encrypted) ||
        package.size() > kw::reader::kMostPackageBytes) {
      Mismatch("streams", {{"info", info}, {"encrypted", encrypted}});
    }
  } else if (!package.empty()) {
    Mismatch("streams left a package", {{"info", info}, {"encrypted", encrypted}});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  switch (input.Byte() % 5) {
    case 0:
      Workbook(input);
      break;
    case 1:
      Stream(input);
      break;
    case 2:
      Package(input);
      break;
    case 3:
      Streams(input);
      break;
    default:
      Word(input);
      break;
  }
  return 0;
}
