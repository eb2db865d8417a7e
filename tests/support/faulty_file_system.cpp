#include "tests/support/faulty_file_system.h"

namespace kw::testing {

int FaultyFileSystem::OpenFiles() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_files_.size());
}

int FaultyFileSystem::OpenFolders() const {
  std::lock_guard lock(mutex_);
  return open_folders_;
}

std::vector<std::string> FaultyFileSystem::Opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void FaultyFileSystem::ReadFolder(const std::string& base, const std::string& mask,
                                  platform::FolderReading* reading) {
  native_.ReadFolder(base, mask, reading);
  if (reading->folder != platform::kInvalidHandle) {
    std::lock_guard lock(mutex_);
    ++open_folders_;
  }
}

int FaultyFileSystem::OpenReadIn(platform::FolderHandle folder, const std::string& path,
                                 std::size_t name_offset, platform::EntryKind kind,
                                 platform::FileHandle* file, std::uint64_t* size) {
  const int error = native_.OpenReadIn(folder, path, name_offset, kind, file, size);
  if (error == 0) {
    std::lock_guard lock(mutex_);
    open_files_[*file] = OpenFile{path};
    opened_.push_back(path);
  }
  return error;
}

void FaultyFileSystem::CloseFolder(platform::FolderHandle folder) {
  native_.CloseFolder(folder);
  if (folder != platform::kInvalidHandle) {
    std::lock_guard lock(mutex_);
    --open_folders_;
  }
}

int FaultyFileSystem::Read(platform::FileHandle file, char* buffer, std::size_t size,
                           std::size_t* bytes_read) {
  {
    std::lock_guard lock(mutex_);
    OpenFile& open_file = open_files_.at(file);
    auto it = read_faults_.find(open_file.path);
    if (it != read_faults_.end() && open_file.reads >= it->second.successful_reads) {
      return it->second.system_error;
    }
    ++open_file.reads;
  }
  return native_.Read(file, buffer, size, bytes_read);
}

int FaultyFileSystem::Close(platform::FileHandle file) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    path = open_files_.at(file).path;
    open_files_.erase(file);
  }
  const int error = native_.Close(file);
  auto it = close_faults_.find(path);
  return it != close_faults_.end() ? it->second : error;
}

int FaultyFileSystem::ReplaceFileContents(const std::string& path, std::string_view contents,
                                          platform::ReplaceStep* failed_step) {
  {
    std::lock_guard lock(mutex_);
    auto it = replace_faults_.find(path);
    if (it != replace_faults_.end()) {
      *failed_step = it->second.step;
      return it->second.system_error;
    }
  }
  return native_.ReplaceFileContents(path, contents, failed_step);
}

}  // namespace kw::testing
