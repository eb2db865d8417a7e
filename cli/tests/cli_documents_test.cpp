// kwsearch-cli --documents: documents are searched in their text, the
// choice comes from the window's options file when the inputs come from
// "zj.ini", and the documents that could not be read are counted once on
// stderr, the same on every number of jobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/tests/document_zip.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::ProgramResult;
using testing::RunProgram;
using testing::TempTree;

// RunCli runs kwsearch-cli with `args`.
ProgramResult RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), KWSEARCH_CLI);
  return RunProgram(args);
}

std::string Docx(const std::string& text) {
  return testing::Docx("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>");
}

class CliDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("found.docx", Docx("合同编号 7"));
    tree_.File("other.docx", Docx("nothing"));
    tree_.File("plain.txt", "合同编号\n");
    std::string broken = Docx("x");
    // A zip archive keeps its directory at the end, so half of one cannot be opened as a document.
    // The two copies have different document extensions, which gives the count of 2 expected
    // below.
    broken.resize(broken.size() / 2);
    tree_.File("broken.xlsx", broken);
    tree_.File("broken2.pptx", broken);
  }
  TempTree tree_;
};

TEST_F(CliDocumentsTest, DocumentsAreSearchedInTheirTextWithTheOption) {
  const std::string found = tree_.Path("found.docx") + "\n";
  const std::string plain = tree_.Path("plain.txt") + "\n";
  const std::string counted =
      "kwsearch-cli: 2 documents could not be read and were searched as bytes\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{tree_.Root(), "合同编号", "*.txt"}, plain, ""},
      {{tree_.Root(), "合同编号", "*.docx"}, "", ""},
      {{"--documents", tree_.Root(), "合同编号", "*.docx"}, found, ""},
      {{"--documents", tree_.Root(), "合同编号", "*.txt"}, plain, ""},
      {{"--documents", tree_.Root(), "合同编号", "*x"}, found, counted},
      {{"--documents", "-j", "1", tree_.Root(), "absent"}, "", counted},
      {{"--documents", "-j", "3", tree_.Root(), "absent"}, "", counted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult result = RunCli(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.out.empty() ? 1 : 0);
  }
}

// -n: a document's lines are its paragraphs and cells, each after its
// place: PATH:PLACE:TEXT.
TEST_F(CliDocumentsTest, LineNumbersAreThePlaces) {
  TempTree books;
  books.File("book.xlsx", testing::Xlsx("表一", "<si><t>合同编号 9</t></si>",
                                        "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>"));
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--documents", "-n", tree_.Root(), "合同编号", "*.docx"},
       tree_.Path("found.docx") + ":1:合同编号 7\n"},
      {{"--documents", "-n", books.Root(), "合同"},
       books.Path("book.xlsx") + ":表一!B3:合同编号 9\n"},
      {{"--documents", "-n", "-0", books.Root(), "合同"},
       books.Path("book.xlsx") + std::string(1, '\0') + "表一!B3:合同编号 9\n"},
      {{"-n", books.Root(), "合同"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const ProgramResult result = RunCli(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exit_code, c.out.empty() ? 1 : 0);
  }
}

TEST_F(CliDocumentsTest, TheWindowsChoiceComesAlongWithItsInputs) {
  TempTree settings;
  settings.File("zj.ini", tree_.Root() + "\r\n合同编号\r\n*.docx\r\n");
  ProgramResult result = RunProgram({KWSEARCH_CLI}, settings.Root());
  EXPECT_EQ(result.out, "");
  settings.File("zj-options.ini", "documents=1\r\n");
  result = RunProgram({KWSEARCH_CLI}, settings.Root());
  EXPECT_EQ(result.out, tree_.Path("found.docx") + "\n");
  // Inputs given on the command line leave the window's choices alone.
  result = RunProgram({KWSEARCH_CLI, tree_.Root(), "合同编号", "*.docx"}, settings.Root());
  EXPECT_EQ(result.out, "");
}


