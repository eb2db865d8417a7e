// The Windows implementation of FileSystem.
//
// Listing goes through FindFirstFileExW with the standard information level
// and a plain name match, so the system matches the mask itself and reports
// each entry's attribute word as it is; a folder is read through those
// listings (entry_listing.h), base + mask and then base + "*". Paths go to
// the system unchanged: no long-path prefix is added, so the classic limit
// of 260 units applies.
//
// A file to read is named to the system in a field of 256 UTF-16 units that
// always ends in a null, so a path of more than 255 units is refused (and
// the search passes over it like any entry that cannot be opened); in that
// field every "/" becomes "\". The file is opened for reading with others
// allowed to read only, so a file that another process holds open for
// writing is refused with a sharing violation.
//
// Writing: see replace_file.h.
#include <windows.h>
#include <shlwapi.h>

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "platform/entry_listing.h"
#include "platform/file_system.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/wide_text.h"

namespace kw::platform {
namespace {

constexpr std::size_t kNameFieldUnits = 256;  // 255 units and the null
using NameField = std::array<wchar_t, kNameFieldUnits>;

// Fills `field` with the name for the open; false if the path does not fit.
bool NameForOpen(const std::string& path, NameField* field) {
  int units = 0;
  if (!path.empty()) {
    if (path.size() > INT_MAX) return false;
    units = MultiByteToWideChar(65001, 0, path.data(), static_cast<int>(path.size()),
                                field->data(), static_cast<int>(kNameFieldUnits - 1));
    if (units == 0) return false;  // too long for the field
  }
  (*field)[static_cast<std::size_t>(units)] = L'\0';
  for (int i = 0; i < units; ++i) {
    wchar_t& unit = (*field)[static_cast<std::size_t>(i)];
    if (unit == L'/') unit = L'\\';
  }
  return true;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
HANDLE AsHandle(FileHandle file) { return AsHandle(static_cast<std::intptr_t>(file)); }

// The error of the call that just failed; never 0, since 0 means success.
int LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// FindListing is one listing of FindFirstFileExW, its first entry held
// until Next asks for it.
class FindListing final : public EntryListing {
 public:
  FindListing(HANDLE find, const WIN32_FIND_DATAW& first) : find_(find), found_(first) {}
  ~FindListing() override {
    if (find_ != INVALID_HANDLE_VALUE) ::FindClose(find_);
  }
  FindListing(const FindListing&) = delete;
  FindListing& operator=(const FindListing&) = delete;

  bool Next(std::string* name, std::uint32_t* attributes) override {
    if (find_ == INVALID_HANDLE_VALUE) return false;  // a listing that matched nothing
    if (first_taken_ && !FindNextFileW(find_, &found_)) return false;
    first_taken_ = true;
    *name = win32::Utf8FromWide(found_.cFileName);
    *attributes = found_.dwFileAttributes;
    return true;
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW found_;
  bool first_taken_ = false;
};

// OpenFindListing opens the listing of `pattern`, which the system matches.
std::unique_ptr<EntryListing> OpenFindListing(const std::string& pattern, int* system_error) {
  const std::wstring wide_pattern = win32::WideFromUtf8(pattern);
  WIN32_FIND_DATAW found{};
  // Large fetches only make a listing faster. Vista does not know the
  // flag and refuses it as an invalid parameter; then ask without it.
  HANDLE find = FindFirstFileExW(wide_pattern.c_str(), FindExInfoStandard, &found,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    find = FindFirstFileExW(wide_pattern.c_str(), FindExInfoStandard, &found,
                            FindExSearchNameMatch, nullptr, 0);
  }
  if (find == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    // The folder is there; only no name in it matches.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) {
      return std::make_unique<FindListing>(INVALID_HANDLE_VALUE, found);
    }
    *system_error = error;
    return nullptr;
  }
  return std::make_unique<FindListing>(find, found);
}

class Win32FileSystem final : public FileSystem {
 public:
  char PathDelimiter() const override { return '\\'; }
  bool IsPathDelimiter(char c) const override { return c == '\\' || c == '/'; }

  void ReadFolder(const std::string& base, const std::string& mask,
                  FolderReading* reading) override {
    ReadByListings(base, mask, &OpenFindListing, reading);
  }

  void ReadFolderOn(FolderReading* reading) override { ReadOnByListings(reading); }

  // The folder handle and the entry kind are not used: every file opens by its
  // full path, and its size is left to the reads.
  int OpenReadIn(FolderHandle, const std::string& path, std::size_t, EntryKind, FileHandle* file,
                 std::uint64_t* size) override {
    *size = kUnknownFileSize;
    NameField name;
    if (!NameForOpen(path, &name)) return ERROR_FILENAME_EXCED_RANGE;

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE opened = CreateFileW(name.data(), GENERIC_READ, FILE_SHARE_READ, &inheritable,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE || opened == nullptr) return LastError();
    // A name such as CON or a pipe opens a device whose reads can wait
    // forever; only a file on a disk is read.
    if (GetFileType(opened) != FILE_TYPE_DISK) {
      CloseHandle(opened);
      return ERROR_ACCESS_DENIED;
    }
    *file = FileHandle{FromHandle(opened)};
    return 0;
  }

  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t* bytes_read) override {
    const DWORD request = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!ReadFile(AsHandle(file), buffer, request, &count, nullptr)) return LastError();
    *bytes_read = count;
    return 0;
  }

  int Close(FileHandle file) override {
    if (!CloseHandle(AsHandle(file))) return LastError();
    return 0;
  }

  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          ReplaceStep* failed_step) override {
    return win32::ReplaceFileContents(path, contents, failed_step);
  }
  bool RefusesToReplace(const std::string& path) override {
    return win32::RefusesToReplace(path);
  }

  // The walk keeps no record of visited folders on Windows: a link back to
  // an ancestor is walked again until the path-length limit stops it.
  bool GetFolderId(const std::string&, FolderId*) override { return false; }
};

}  // namespace

bool NameMatchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return false;
  const std::wstring wide_pattern = win32::WideFromUtf8(pattern);
  const std::wstring wide_name = win32::WideFromUtf8(name);
  return PathMatchSpecW(wide_name.c_str(), wide_pattern.c_str()) != FALSE;
}

// Windows gives a process millions of handles: nothing to size by.
int OpenHandleBudget() { return INT_MAX; }

// Windows' handle table grows without making the other threads wait.
void ReserveHandles(int) {}

int UsableProcessors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    int usable = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++usable;
    return usable;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

FileSystem& NativeFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

}  // namespace kw::platform
