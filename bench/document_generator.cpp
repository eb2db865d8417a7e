// kwsearch-document-gen: the benchmark's documents, made the same way on
// every run.
//
//   kwsearch-document-gen DOCUMENTS PLAIN COUNT
//
// Writes COUNT documents of real shape under DOCUMENTS, 50 to a folder: a
// few pages of Chinese and English text each (paragraphs of 40 to 400
// characters, 30 to 90 of them), three in four as Word documents (.docx,
// each paragraph split into runs of changing formatting), one in four as
// workbooks (.xlsx, one sheet of 200 to 800 cells, shared strings and
// numbers). The text holds nothing that XML escapes. The same texts go
// under PLAIN as UTF-8 files, one line a paragraph or cell, in the same
// folders under the same names plus ".txt".
// One document in fifty holds kPresentKeyword; none holds kAbsentKeyword.
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/source_text.h"

namespace kw {
namespace {

using bench::kPresentKeyword;
using bench::Random;

// Common characters of Chinese prose, in UTF-8.
const char* const kHanzi[] = {
    "的", "一", "是", "在", "不", "了", "有", "和", "人", "这", "中", "大", "为", "上", "个",
    "国", "我", "以", "要", "他", "时", "来", "用", "们", "生", "到", "作", "地", "于", "出",
    "就", "分", "对", "成", "会", "可", "主", "发", "年", "动", "同", "工", "也", "能", "下",
    "过", "子", "说", "产", "种", "合", "编", "号", "项", "目", "财", "务", "报", "告", "期"};
const char* const kWords[] = {
    "contract", "project",  "budget",   "quarter", "review",   "supplier", "invoice",  "delivery",
    "meeting",  "schedule", "approval", "report",  "customer", "payment",  "revision", "summary"};

std::string Sentence(Random& random, std::size_t characters) {
  std::string text;
  while (text.size() < characters * 2) {
    if (random.Below(5) == 0) {
      text += ' ';
      text += kWords[random.Below(std::size(kWords))];
      text += ' ';
    } else {
      text += kHanzi[random.Below(std::size(kHanzi))];
    }
  }
  return text;
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& parts) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    std::fprintf(stderr, "%s: cannot write (%d)\n", path.c_str(), error);
    std::exit(1);
  }
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      std::fprintf(stderr, "%s: cannot add %s\n", path.c_str(), name.c_str());
      std::exit(1);
    }
  }
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    std::exit(1);
  }
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

// Word writes a document of `paragraphs`, each split into runs.
void Word(Random& random, const std::string& path, const std::vector<std::string>& paragraphs) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (const std::string& paragraph : paragraphs) {
    xml += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>";
    std::size_t at = 0;
    while (at < paragraph.size()) {
      // Runs end between characters: a space or a 3-byte character.
      std::size_t end = std::min(paragraph.size(), at + 30 + random.Below(60) * 3);
      while (end < paragraph.size() &&
             (static_cast<unsigned char>(paragraph[end]) & 0xC0) == 0x80) {
        ++end;
      }
      xml += random.Below(3) == 0 ? "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">"
                                  : "<w:r><w:t xml:space=\"preserve\">";
      xml += paragraph.substr(at, end - at);
      xml += "</w:t></w:r>";
      at = end;
    }
    xml += "</w:p>";
  }
  xml += "<w:sectPr/></w:body></w:document>";
  WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                  {"word/document.xml", xml},
                  {"word/styles.xml",
                   "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                   "main\"><w:style w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
                   "</w:styles>"}});
}

// Workbook writes one sheet: text cells as shared strings, the others
// numbers.
void Workbook(const std::string& path, const std::vector<std::string>& cells) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sst " + ns + ">";
  std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet " + ns + "><sheetData>";
  std::size_t shared = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i % 8 == 0) sheet += (i > 0 ? "</row><row>" : "<row>");
    const bool number = cells[i].find_first_not_of("0123456789.") == std::string::npos;
    if (number) {
      sheet += "<c><v>" + cells[i] + "</v></c>";
    } else {
      strings += "<si><t>" + cells[i] + "</t></si>";
      sheet += "<c t=\"s\"><v>" + std::to_string(shared++) + "</v></c>";
    }
  }
  sheet += "</row></sheetData></worksheet>";
  strings += "</sst>";
  WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                  {"xl/workbook.xml", "<workbook " + ns +
                                          "><sheets><sheet name=\"Sheet1\" sheetId=\"1\"/>"
                                          "</sheets></workbook>"},
                  {"xl/sharedStrings.xml", strings},
                  {"xl/worksheets/sheet1.xml", sheet}});
}

int Generate(const std::string& documents, const std::string& plain, long count) {
  MakeFolder(documents);
  MakeFolder(plain);
  Random random(19);
  for (long i = 0; i < count; ++i) {
    const std::string folder = "/f" + std::to_string(i / 50);
    MakeFolder(documents + folder);
    MakeFolder(plain + folder);
    const bool workbook = i % 4 == 3;
    std::vector<std::string> lines;
    if (workbook) {
      const std::size_t cells = random.Between(200, 800);
      for (std::size_t c = 0; c < cells; ++c) {
        lines.push_back(c % 3 == 0 ? std::to_string(random.Below(1000000)) + "." +
                                         std::to_string(random.Below(100))
                                   : Sentence(random, random.Between(2, 20)));
      }
    } else {
      const std::size_t paragraphs = random.Between(30, 90);
      for (std::size_t p = 0; p < paragraphs; ++p) {
        lines.push_back(Sentence(random, random.Between(40, 400)));
      }
    }
    if (i % 50 == 7) lines[lines.size() / 2] += std::string(" ") + kPresentKeyword;
    const std::string name = folder + "/doc" + std::to_string(i) + (workbook ? ".xlsx" : ".docx");
    if (workbook) {
      Workbook(documents + name, lines);
    } else {
      Word(random, documents + name, lines);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteFile(plain + name + ".txt", text);
  }
  return 0;
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kwsearch-document-gen DOCUMENTS PLAIN COUNT\n");
    return 2;
  }
  return kw::Generate(argv[1], argv[2], std::strtol(argv[3], nullptr, 10));
}