#if defined(KW_PDF)
// A PDF is searched in its text, found by its Chinese words through the
// CMaps, and its lines are shown with their pages; without --documents
// its compressed or CID-encoded text is not found.
TEST(CliPdfTest, APdfIsSearchedInItsTextAndItsLinesAreShownWithTheirPages) {
  using testing::PdfFont;
  TempTree tree;
  tree.File("contract.pdf", testing::PdfMaker()
                                .Page({{{PdfFont::kHelvetica, "Draft"}}})
                                .Page({{{PdfFont::kGbk, "\xBA\xCF\xCD\xAC\xB1\xE0\xBA\xC5"},
                                        {PdfFont::kHelvetica, " 7"}}})
                                .Make());
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{tree.Root(), "合同编号"}, ""},
      {{"--documents", tree.Root(), "合同编号"}, tree.Path("contract.pdf") + "\n"},
      {{"--documents", "-n", tree.Root(), "合同编号"},
       tree.Path("contract.pdf") + ":第 2 页:合同编号 7\n"},
      {{"--documents", "-j", "3", tree.Root(), "Draft"}, tree.Path("contract.pdf") + "\n"},
      // A whole word that ends its line is decided at the line's end, the
      // document's last line too.
      {{"--documents", "-w", tree.Root(), "Draft"}, tree.Path("contract.pdf") + "\n"},
      {{"--documents", "-w", tree.Root(), "7"}, tree.Path("contract.pdf") + "\n"},
      {{"--documents", "-w", tree.Root(), "Draf"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult result = RunCli(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, c.out.empty() ? 1 : 0);
  }
}

#if defined(KW_TEST_ARCHIVES)
// --archives: the members of a zip by the mask, each line as
// PATH:MEMBER:LINE:TEXT with -n, the members that could not be read and
// those skipped counted once on stderr, the same on every number of jobs;
// the window's choice comes along with its inputs.
TEST(CliArchivesTest, MembersAreSearchedByTheMaskAndNamedInTheirLines) {
  TempTree tree;
  testing::ZipPart secret{"secret.log", "合同编号 secret\n"};
  secret.encrypted = true;
  std::string zeros(std::size_t{32} << 20, '0');
  tree.File("logs.zip", testing::MakeZip({secret,
                                           {"bomb.log", zeros + "合同编号\n"},
                                           {"2024/app.log", "开头\n合同编号 7\n"},
                                           {"notes.txt", "合同编号 in a text\n"}}));
  tree.File("plain.txt", "合同编号\n");
  const std::string archive = tree.Path("logs.zip");
  const std::string counted =
      "kwsearch-cli: 1 archive member could not be read\n"
      "kwsearch-cli: 1 archive member was skipped as too large\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{tree.Root(), "合同编号", "*.log"}, "", ""},
      {{"--archives", tree.Root(), "合同编号", "*.log"}, archive + "\n", counted},
      {{"--archives", "-n", tree.Root(), "合同编号", "*.log"},
       archive + ":2024/app.log:2:合同编号 7\n", counted},
      {{"--archives", "-n", "-j", "3", tree.Root(), "合同编号", "*.log"},
       archive + ":2024/app.log:2:合同编号 7\n", counted},
      {{"--archives", "-n", tree.Root(), "in a text", "*.txt"},
       archive + ":notes.txt:1:合同编号 in a text\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    const ProgramResult result = RunCli(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.out.empty() ? 1 : 0);
  }
  TempTree settings;
  settings.File("zj.ini", tree.Root() + "\r\n7\r\n*.log\r\n");
  EXPECT_EQ(RunProgram({KWSEARCH_CLI}, settings.Root()).out, "");
  settings.File("zj-options.ini", "archives=1\r\n");
  EXPECT_EQ(RunProgram({KWSEARCH_CLI}, settings.Root()).out, archive + "\n");
}
#endif
#endif

}  // namespace
}  // namespace kw
