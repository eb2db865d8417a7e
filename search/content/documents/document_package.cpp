#include "search/content/documents/document_package.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "common/ascii_case.h"
#include "platform/zip_library.h"

namespace kw {

namespace {

// Zip is libzip's table, once Package::Open has found it loaded.
const platform::ZipFunctions& Zip() { return *platform::Libzip(); }

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().fclose(file); }
};
using OwnedZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Z_MEM_ERROR of zlib.h: libzip hands on zlib's own error under ZIP_ER_ZLIB.
constexpr int kZlibMemoryError = -4;

// RaiseIfMemoryRanOut throws std::bad_alloc where libzip's `error` is
// memory that ran out (its own, or zlib's as it inflates): that is no
// fault of the document, and the search deals with it as with any memory
// that runs out, where a damaged document would only be searched as bytes.
void RaiseIfMemoryRanOut(const zip_error_t* error) {
  const int code = Zip().error_code_zip(error);
  if (code == ZIP_ER_MEMORY ||
      (code == ZIP_ER_ZLIB && Zip().error_code_system(error) == kZlibMemoryError)) {
    throw std::bad_alloc();
  }
}

// IsLink is true for an entry stored as a symbolic link.
bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (Zip().file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return false;
  }
  constexpr zip_uint32_t kTypeMask = 0170000;
  constexpr zip_uint32_t kLink = 0120000;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

// Readable is false for an entry that is encrypted, a link, or would
// inflate past the limits as its directory gives its sizes.
bool Readable(zip_t* archive, zip_uint64_t index, zip_stat_t* stat) {
  if (Zip().stat_index(archive, index, 0, stat) != 0) {
    RaiseIfMemoryRanOut(Zip().get_error(archive));
    return false;
  }
  if ((stat->valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat->encryption_method != ZIP_EM_NONE) {
    return false;
  }
  if (IsLink(archive, index)) return false;
  if ((stat->valid & ZIP_STAT_SIZE) != 0 && stat->size > kMostPartBytes) return false;
  return true;
}

// PartLimit is the most a part may inflate to.
std::uint64_t PartLimit(const zip_stat_t& stat) {
  std::uint64_t limit = kMostPartBytes;
  if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
    limit = std::min(limit, std::max<std::uint64_t>(stat.comp_size, 1) * kMostPartRatio);
  }
  return limit;
}

// The error's own memory, where libzip gave it any, is let go on every way
// out, std::bad_alloc included.
struct OwnedError {
  zip_error_t error;
  OwnedError() { Zip().error_init(&error); }
  ~OwnedError() { Zip().error_fini(&error); }
  OwnedError(const OwnedError&) = delete;
  OwnedError& operator=(const OwnedError&) = delete;
};

}  // namespace

void Package::ZipCloser::operator()(zip_t* archive) const { Zip().discard(archive); }

Package::~Package() = default;

DocumentRead Package::Open(std::span<const std::string_view> fragments,
                           std::unique_ptr<Package>* package) {
  // Without libzip no document can be opened: it is searched as bytes.
  if (platform::Libzip() == nullptr) return DocumentRead::kUnreadable;
  std::unique_ptr<Package> opened(new Package);
  opened->pieces_.reserve(fragments.size());
  for (const std::string_view fragment : fragments) {
    if (fragment.empty()) continue;
    // libzip reads the buffers and never writes them (they are not its to free).
    opened->pieces_.push_back(
        {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(fragment.data())), fragment.size()});
  }
  OwnedError opening;
  zip_source_t* source = Zip().source_buffer_fragment_create(
      opened->pieces_.data(), opened->pieces_.size(), 0, &opening.error);
  if (source == nullptr) {
    RaiseIfMemoryRanOut(&opening.error);
    return DocumentRead::kUnreadable;
  }
  opened->archive_.reset(Zip().open_from_source(source, ZIP_RDONLY, &opening.error));
  if (!opened->archive_) {
    Zip().source_free(source);  // still ours: the open did not take it
    RaiseIfMemoryRanOut(&opening.error);
    return DocumentRead::kUnreadable;
  }
  *package = std::move(opened);
  return DocumentRead::kRead;
}

bool Package::Has(const char* name) const {
  return Zip().name_locate(archive_.get(), name, ZIP_FL_NOCASE) >= 0;
}

