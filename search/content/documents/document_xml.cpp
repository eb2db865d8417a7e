#include "search/content/documents/document_xml.h"

#include <array>
#include <cstdlib>
#include <new>

namespace kw {

namespace {

constexpr char kSeparator = '|';

struct Known {
  std::string_view uri;
  Family family;
};

Family FamilyOf(std::string_view uri, bool places) {
  static constexpr std::array<Known, 12> kKnown = {{
      {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Family::kWord},
      {"http://purl.oclc.org/ooxml/wordprocessingml/main", Family::kWord},
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Family::kSheet},
      {"http://purl.oclc.org/ooxml/spreadsheetml/main", Family::kSheet},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", Family::kDrawing},
      {"http://purl.oclc.org/ooxml/drawingml/main", Family::kDrawing},
      {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Family::kOdfText},
      {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Family::kOdfTable},
      {"http://schemas.openxmlformats.org/drawingml/2006/chart", Family::kChart},
      {"http://purl.oclc.org/ooxml/drawingml/chart", Family::kChart},
      {"http://schemas.openxmlformats.org/presentationml/2006/main", Family::kPresentation},
      {"http://purl.oclc.org/ooxml/presentationml/main", Family::kPresentation},
  }};
  for (const Known& known : kKnown) {
    if (known.uri == uri) return known.family;
  }
  if (!places) return Family::kOther;
  static constexpr std::array<Known, 5> kForPlaces = {{
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       Family::kRelationship},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships", Family::kRelationship},
      {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", Family::kOdfDrawing},
      {"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", Family::kOdfPresentation},
      {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Family::kOdfStyle},
  }};
  for (const Known& known : kForPlaces) {
    if (known.uri == uri) return known.family;
  }
  return Family::kOther;
}

}  // namespace

Name Split(const XML_Char* name, bool places) {
  const std::string_view full(name);
  const std::size_t cut = full.rfind(kSeparator);
  if (cut == std::string_view::npos) return {Family::kOther, full};
  return {FamilyOf(full.substr(0, cut), places), full.substr(cut + 1)};
}

const XML_Char* Attribute(const XML_Char** attributes, Family family, std::string_view local) {
  for (; attributes[0] != nullptr; attributes += 2) {
    const Name name = Split(attributes[0], family >= Family::kRelationship);
    // Attributes without a prefix belong to no namespace.
    const bool matches = name.local == local && (name.family == family ||
                                                 std::string_view(attributes[0]).find(kSeparator) ==
                                                     std::string_view::npos);
    if (matches) return attributes[1];
  }
  return nullptr;
}

const XML_Char* RelationshipId(const XML_Char** attributes) {
  for (; attributes[0] != nullptr; attributes += 2) {
    const Name name = Split(attributes[0], true);
    if (name.family == Family::kRelationship && name.local == "id") return attributes[1];
  }
  return nullptr;
}

std::string ColumnName(std::uint64_t column) {
  std::string name;
  while (column > 0) {
    --column;
    name.insert(name.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return name;
}

std::uint64_t Repeat(const XML_Char* value) {
  if (value == nullptr) return 1;
  const long long count = std::strtoll(value, nullptr, 10);
  return count < 1 ? 1 : static_cast<std::uint64_t>(count);
}

PartParser::PartParser(ElementReader& reader, platform::StopFlags stop)
    : reader_(reader), stop_(stop), parser_(XML_ParserCreateNS(nullptr, kSeparator)) {
  if (!parser_) throw std::bad_alloc();
  XML_SetUserData(parser_.get(), this);
  XML_SetElementHandler(parser_.get(), &OnStart, &OnEnd);
  XML_SetCharacterDataHandler(parser_.get(), &OnText);
}

DocumentRead PartParser::Feed(const char* data, int size, bool last) {
  if (XML_Parse(parser_.get(), data, size, last ? 1 : 0) == XML_STATUS_OK) {
    return DocumentRead::kRead;
  }
  if (thrown_) std::rethrow_exception(thrown_);
  switch (halt_) {
    case Halt::kCut:
      return DocumentRead::kCut;
    case Halt::kStopped:
      return DocumentRead::kStopped;
    case Halt::kTooDeep:
      return DocumentRead::kUnreadable;
    case Halt::kNone:
    case Halt::kThrown:
      break;
  }
  if (XML_GetErrorCode(parser_.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
  return DocumentRead::kUnreadable;
}

void XMLCALL PartParser::OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
  auto& parser = *static_cast<PartParser*>(self);
  if (parser.halt_ != Halt::kNone) return;
  if (++parser.depth_ > kMostElementDepth) {
    parser.HaltWith(Halt::kTooDeep);
    return;
  }
  parser.Deliver([&] { parser.reader_.Start(name, attributes); });
}

void XMLCALL PartParser::OnEnd(void* self, const XML_Char* name) {
  auto& parser = *static_cast<PartParser*>(self);
  if (parser.halt_ != Halt::kNone) return;
  --parser.depth_;
  parser.Deliver([&] { parser.reader_.End(name); });
}

void XMLCALL PartParser::OnText(void* self, const XML_Char* text, int size) {
  auto& parser = *static_cast<PartParser*>(self);
  if (parser.halt_ != Halt::kNone) return;
  parser.Deliver(
      [&] { parser.reader_.Characters(std::string_view(text, static_cast<std::size_t>(size))); });
}

template <typename Event>
void PartParser::Deliver(Event event) {
  try {
    if (++events_ % kEventsBetweenStopLooks == 0 && stop_.Raised()) {
      HaltWith(Halt::kStopped);
      return;
    }
    event();
  } catch (...) {
    thrown_ = std::current_exception();
    HaltWith(Halt::kThrown);
    return;
  }
  if (reader_.Cut()) HaltWith(Halt::kCut);
}

void PartParser::HaltWith(Halt halt) {
  halt_ = halt;
  XML_StopParser(parser_.get(), XML_FALSE);
}

}  // namespace kw
