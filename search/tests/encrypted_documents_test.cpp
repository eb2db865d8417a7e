// Office files encrypted with the default password ("VelvetSweatshop"),
// read as the office programs open them without asking: Excel 97-2003
// workbooks and Word 97-2003 documents of RC4 and RC4 CryptoAPI
// encryption, Office Open XML files of agile and standard encryption, each
// with its places; any other
// password, and damaged encryption headers and packages, counted among the
// documents that could not be read, the reader serving the next file; and
// whole searches with such files among others, on every engine and jobs
// setting, list what one plain job lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/place_labels.h"
#include "common/results_log.h"
#include "search/content/documents/reader_documents.h"
#include "search/lines/matching_lines.h"
#include "search/query/query.h"
#include "search/search.h"
#include "search/tests/document_zip.h"
#include "search/tests/documents_search.h"
#include "search/tests/shown_lines.h"
#include "search/walk/search_progress.h"
#include "tests/support/compound_file.h"
#include "tests/support/office_encryption.h"
#include "tests/support/plain_scanning.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::PackageCipher;
using testing::WorkbookCipher;

constexpr const char* kDefault = "VelvetSweatshop";

std::string Xls(const char* password, WorkbookCipher cipher) {
  return testing::CompoundFile(
      {{u"Workbook", testing::EncryptWorkbook(testing::SmallWorkbook("Book", {"合同 one", "plain two"}),
                                              password, cipher)}});
}
std::string Doc(const char* password, WorkbookCipher cipher) {
  return testing::WordFile(testing::EncryptWordDocument(
      testing::SmallWordDocument("Hello\rthe encrypted Word text\r"), password, cipher));
}
std::string DocxPackage() {
  return testing::Docx(
      "<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p><w:r><w:t>合同 docx</w:t></w:r></w:p>");
}
std::string XlsxPackage() {
  return testing::Xlsx("Sheet", "<si><t>合同 xlsx</t></si>",
                       "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
}

// An encrypted Office Open XML file whose streams are as given.
std::string Ooxml(const testing::EncryptedStreams& streams) {
  return testing::CompoundFile({{u"EncryptionInfo", streams.encryption_info},
                                {u"EncryptedPackage", streams.encrypted_package}});
}

class EncryptedDocumentsTest : public ::testing::Test {
 protected:
  void TearDown() override { kw::testing::UseReaderProgram("", 0); }
};

std::vector<std::string> ReadLines(const std::string& file, PdfRead* read) {
  std::vector<std::string> lines;
  *read = ReadOleText(
      {file},
      [&](const LinePlace& place, std::string_view text) {
        lines.push_back(PlaceLabel(place) + "|" + std::string(text));
        return true;
      },
      platform::StopFlags());
  return lines;
}

TEST_F(EncryptedDocumentsTest, WorkbooksWithTheDefaultPasswordAreRead) {
  const std::vector<std::string> expected = {"工作表名|Book", "Book!B1|合同 one", "Book!B2|plain two"};
  for (const WorkbookCipher cipher : {WorkbookCipher::kRc4, WorkbookCipher::kCryptoApi128}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    const std::string file = Xls(kDefault, cipher);
    EXPECT_EQ(OleContentOf({file}), OleContent::kOffice);
    PdfRead read = PdfRead::kUnreadable;
    EXPECT_EQ(ReadLines(file, &read), expected);
    EXPECT_EQ(read, PdfRead::kRead);
    const std::vector<std::string> other = ReadLines(Xls("secret", cipher), &read);
    EXPECT_EQ(read, PdfRead::kUnreadable);
    EXPECT_TRUE(other.empty());
  }
}

TEST_F(EncryptedDocumentsTest, PackagesWithTheDefaultPasswordAreDecrypted) {
  const std::string zip = DocxPackage();
  const testing::EncryptedStreams agile = testing::EncryptPackage(zip, kDefault, PackageCipher::kAgile);
  const testing::EncryptedStreams standard =
      testing::EncryptPackage(zip, kDefault, PackageCipher::kStandard);
  std::string flipped_size = agile.encrypted_package;
  flipped_size[3] = '\x7F';
  const struct {
    const char* name;
    std::string file;
    bool read;
  } cases[] = {
      {"agile", Ooxml(agile), true},
      {"standard", Ooxml(standard), true},
      {"agile, another password",
       Ooxml(testing::EncryptPackage(zip, "secret", PackageCipher::kAgile, 1000)), false},
      {"standard, another password",
       Ooxml(testing::EncryptPackage(zip, "secret", PackageCipher::kStandard)), false},
      {"EncryptionInfo cut short", Ooxml({agile.encryption_info.substr(0, 300), agile.encrypted_package}),
       false},
      {"EncryptionInfo empty", Ooxml({"", standard.encrypted_package}), false},
      {"a package's size past its stream", Ooxml({agile.encryption_info, flipped_size}), false},
      {"no EncryptedPackage",
       testing::CompoundFile({{u"EncryptionInfo", agile.encryption_info}}), false},
      {"the compound file cut in half", Ooxml(agile).substr(0, Ooxml(agile).size() / 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> package = {"left over"};
    const PdfRead read = ReadDecryptedPackage({c.file}, &package, platform::StopFlags());
    std::string joined;
    for (const std::string& piece : package) joined += piece;
    if (c.read) {
      EXPECT_EQ(read, PdfRead::kRead);
      EXPECT_EQ(joined, zip);
    } else {
      EXPECT_EQ(read, PdfRead::kUnreadable);
      EXPECT_TRUE(package.empty());
      // The reader serves the next file.
      EXPECT_EQ(ReadDecryptedPackage({cases[0].file}, &package, platform::StopFlags()), PdfRead::kRead);
    }
  }
}

TEST_F(EncryptedDocumentsTest, TheMatchingLinesShowThePlaces) {
  using Shown = testing::ShownLine;
  testing::TempTree tree;
  tree.File("rc4.xls", Xls(kDefault, WorkbookCipher::kRc4));
  tree.File("cryptoapi.xls", Xls(kDefault, WorkbookCipher::kCryptoApi128));
  tree.File("agile.docx", testing::EncryptedOoxml(DocxPackage(), kDefault, PackageCipher::kAgile));
  tree.File("standard.xlsx", testing::EncryptedOoxml(XlsxPackage(), kDefault, PackageCipher::kStandard));
  tree.File("secret.xls", Xls("secret", WorkbookCipher::kRc4));
  tree.File("secret.docx", testing::EncryptedOoxml(DocxPackage(), "secret", PackageCipher::kAgile));
  tree.File("rc4.doc", Doc(kDefault, WorkbookCipher::kRc4));
  tree.File("cryptoapi.doc", Doc(kDefault, WorkbookCipher::kCryptoApi128));
  tree.File("secret.doc", Doc("secret", WorkbookCipher::kRc4));
  const struct {
    const char* name;
    const char* keyword;
    std::vector<Shown> lines;
  } cases[] = {
      {"rc4.xls", "合同", {{"Book!B1", "合同 one"}}},
      {"cryptoapi.xls", "合同", {{"Book!B1", "合同 one"}}},
      {"agile.docx", "合同", {{"2", "合同 docx"}}},
      {"standard.xlsx", "合同", {{"Sheet!A1", "合同 xlsx"}}},
      {"rc4.doc", "Word", {{"2", "the encrypted Word text"}}},
      {"cryptoapi.doc", "Word", {{"2", "the encrypted Word text"}}},
      // Their bytes, which do not hold it.
      {"secret.xls", "合同", {}},
      {"secret.docx", "合同", {}},
      {"secret.doc", "Word", {}},
  };
  ContentOptions content;
  content.documents = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ShownLines out;
    const MatchingLinesResult result =
        MakeMatchingLineReader(CompileQuery(QueryOf(c.keyword, content)), true, {20, true})
            ->Read(platform::NativeFileSystem(), tree.Path(c.name), nullptr, out);
    EXPECT_EQ(result.outcome, MatchingLinesResult::kRead);
    EXPECT_EQ(out.lines, c.lines);
  }
}

// Encrypted files among plain ones, some with another password, some
// damaged, the reader crashing on one: every engine and jobs setting
// lists what one plain job lists.
TEST_F(EncryptedDocumentsTest, EveryEngineAndJobsSettingFindsTheSameEncryptedFiles) {
  kw::testing::UseReaderProgram(KW_READER_FAULTY, 1);
  testing::TempTree tree;
  // Spun 1,000 times, not Office's 100,000: the search decrypts each file
  // some forty times here.
  const testing::EncryptedStreams agile =
      testing::EncryptPackage(DocxPackage(), kDefault, PackageCipher::kAgile, 1000);
  // Damaged at its end, in the zip's central directory: no document.
  std::string damaged = agile.encrypted_package;
  for (std::size_t i = damaged.size() - 64; i < damaged.size(); ++i) {
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  }
  tree.File("a/plain.docx", DocxPackage());
  tree.File("a/rc4.xls", Xls(kDefault, WorkbookCipher::kRc4));
  tree.File("a/cryptoapi.et", Xls(kDefault, WorkbookCipher::kCryptoApi128));
  tree.File("a/agile.docx", Ooxml(agile));
  tree.File("b/standard.xlsx", testing::EncryptedOoxml(XlsxPackage(), kDefault, PackageCipher::kStandard));
  tree.File("b/named.bin", Ooxml(agile));  // told by content, whatever its name
  tree.File("a/word.doc", Doc(kDefault, WorkbookCipher::kRc4));
  tree.File("c/secret.doc", Doc("secret", WorkbookCipher::kCryptoApi128));
  tree.File("c/secret.xls", Xls("secret", WorkbookCipher::kCryptoApi128));
  tree.File("c/secret.docx", testing::EncryptedOoxml(DocxPackage(), "secret", PackageCipher::kStandard));
  tree.File("c/cut-info.docx", Ooxml({agile.encryption_info.substr(0, 200), agile.encrypted_package}));
  tree.File("c/damaged.docx", Ooxml({agile.encryption_info, damaged}));
  tree.File("c/crash.docx", Ooxml(agile) + "%KW-FAULT:crash");
  tree.File("c/after.docx", Ooxml(agile));
  tree.File("c/plain.txt", "合同 in plain text\n");
  testing::OnlyPlainScanning plain(platform::NativeFileSystem());
  for (const char* keyword : {"合同", "plain two", "Hello", "encrypted Word", "absent"}) {
    SCOPED_TRACE(keyword);
    const testing::DocumentsOutcome expected = testing::SearchDocuments(plain, tree.Root(), keyword, 1);
    // Another password (three), a header cut short, a damaged package, a crash.
    EXPECT_EQ(expected.unreadable, 6u);
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE(jobs);
      EXPECT_EQ(testing::SearchDocuments(plain, tree.Root(), keyword, jobs), expected);
      EXPECT_EQ(testing::SearchDocuments(platform::NativeFileSystem(), tree.Root(), keyword, jobs), expected);
    }
  }
  const testing::DocumentsOutcome contract = testing::SearchDocuments(plain, tree.Root(), "合同", 1);
  for (const char* name : {"a/plain.docx", "a/rc4.xls", "a/cryptoapi.et", "a/agile.docx",
                           "b/standard.xlsx", "b/named.bin", "c/after.docx", "c/plain.txt"}) {
    EXPECT_NE(contract.text.find(tree.Path(name) + "\r\n"), std::string::npos) << name;
  }
  for (const char* name : {"c/secret.xls", "c/secret.docx", "c/cut-info.docx", "c/damaged.docx",
                           "c/crash.docx"}) {
    EXPECT_EQ(contract.text.find(tree.Path(name) + "\r\n"), std::string::npos) << name;
  }
  EXPECT_EQ(testing::SearchDocuments(plain, tree.Root(), "encrypted Word", 1).text, tree.Path("a/word.doc") + "\r\n");
}

}  // namespace
}  // namespace kw
