// document_package.h: the zip of an Office Open XML or OpenDocument file,
// opened where its bytes lie, its parts found by name and parsed as they
// inflate, and the relationships between them, for the document formats
// (document_format.h).
//
// A Package holds the zip (libzip) and one chunk of kChunkBytes into which
// every part is inflated in turn. A part is read only where it is stored
// plainly: one that is encrypted, a link, or would inflate past
// kMostPartBytes or past kMostPartRatio times its packed size (a zip bomb)
// is unreadable.
//
// Errors: kUnreadable for a zip that libzip refuses, a part that cannot be
// read as above, fails its check sum or is not well-formed XML (the
// parser's faults, document_xml.h); kStopped where a stop flag was raised.
// Memory that runs out, in libzip, zlib or expat, is std::bad_alloc: it
// says nothing of the document.
//
// Threads: a package belongs to one thread; libzip's table is shared.
//
//   std::unique_ptr<kw::Package> package;
//   if (kw::Package::Open(fragments, &package) != kw::DocumentRead::kRead) return ...;
//   if (package->Has("word/document.xml")) ...
#pragma once

#include <zip.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "search/content/documents/document_text.h"
#include "search/content/documents/document_xml.h"

namespace kw {

class Package {
 public:
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Open opens the zip whose bytes are `fragments`, which outlive the
  // package: kRead, or kUnreadable where libzip refuses the zip or cannot
  // be loaded.
  static DocumentRead Open(std::span<const std::string_view> fragments,
                           std::unique_ptr<Package>* package);

  // Has: an entry of that name, its case ignored.
  bool Has(const char* name) const;
  // Find is the index of the entry of that name, its case ignored.
  std::optional<zip_uint64_t> Find(std::string_view name) const;
  // Entries is the number of entries; Name the name of one, or null.
  zip_uint64_t Entries() const;
  const char* Name(zip_uint64_t index) const;

  // StartsWith: the entry `name` (case as given) is readable and its first
  // bytes begin with `prefix` (at most 64 bytes), as a "mimetype" names
  // its type.
  bool StartsWith(const char* name, std::string_view prefix);

  // Parse inflates the part at `index` and hands it to `reader`.
  DocumentRead Parse(zip_uint64_t index, ElementReader& reader, platform::StopFlags stop);
  // ParseNamed parses the part `name` where there is one: kNotDocument
  // where there is none.
  DocumentRead ParseNamed(std::string_view name, ElementReader& reader, platform::StopFlags stop);
  // ReadText parses a part of text through `reader` into `sink`'s lines:
  // its last line is ended, and so is the line a fault broke off in.
  DocumentRead ReadText(zip_uint64_t index, ElementReader& reader, DocumentTextSink& sink,
                        platform::StopFlags stop);
  // Inflate puts the part's bytes in `bytes`, within the part's limits.
  DocumentRead Inflate(zip_uint64_t index, std::string* bytes, platform::StopFlags stop);

 private:
  Package() = default;

  struct ZipCloser {
    void operator()(zip_t* archive) const;
  };
  std::vector<zip_buffer_fragment_t> pieces_;
  std::unique_ptr<zip_t, ZipCloser> archive_;
  std::vector<char> chunk_;
};

// ---- Office Open XML's relationships ----

// RelationshipReader reads a part's relationships: Id to Target.
class RelationshipReader final : public ElementReader {
 public:
  const std::vector<std::pair<std::string, std::string>>& Targets() const { return targets_; }
  void Start(const XML_Char* name, const XML_Char** attributes) override;

 private:
  std::vector<std::pair<std::string, std::string>> targets_;
};

// ResolveTarget is the part that a relationship's target names, seen from
// `folder` ("ppt/slides/"), the folder of the part whose relationship it is.
std::string ResolveTarget(std::string_view folder, std::string_view target);

// RelationshipsOf is the name of the part that holds the relationships of
// `part` ("ppt/slides/slide1.xml": "ppt/slides/_rels/slide1.xml.rels").
std::string RelationshipsOf(std::string_view part);

// FolderOf is the folder of `part`, with its "/" ("ppt/slides/").
std::string FolderOf(std::string_view part);

// NumberOf is the number that ends a part's name before ".xml"
// ("ppt/slides/slide12.xml": 12), or 0.
std::uint64_t NumberOf(std::string_view part);

// InFolder is true for "<folder><name>.xml" with no further folder, where
// the name begins with one of `names` (all when empty).
bool InFolder(std::string_view part, std::string_view folder,
              std::initializer_list<std::string_view> names = {});

}  // namespace kw
