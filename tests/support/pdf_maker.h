// pdf_maker.h: small PDFs made by the tests, byte for byte.
//
// PdfMaker writes a PDF of pages of text lines: each line a text object at
// its own height, made of runs that follow one another, each in one of
// three fonts: Helvetica (a simple font, the run's text as it stands,
// Latin-1 bytes), a Type0 font with the GBK-EUC-H CMap (the run given as GBK
// bytes) and one with ETen-B5-H (Big5 bytes), neither with a ToUnicode map,
// so that the text decodes only through the CMaps of poppler-data. A page
// may be rotated. The cross-reference table is written with the right
// offsets.
//
//   using kw::testing::PdfFont;
//   std::string pdf = kw::testing::PdfMaker()
//                         .Page({{{PdfFont::kHelvetica, "Hello"}, {PdfFont::kGbk, "\xBA\xCF"}}})
//                         .Make();
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kw::testing {

enum class PdfFont { kHelvetica, kGbk, kBig5 };

struct PdfRun {
  PdfFont font;
  std::string bytes;
};
using PdfLine = std::vector<PdfRun>;

class PdfMaker {
 public:
  PdfMaker& Page(std::vector<PdfLine> lines, int rotate = 0) {
    pages_.push_back({std::move(lines), rotate});
    return *this;
  }

  std::string Make() const {
    // 1 catalog, 2 pages, 3-5 fonts (with 6-9 their descendants and
    // descriptor), then a page and its contents for each page.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      kids += std::to_string(kFirstPage + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(pages_.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    objects.push_back(
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /GBK-EUC-H "
        "/DescendantFonts [6 0 R] >>");
    objects.push_back(
        "<< /Type /Font /Subtype /Type0 /BaseFont /MSung-Light /Encoding /ETen-B5-H "
        "/DescendantFonts [7 0 R] >>");
    objects.push_back(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 8 0 R >>");
    objects.push_back(
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MSung-Light /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> /FontDescriptor 9 0 R >>");
    for (const char* name : {"STSong-Light", "MSung-Light"}) {
      objects.push_back(std::string("<< /Type /FontDescriptor /FontName /") + name +
                        " /Flags 6 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 "
                        "/Descent -120 /CapHeight 700 /StemV 80 >>");
    }
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                        std::to_string(pages_[i].rotate) + " /Contents " +
                        std::to_string(kFirstPage + 2 * i + 1) +
                        " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> >>");
      const std::string content = Content(pages_[i].lines);
      objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                        content + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  }

 private:
  static constexpr std::size_t kFirstPage = 10;

  struct MadePage {
    std::vector<PdfLine> lines;
    int rotate;
  };

  static std::string Content(const std::vector<PdfLine>& lines) {
    std::string content;
    int y = 740;
    for (const PdfLine& line : lines) {
      content += "BT 72 " + std::to_string(y) + " Td";
      for (const PdfRun& run : line) {
        const char* font = run.font == PdfFont::kHelvetica ? "/F1"
                           : run.font == PdfFont::kGbk     ? "/F2"
                                                           : "/F3";
        content += std::string(" ") + font + " 12 Tf <";
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (unsigned char byte : run.bytes) {
          content += kHex[byte >> 4];
          content += kHex[byte & 15];
        }
        content += "> Tj";
      }
      content += " ET\n";
      y -= 24;
    }
    return content;
  }

  std::vector<MadePage> pages_;
};

}  // namespace kw::testing
