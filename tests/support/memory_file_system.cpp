#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kw::testing {

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  if (mask == "*") return true;
  if (!mask.empty() && mask[0] == '*') {
    const std::string_view suffix = mask.substr(1);
    return name.size() >= suffix.size() &&
           SameIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
  }
  return SameIgnoringAsciiCase(mask, name);
}

}  // namespace

void MemoryFileSystem::AddFolder(const std::string& folder, std::vector<std::string> special,
                                 std::uint32_t attributes) {
  auto& entries = folders_[folder];
  for (const std::string& name : special) {
    entries.push_back({name, platform::kAttributeDirectory});
  }
  const std::size_t cut = folder.find_last_of(delimiters_);
  if (cut == std::string::npos) return;
  auto parent = folders_.find(folder.substr(0, cut));
  if (parent != folders_.end()) {
    parent->second.push_back({folder.substr(cut + 1), attributes | platform::kAttributeDirectory});
  }
}

void MemoryFileSystem::AddFile(const std::string& folder, const std::string& name,
                               std::string content, std::uint32_t attributes) {
  folders_[folder].push_back({name, attributes});
  files_[folder + delimiter_ + name] = std::move(content);
}

namespace {

// A listing of copied entries, counted among the open handles while it lives.
class CountedListing final : public platform::EntryListing {
 public:
  CountedListing(std::vector<std::pair<std::string, std::uint32_t>> entries, int* open_handles)
      : entries_(std::move(entries)), open_handles_(open_handles) {
    ++*open_handles_;
  }
  ~CountedListing() override { --*open_handles_; }
  CountedListing(const CountedListing&) = delete;
  CountedListing& operator=(const CountedListing&) = delete;

  bool Next(std::string* name, std::uint32_t* attributes) override {
    if (next_ >= entries_.size()) return false;
    *name = entries_[next_].first;
    *attributes = entries_[next_].second;
    ++next_;
    return true;
  }

 private:
  std::vector<std::pair<std::string, std::uint32_t>> entries_;
  std::size_t next_ = 0;
  int* open_handles_;
};

}  // namespace

std::unique_ptr<platform::EntryListing> MemoryFileSystem::OpenListing(const std::string& pattern,
                                                                      int* system_error) {
  patterns_.push_back(pattern);
  const std::size_t cut = pattern.find_last_of(delimiters_);
  const auto folder =
      cut == std::string::npos ? folders_.end() : folders_.find(pattern.substr(0, cut));
  if (folder == folders_.end()) {
    *system_error = ENOENT;
    return nullptr;
  }
  const std::string mask = pattern.substr(cut + 1);
  std::vector<std::pair<std::string, std::uint32_t>> matching;
  for (const Entry& candidate : folder->second) {
    if (MaskMatches(mask, candidate.name)) {
      matching.emplace_back(candidate.name, candidate.attributes);
    }
  }
  return std::make_unique<CountedListing>(std::move(matching), &open_handles_);
}

void MemoryFileSystem::ReadFolder(const std::string& base, const std::string& mask,
                                  platform::FolderReading* reading) {
  platform::ReadByListings(
      base, mask,
      [this](const std::string& pattern, int* system_error) {
        return OpenListing(pattern, system_error);
      },
      reading);
}

void MemoryFileSystem::ReadFolderOn(platform::FolderReading* reading) {
  platform::ReadOnByListings(reading);
}

int MemoryFileSystem::OpenReadIn(platform::FolderHandle, const std::string& path, std::size_t,
                                 platform::EntryKind, platform::FileHandle* file,
                                 std::uint64_t* size) {
  *size = platform::kUnknownFileSize;
  if (!files_.count(path)) return ENOENT;
  *file = platform::FileHandle{next_handle_++};
  readers_[*file] = Reader{path, 0};
  opened_.push_back(path);
  ++open_handles_;
  return 0;
}

int MemoryFileSystem::Read(platform::FileHandle file, char* buffer, std::size_t size,
                           std::size_t* bytes_read) {
  Reader& reader = readers_.at(file);
  if (auto fault = read_faults_.find(reader.path); fault != read_faults_.end()) {
    return fault->second;
  }
  const std::string& content = files_.at(reader.path);
  const std::size_t count = std::min(size, content.size() - reader.offset);
  std::memcpy(buffer, content.data() + reader.offset, count);
  reader.offset += count;
  *bytes_read = count;
  return 0;
}

int MemoryFileSystem::Close(platform::FileHandle file) {
  readers_.erase(file);
  --open_handles_;
  return 0;
}

int MemoryFileSystem::ReplaceFileContents(const std::string& path, std::string_view contents,
                                          platform::ReplaceStep* failed_step) {
  if (folders_.count(path)) {
    *failed_step = platform::ReplaceStep::kCreate;
    return EISDIR;
  }
  if (!files_.count(path)) {
    const std::size_t cut = path.find_last_of(delimiters_);
    if (cut != std::string::npos) {
      auto folder = folders_.find(path.substr(0, cut));
      if (folder == folders_.end()) {
        *failed_step = platform::ReplaceStep::kCreate;
        return ENOENT;
      }
      folder->second.push_back({path.substr(cut + 1), 0});
    }
  }
  files_[path] = std::string(contents);
  return 0;
}

}  // namespace kw::testing
