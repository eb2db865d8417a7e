// kwsearch-pdf-gen: the benchmark's PDFs, made the same way on every run
// (tests/support/pdf_maker.h writes them byte for byte).
//
//   kwsearch-pdf-gen tree DIR COUNT    COUNT PDFs under DIR, 30 to a folder
//   kwsearch-pdf-gen pages DIR PAGES   DIR/first/long.pdf and DIR/last/long.pdf
//
// The tree: half of the PDFs English (Helvetica), half Chinese (a GBK font
// with no ToUnicode map, read through poppler-data's CMaps), of 1 to 12
// pages of 30 lines; one in each folder of 200 to 400 pages. One English
// PDF in eight holds kPresentKeyword on one page, one Chinese PDF in eight
// "电子发票"; none holds kAbsentKeyword. The pages: two English PDFs of
// PAGES pages, with kPresentKeyword on the first page of one and on the
// last page of the other.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/source_text.h"
#include "platform/text_codec.h"
#include "tests/support/pdf_maker.h"

namespace kw {
namespace {

using bench::kPresentKeyword;
using bench::Random;
using testing::PdfFont;
using testing::PdfLine;
using testing::PdfMaker;

constexpr int kLinesPerPage = 30;
constexpr const char* kChineseKeyword = "电子发票";

const char* const kHanzi[] = {
    "的", "一", "是", "在", "不", "了", "有", "和", "人", "这", "中", "大", "为", "上", "个",
    "国", "我", "以", "要", "他", "时", "来", "用", "们", "生", "到", "作", "地", "于", "出",
    "就", "分", "对", "成", "会", "可", "主", "发", "年", "动", "同", "工", "也", "能", "下",
    "过", "子", "说", "产", "种", "合", "编", "号", "项", "目", "财", "务", "报", "告", "期"};
const char* const kWords[] = {
    "contract", "project",  "budget",   "quarter", "review",   "supplier", "invoice",  "delivery",
    "meeting",  "schedule", "approval", "report",  "customer", "payment",  "revision", "summary",
    "the",      "of",       "and",      "for",     "with",     "from",     "this",     "each"};

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

void Write(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

std::string Gbk(const std::string& utf8) {
  std::string bytes;
  if (!platform::EncodeText(utf8, platform::TextCodec::kGb18030, &bytes)) {
    std::fprintf(stderr, "kwsearch-pdf-gen: no GBK form for the text\n");
    std::exit(1);
  }
  return bytes;
}

// Line is one line of text, with `marker` in its middle where not empty.
PdfLine Line(Random& random, bool chinese, const std::string& marker) {
  std::string text;
  const std::size_t length = chinese ? 36 : 80;
  while (text.size() < (chinese ? 3 * length : length)) {
    if (!marker.empty() && text.size() >= (chinese ? 3 * length : length) / 2) {
      text += marker;
      if (!chinese) text += ' ';
      break;
    }
    if (chinese) {
      text += kHanzi[random.Below(std::size(kHanzi))];
    } else {
      text += kWords[random.Below(std::size(kWords))];
      text += ' ';
    }
  }
  if (chinese) return {{PdfFont::kGbk, Gbk(text)}};
  return {{PdfFont::kHelvetica, text}};
}

// Pdf is a PDF of `pages` pages; `marker` stands on page `marked_page`
// (counted from 1; 0: nowhere).
std::string Pdf(Random& random, bool chinese, int pages, int marked_page,
                const std::string& marker) {
  PdfMaker maker;
  for (int page = 1; page <= pages; ++page) {
    std::vector<PdfLine> lines;
    const int marked_line =
        page == marked_page ? static_cast<int>(random.Below(kLinesPerPage)) : -1;
    for (int line = 0; line < kLinesPerPage; ++line) {
      lines.push_back(Line(random, chinese, line == marked_line ? marker : std::string()));
    }
    maker.Page(std::move(lines));
  }
  return maker.Make();
}

int Tree(const std::string& dir, int count) {
  Random random(31);
  MakeFolder(dir);
  int english_marked = 0;
  int chinese_marked = 0;
  for (int i = 0; i < count; ++i) {
    const std::string folder = dir + "/d" + std::to_string(i / 30);
    MakeFolder(folder);
    const bool chinese = i % 2 == 1;
    const int pages = i % 30 == 7 ? static_cast<int>(random.Between(200, 400))
                                  : static_cast<int>(random.Between(1, 12));
    const bool marked = random.Below(8) == 0;
    const int marked_page = marked ? static_cast<int>(random.Between(1, pages)) : 0;
    (chinese ? chinese_marked : english_marked) += marked ? 1 : 0;
    Write(folder + "/" + (chinese ? "zh" : "en") + std::to_string(i) + ".pdf",
          Pdf(random, chinese, pages, marked_page, chinese ? kChineseKeyword : kPresentKeyword));
  }
  std::printf("%d PDFs: %d hold %s, %d hold %s\n", count, english_marked, kPresentKeyword,
              chinese_marked, kChineseKeyword);
  return 0;
}

int Pages(const std::string& dir, int pages) {
  MakeFolder(dir);
  for (const bool first : {true, false}) {
    Random random(5);  // the same text in both
    const std::string folder = dir + (first ? "/first" : "/last");
    MakeFolder(folder);
    Write(folder + "/long.pdf", Pdf(random, false, pages, first ? 1 : pages, kPresentKeyword));
  }
  return 0;
}

}  // namespace
}  // namespace kw

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "tree") return kw::Tree(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "pages") return kw::Pages(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: kwsearch-pdf-gen tree DIR COUNT | pages DIR PAGES\n");
  return 2;
}
