// Replacing a file's contents all or nothing, on Windows.
//
// Writing the file in place (CREATE_ALWAYS) empties it first, so a full
// disk or a failing write would leave a half-written file. Instead:
//   1. The existing file, if any, is opened the way an in-place save would
//      open it: read and write access, shared with no one. So whatever
//      would refuse that save refuses this one too, before anything is
//      made: a read-only file, a file the user may not write, a file that
//      another process holds open, a folder by that name (each with the
//      system's own error), and a hidden or system file, which the system
//      will not create over with plain attributes. The file stays open, unshared, while the new
//      bytes are written, as it would be during an in-place save.
//   2. The bytes go to a new file in the same folder, opened with the same
//      modes, written whole (WriteFile) and flushed (FlushFileBuffers). A
//      folder the user may not write refuses here.
//   3. The new file takes the old one's place: ReplaceFileW, which keeps
//      the old file's attributes and security, or MoveFileExW with
//      MOVEFILE_WRITE_THROUGH when there was no old file.
// On every failure the new file is deleted, so nothing stray is left. A
// symbolic link is followed: the file it leads to gets the new bytes.
#include "platform/win32/replace_file.h"

#include <windows.h>

#include <random>

#include "platform/win32/wide_text.h"

namespace kw::platform::win32 {
namespace {

constexpr DWORD kSaveAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareWithNoOne = 0;
constexpr int kMaxNameAttempts = 100;

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~OwnedHandle() { Close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Close closes now; false (with the error in GetLastError) if that failed.
  bool Close() {
    if (!IsOpen()) return true;
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// TemporaryFile deletes the file it made unless it was put in place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    file_.Close();
    if (!path_.empty() && !kept_) DeleteFileW(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Create makes a new, empty file named `prefix` + random + ".tmp".
  DWORD Create(const std::wstring& prefix) {
    static std::mt19937_64 generator{std::random_device{}()};
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
      const std::wstring path = prefix + std::to_wstring(generator() % 1000000000u) + L".tmp";
      const HANDLE handle = CreateFileW(path.c_str(), kSaveAccess, kShareWithNoOne, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        path_ = path;
        file_.Reset(handle);
        return 0;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
  }

  HANDLE Handle() const { return file_.Get(); }
  const std::wstring& Path() const { return path_; }
  bool Close() { return file_.Close(); }
  void Keep() { kept_ = true; }

 private:
  std::wstring path_;
  OwnedHandle file_;
  bool kept_ = false;
};

DWORD LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != 0 ? error : fallback;
}

// FullPath is `path` resolved against the current folder, as the system
// resolves it; ReplaceFileW is given full paths, which Wine needs.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// FinalPath is the path that a symbolic link leads to, or `path` itself.
std::wstring FinalPath(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  const OwnedHandle target(CreateFileW(path.c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!target.IsOpen()) return path;
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        target.Get(), final_path.data(), static_cast<DWORD>(final_path.size()), 0);
    if (length == 0) return path;
    if (length < final_path.size()) {
      final_path.resize(length);
      return final_path;
    }
    final_path.resize(length);
  }
}

int WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD request = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), request, &written, nullptr)) {
      return static_cast<int>(LastErrorOr(ERROR_WRITE_FAULT));
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step) {
  const auto fail = [failed_step](ReplaceStep step, DWORD error) {
    *failed_step = step;
    return static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE);
  };

  const std::wstring target = FinalPath(FullPath(WideFromUtf8(path)));

  // 1. The old file, opened as an in-place save would open it. Creating
  // over a hidden or system file with plain attributes is refused too.
  const DWORD old_attributes = GetFileAttributesW(target.c_str());
  if (old_attributes != INVALID_FILE_ATTRIBUTES &&
      (old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    return fail(ReplaceStep::kCreate, ERROR_ACCESS_DENIED);
  }
  OwnedHandle old_file(CreateFileW(target.c_str(), kSaveAccess, kShareWithNoOne, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!old_file.IsOpen()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return fail(ReplaceStep::kCreate, error);
  } else if (GetFileType(old_file.Get()) != FILE_TYPE_DISK) {
    return fail(ReplaceStep::kCreate, ERROR_ACCESS_DENIED);  // a device such as CON
  }

  // 2. The new bytes, in a file of their own beside the old one.
  TemporaryFile temporary;
  if (const DWORD error = temporary.Create(target + L"."); error != 0) {
    return fail(ReplaceStep::kCreate, error);
  }
  if (const int error = WriteAll(temporary.Handle(), contents); error != 0) {
    return fail(ReplaceStep::kWrite, static_cast<DWORD>(error));
  }
  if (!FlushFileBuffers(temporary.Handle()) || !temporary.Close()) {
    return fail(ReplaceStep::kWrite, GetLastError());
  }

  // 3. The new file takes the old one's place.
  const bool had_old_file = old_file.IsOpen();
  old_file.Close();
  bool replaced = false;
  if (had_old_file) {
    replaced = ReplaceFileW(target.c_str(), temporary.Path().c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    // If the old file went away meanwhile, there is nothing to replace.
    if (!replaced && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return fail(ReplaceStep::kCreate, GetLastError());
    }
  }
  if (!replaced && !MoveFileExW(temporary.Path().c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(ReplaceStep::kCreate, GetLastError());
  }
  temporary.Keep();
  return 0;
}

}  // namespace kw::platform::win32