std::optional<zip_uint64_t> Package::Find(std::string_view name) const {
  const zip_int64_t index =
      Zip().name_locate(archive_.get(), std::string(name).c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

zip_uint64_t Package::Entries() const {
  const zip_int64_t entries = Zip().get_num_entries(archive_.get(), 0);
  return entries < 0 ? 0 : static_cast<zip_uint64_t>(entries);
}

const char* Package::Name(zip_uint64_t index) const {
  const char* name = Zip().get_name(archive_.get(), index, 0);
  if (name == nullptr) RaiseIfMemoryRanOut(Zip().get_error(archive_.get()));
  return name;
}

bool Package::StartsWith(const char* name, std::string_view prefix) {
  const zip_int64_t index = Zip().name_locate(archive_.get(), name, 0);
  if (index < 0) return false;
  zip_stat_t stat;
  if (!Readable(archive_.get(), static_cast<zip_uint64_t>(index), &stat)) return false;
  OwnedZipFile file(Zip().fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) {
    RaiseIfMemoryRanOut(Zip().get_error(archive_.get()));
    return false;
  }
  std::array<char, 64> type{};
  const zip_int64_t got = Zip().fread(file.get(), type.data(), type.size());
  if (got < 0) RaiseIfMemoryRanOut(Zip().file_get_error(file.get()));
  return got > 0 && StartsWithIgnoringAsciiCase(
                        std::string_view(type.data(), static_cast<std::size_t>(got)), prefix);
}

DocumentRead Package::Parse(zip_uint64_t index, ElementReader& reader, platform::StopFlags stop) {
  zip_stat_t stat;
  if (!Readable(archive_.get(), index, &stat)) return DocumentRead::kUnreadable;
  const std::uint64_t limit = PartLimit(stat);
  OwnedZipFile file(Zip().fopen_index(archive_.get(), index, 0));
  if (!file) {
    RaiseIfMemoryRanOut(Zip().get_error(archive_.get()));
    return DocumentRead::kUnreadable;
  }
  if (chunk_.empty()) chunk_.resize(kChunkBytes);
  PartParser parser(reader, stop);
  std::uint64_t inflated = 0;
  for (;;) {
    if (stop.Raised()) return DocumentRead::kStopped;
    const zip_int64_t got = Zip().fread(file.get(), chunk_.data(), chunk_.size());
    if (got < 0) {
      RaiseIfMemoryRanOut(Zip().file_get_error(file.get()));
      return DocumentRead::kUnreadable;
    }
    inflated += static_cast<std::uint64_t>(got);
    if (inflated > limit) return DocumentRead::kUnreadable;
    const bool last = got == 0;
    const DocumentRead read = parser.Feed(chunk_.data(), static_cast<int>(got), last);
    if (read != DocumentRead::kRead) return read;
    if (last) break;
  }
  return DocumentRead::kRead;
}

DocumentRead Package::ParseNamed(std::string_view name, ElementReader& reader,
                                 platform::StopFlags stop) {
  const std::optional<zip_uint64_t> index = Find(name);
  if (!index) return DocumentRead::kNotDocument;
  return Parse(*index, reader, stop);
}

DocumentRead Package::ReadText(zip_uint64_t index, ElementReader& reader, DocumentTextSink& sink,
                               platform::StopFlags stop) {
  const DocumentRead read = Parse(index, reader, stop);
  // The text before a fault is a line of its own: the paragraph or cell
  // it broke off in ends there.
  if (read == DocumentRead::kUnreadable) sink.LineEnd();
  if (read != DocumentRead::kRead) return read;
  sink.LineEnd();
  return DocumentRead::kRead;
}

DocumentRead Package::Inflate(zip_uint64_t index, std::string* bytes, platform::StopFlags stop) {
  bytes->clear();
  zip_stat_t stat;
  if (!Readable(archive_.get(), index, &stat)) return DocumentRead::kUnreadable;
  const std::uint64_t limit = PartLimit(stat);
  OwnedZipFile file(Zip().fopen_index(archive_.get(), index, 0));
  if (!file) {
    RaiseIfMemoryRanOut(Zip().get_error(archive_.get()));
    return DocumentRead::kUnreadable;
  }
  if (chunk_.empty()) chunk_.resize(kChunkBytes);
  for (;;) {
    if (stop.Raised()) return DocumentRead::kStopped;
    const zip_int64_t got = Zip().fread(file.get(), chunk_.data(), chunk_.size());
    if (got < 0) {
      RaiseIfMemoryRanOut(Zip().file_get_error(file.get()));
      return DocumentRead::kUnreadable;
    }
    if (got == 0) return DocumentRead::kRead;
    if (bytes->size() + static_cast<std::uint64_t>(got) > limit) return DocumentRead::kUnreadable;
    bytes->append(chunk_.data(), static_cast<std::size_t>(got));
  }
}

void RelationshipReader::Start(const XML_Char* name, const XML_Char** attributes) {
  if (Split(name).local != "Relationship") return;
  const XML_Char* id = Attribute(attributes, Family::kOther, "Id");
  const XML_Char* target = Attribute(attributes, Family::kOther, "Target");
  if (id != nullptr && target != nullptr) targets_.emplace_back(id, target);
}

std::string ResolveTarget(std::string_view folder, std::string_view target) {
  const std::string path = target.starts_with('/') ? std::string(target.substr(1))
                                                   : std::string(folder) + std::string(target);
  std::vector<std::string_view> segments;
  const std::string_view all(path);
  for (std::size_t at = 0; at <= all.size();) {
    std::size_t end = all.find('/', at);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view segment = all.substr(at, end - at);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string resolved;
  for (const std::string_view segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved.append(segment);
  }
  return resolved;
}

std::string FolderOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string RelationshipsOf(std::string_view part) {
  const std::string folder = FolderOf(part);
  return folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

std::uint64_t NumberOf(std::string_view part) {
  std::size_t end = part.size() >= 4 ? part.size() - 4 : 0;
  std::size_t begin = end;
  while (begin > 0 && part[begin - 1] >= '0' && part[begin - 1] <= '9') --begin;
  if (begin == end || end - begin > 9) return 0;
  return std::strtoull(std::string(part.substr(begin, end - begin)).c_str(), nullptr, 10);
}

bool InFolder(std::string_view part, std::string_view folder,
              std::initializer_list<std::string_view> names) {
  if (!StartsWithIgnoringAsciiCase(part, folder)) return false;
  const std::string_view name = part.substr(folder.size());
  if (name.find('/') != std::string_view::npos || name.size() < 5 ||
      !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".xml")) {
    return false;
  }
  if (names.size() == 0) return true;
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view start) { return StartsWithIgnoringAsciiCase(name, start); });
}

}  // namespace kw
