// document_zip.h: small Office and OpenDocument files built in memory from
// XML templates, for the tests of the document reader.
//
//   std::string docx = kw::testing::Docx("<w:p><w:r><w:t>合同</w:t></w:r></w:p>");
#pragma once

#include <zip.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kw::testing {

struct ZipPart {
  std::string name;
  std::string content;
  bool stored = false;  // kept as it is: its bytes stand in the zip
  bool link = false;    // marked as a symbolic link
  bool encrypted = false;
};

// MakeZip writes `parts` into a zip, in order, and returns its bytes.
inline std::string MakeZip(const std::vector<ZipPart>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip buffer");
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip open");
  for (const ZipPart& part : parts) {
    zip_source_t* source = zip_source_buffer(archive, part.content.data(), part.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, part.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip add");
    const auto at = static_cast<zip_uint64_t>(index);
    if (part.stored) zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
    if (part.link) {
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    // AES where libzip has a crypto library (Debian's), else the old
    // PKWARE scheme (the Windows build's): to a reader both are encrypted.
    const zip_uint16_t method =
        zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    if (part.encrypted && zip_file_set_encryption(archive, at, method, "secret") != 0) {
      throw std::runtime_error("zip encryption");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip close");
  std::string bytes;
  if (zip_source_open(buffer) == 0) {
    char chunk[4096];
    zip_int64_t got;
    while ((got = zip_source_read(buffer, chunk, sizeof chunk)) > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

inline constexpr std::string_view kWordNs =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kSheetNs =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kSlideNs =
    "http://schemas.openxmlformats.org/presentationml/2006/main";

inline ZipPart ContentTypes() {
  return {"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"};
}

// WordPart is a Word part of root `root` ("document", "hdr", ...) around `body`.
inline std::string WordPart(std::string_view root, std::string_view body) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:";
  xml.append(root).append(" xmlns:w=\"").append(kWordNs).append("\">");
  xml.append(body).append("</w:").append(root).append(">");
  return xml;
}

// Docx is a Word document whose body is `body` (paragraphs), with `extra`
// parts after it.
inline std::vector<ZipPart> DocxParts(std::string_view body, std::vector<ZipPart> extra = {}) {
  std::vector<ZipPart> parts = {
      ContentTypes(),
      {"word/document.xml", WordPart("document", "<w:body>" + std::string(body) + "</w:body>")}};
  for (ZipPart& part : extra) parts.push_back(std::move(part));
  return parts;
}
inline std::string Docx(std::string_view body, std::vector<ZipPart> extra = {}) {
  return MakeZip(DocxParts(body, std::move(extra)));
}

// XlsxParts is a workbook of one sheet named `sheet_name`, its shared
// strings (<si> elements), its rows (<row> elements) and, where given, its
// styles (the inside of <styleSheet>: <numFmts>, <cellXfs>).
inline std::vector<ZipPart> XlsxParts(std::string_view sheet_name, std::string_view shared_strings,
                                      std::string_view rows, std::string_view styles = {}) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const std::string ns = " xmlns=\"" + std::string(kSheetNs) + "\"";
  std::vector<ZipPart> parts = {
      ContentTypes(),
      {"xl/workbook.xml", head + "<workbook" + ns + "><sheets><sheet name=\"" +
                              std::string(sheet_name) + "\" sheetId=\"1\"/></sheets></workbook>"},
      {"xl/sharedStrings.xml", head + "<sst" + ns + ">" + std::string(shared_strings) + "</sst>"},
      {"xl/worksheets/sheet1.xml", head + "<worksheet" + ns + "><sheetData>" + std::string(rows) +
                                       "</sheetData></worksheet>"}};
  if (!styles.empty()) {
    parts.push_back(
        {"xl/styles.xml", head + "<styleSheet" + ns + ">" + std::string(styles) + "</styleSheet>"});
  }
  return parts;
}
inline std::string Xlsx(std::string_view sheet_name, std::string_view shared_strings,
                        std::string_view rows, std::string_view styles = {}) {
  return MakeZip(XlsxParts(sheet_name, shared_strings, rows, styles));
}

// SlidePart is a PresentationML part of root `root` ("sld", "notes",
// "sldMaster") whose one shape holds `paragraphs` (<a:p> elements); a
// placeholder's shape where `placeholder` names its type ("title").
inline std::string SlidePart(std::string_view root, std::string_view paragraphs,
                             std::string_view placeholder = {}) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:";
  xml.append(root).append(" xmlns:p=\"").append(kSlideNs).append("\" xmlns:a=\"");
  xml.append(kDrawingNs).append("\"><p:cSld><p:spTree><p:sp><p:nvSpPr>");
  xml.append("<p:cNvPr id=\"2\" name=\"s\"/>");
  xml.append("<p:cNvSpPr/><p:nvPr>");
  if (!placeholder.empty()) xml.append("<p:ph type=\"").append(placeholder).append("\"/>");
  xml.append("</p:nvPr></p:nvSpPr><p:txBody>");
  xml.append(paragraphs).append("</p:txBody></p:sp></p:spTree></p:cSld></p:").append(root);
  return xml.append(">");
}

// PptxParts is a presentation of one slide with `slide` (paragraphs <a:p>
// of a shape) and its notes with `notes`; Pptx its zip.
inline std::vector<ZipPart> PptxParts(std::string_view slide, std::string_view notes) {
  return {ContentTypes(),
          {"ppt/presentation.xml", "<p:presentation xmlns:p=\"" + std::string(kSlideNs) + "\"/>"},
          {"ppt/slides/slide1.xml", SlidePart("sld", slide)},
          {"ppt/notesSlides/notesSlide1.xml", SlidePart("notes", notes)}};
}
inline std::string Pptx(std::string_view slide, std::string_view notes) {
  return MakeZip(PptxParts(slide, notes));
}

// ChartPart is a chart whose title is `title`, with one series named
// `series`, of the categories `categories` and the values `values`; each
// fetched by a formula from the chart's workbook, as the office programs
// write them.
inline std::string ChartPart(std::string_view title, std::string_view series,
                             const std::vector<std::string>& categories,
                             const std::vector<std::string>& values) {
  const auto cache = [](std::string_view kind, const std::vector<std::string>& points) {
    std::string xml = "<c:" + std::string(kind) + "><c:f>Sheet1!$A$2:$A$9</c:f><c:" +
                      (kind == "numRef" ? "numCache" : "strCache") + ">";
    for (std::size_t i = 0; i < points.size(); ++i) {
      xml += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + points[i] + "</c:v></c:pt>";
    }
    return xml + "</c:" + (kind == "numRef" ? "numCache" : "strCache") + "></c:" +
           std::string(kind) + ">";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<c:chartSpace xmlns:c=\""
         "http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:a=\"" +
         std::string(kDrawingNs) +
         "\"><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>" + std::string(title) +
         "</a:t></a:r></a:p></c:rich></c:tx></c:title><c:plotArea><c:barChart><c:ser>"
         "<c:idx val=\"0\"/><c:tx>" +
         cache("strRef", {std::string(series)}) + "</c:tx><c:cat>" + cache("strRef", categories) +
         "</c:cat><c:val>" + cache("numRef", values) +
         "</c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
}

// DiagramDataPart is a SmartArt's data whose points hold `texts`.
inline std::string DiagramDataPart(const std::vector<std::string>& texts) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dgm:dataModel xmlns:dgm=\""
      "http://schemas.openxmlformats.org/drawingml/2006/diagram\" xmlns:a=\"" +
      std::string(kDrawingNs) + "\"><dgm:ptLst><dgm:pt modelId=\"0\" type=\"doc\"/>";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    xml += "<dgm:pt modelId=\"" + std::to_string(i + 1) + "\"><dgm:t><a:bodyPr/><a:p><a:r><a:t>" +
           texts[i] + "</a:t></a:r></a:p></dgm:t></dgm:pt>";
  }
  return xml + "</dgm:ptLst></dgm:dataModel>";
}

// Odf is an OpenDocument file of type `type` ("text", "spreadsheet") whose
// body (inside office:body) is `body`.
inline std::string Odf(std::string_view type, std::string_view body, std::string_view styles = "") {
  const std::string ns =
      " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
      " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
      " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"";
  return MakeZip(
      {{"mimetype", "application/vnd.oasis.opendocument." + std::string(type), true},
       {"content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + ns +
                           "><office:body>" + std::string(body) +
                           "</office:body></office:document-content>"},
       {"styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + ns +
                          ">" + std::string(styles) + "</office:document-styles>"}});
}

}  // namespace kw::testing
