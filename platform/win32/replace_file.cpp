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
// On every failure the new file is deleted, so nothing stray is left.
//
// Before step 1 the name is looked at without following it (FILE_FLAG_
// OPEN_REPARSE_POINT). A reparse point that stands for another name (a
// symbolic link, a junction: IsReparseTagNameSurrogate) is followed one
// step at a time, as an editor follows a link, but only when it belongs to
// the user, the administrators or the system: one that another user made
// in a folder others share could lead to any file the user may write, so
// it is refused with ERROR_ACCESS_DENIED, the answer the system gives where
// it may not go. The folder the file goes into, and a file it replaces,
// must belong to the same owners. Other reparse points (a file kept in the
// cloud, deduplicated data) hold the file's own data and are files like
// any other.
#include "platform/win32/replace_file.h"

#include <aclapi.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/win32/wide_text.h"

namespace kw::platform::win32 {
namespace {

constexpr DWORD kSaveAccess = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareWithNoOne = 0;
constexpr DWORD kShareWithEveryone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int kMaxNameAttempts = 100;
// The most reparse points followed before giving up, as the system does.
constexpr int kMaxLinkHops = 63;
// SYMLINK_FLAG_RELATIVE: the link's target is relative to its folder.
constexpr ULONG kSymbolicLinkRelative = 1;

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

// FolderOfPath is the full path's folder, without its last delimiter
// (but "C:\\" for a drive's root), and NameOfPath the rest.
std::wstring FolderOfPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  if (slash == 2 && path[1] == L':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// ReparseData is the layout of REPARSE_DATA_BUFFER for the two tags that
// stand for a path (the driver kit's header is not at hand in user mode).
struct ReparseData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  // Symbolic links only: ULONG flags, then the names; junctions: the names.
};

// WithoutNtPrefix turns "\\??\\C:\\x" into "C:\\x" and "\\??\\UNC\\s\\x" into
// "\\\\s\\x".
std::wstring WithoutNtPrefix(std::wstring path) {
  if (path.rfind(L"\\??\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\??\\", 0) == 0) return path.substr(4);
  return path;
}

// LeadsTo reads where the reparse point open as `handle` (at `path`) leads.
std::wstring LeadsTo(HANDLE handle, const std::wstring& path) {
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &size, nullptr) ||
      size < sizeof(ReparseData)) {
    return L"";
  }
  ReparseData data;
  std::memcpy(&data, buffer.data(), sizeof data);
  std::size_t names = sizeof data;
  ULONG flags = 0;
  if (data.tag == IO_REPARSE_TAG_SYMLINK) {
    if (size < names + sizeof flags) return L"";
    std::memcpy(&flags, buffer.data() + names, sizeof flags);
    names += sizeof flags;
  } else if (data.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return L"";
  }
  const auto name_at = [&](USHORT offset, USHORT length) -> std::wstring {
    if (names + offset + length > size) return L"";
    std::wstring name(length / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), buffer.data() + names + offset, length);
    return name;
  };
  std::wstring target = name_at(data.substitute_offset, data.substitute_length);
  if (target.empty()) target = name_at(data.print_offset, data.print_length);
  if (target.empty()) return L"";
  if ((flags & kSymbolicLinkRelative) != 0) return FullPath(FolderOfPath(path) + L"\\" + target);
  return FullPath(WithoutNtPrefix(target));
}

// NameOwnerIsTrusted tells whether the object open as `handle` belongs to
// the user or to the administrators or the system. A volume that keeps no
// owners (FAT) has no other user to fear.
bool NameOwnerIsTrusted(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner == nullptr || internal::IsTrustedOwner(owner);
  LocalFree(descriptor);
  return trusted;
}

// Destination is where a replacement goes, and what is there now.
struct Destination {
  std::wstring path;
  bool exists = false;
};

// Locate follows `path` to where its replacement goes. Returns 0,
// ERROR_ACCESS_DENIED for a place refused above (*refused then true), or
// the error that looking met.
DWORD Locate(const std::wstring& path, const internal::LookAtName& look,
             Destination* destination, bool* refused) {
  *refused = false;
  const auto refuse = [refused] {
    *refused = true;
    return static_cast<DWORD>(ERROR_ACCESS_DENIED);
  };
  std::wstring current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    internal::NameLook folder;
    if (const DWORD error = look(FolderOfPath(current), &folder); error != 0) return error;
    // A missing folder fails as the creation of the file would.
    if (folder.exists && !folder.trusted_owner) return refuse();

    internal::NameLook name;
    if (const DWORD error = look(current, &name); error != 0) return error;
    destination->path = current;
    destination->exists = name.exists;
    if (!name.exists || name.is_folder) return 0;  // a folder is refused as creating it would be
    if (!name.trusted_owner) return refuse();
    if (!name.redirects) return 0;
    if (name.leads_to.empty()) return refuse();  // nowhere that can be checked
    current = name.leads_to;
  }
  return ERROR_CANT_RESOLVE_FILENAME;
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

namespace internal {

bool IsTrustedOwner(PSID owner) {
  if (owner == nullptr || !IsValidSid(owner)) return false;
  for (const WELL_KNOWN_SID_TYPE known : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    if (IsWellKnownSid(owner, known)) return true;
  }
  // The installer service owns the system's own files.
  static constexpr SID_IDENTIFIER_AUTHORITY kNtAuthority = SECURITY_NT_AUTHORITY;
  PSID installer = nullptr;
  if (AllocateAndInitializeSid(const_cast<SID_IDENTIFIER_AUTHORITY*>(&kNtAuthority), 6, 80,
                               956008885, 3418522649, 1831038044, 1853292631, 2271478464, 0, 0,
                               &installer)) {
    const bool is_installer = EqualSid(owner, installer) != 0;
    FreeSid(installer);
    if (is_installer) return true;
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  OwnedHandle owned_token(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) return false;
  TOKEN_USER user_info;
  std::memcpy(&user_info, user.data(), sizeof user_info);
  return EqualSid(owner, user_info.User.Sid) != 0;
}

DWORD SystemLookAtName(const std::wstring& path, NameLook* look) {
  *look = NameLook{};
  const OwnedHandle handle(CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                       kShareWithEveryone, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr));
  if (!handle.IsOpen()) {
    const DWORD error = GetLastError();
    // Not there: the save makes it, or fails as making it would.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
      return 0;
    }
    // Not to be looked at (a device such as CON, a file in use in a way
    // that refuses even that): the save's own open tells what is wrong.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
        error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION) {
      look->exists = false;
      return 0;
    }
    return error;
  }
  look->exists = true;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (GetFileType(handle.Get()) == FILE_TYPE_DISK &&
      GetFileInformationByHandleEx(handle.Get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    look->is_folder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    look->redirects = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      IsReparseTagNameSurrogate(tag.ReparseTag);
  }
  look->trusted_owner = NameOwnerIsTrusted(handle.Get());
  if (look->redirects) look->leads_to = LeadsTo(handle.Get(), path);
  return 0;
}

int ReplaceFileContentsLooking(const std::string& path, std::string_view contents,
                               ReplaceStep* failed_step, const LookAtName& look) {
  const auto fail = [failed_step](ReplaceStep step, DWORD error) {
    *failed_step = step;
    return static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE);
  };

  Destination destination;
  bool refused = false;
  if (const DWORD error = Locate(FullPath(WideFromUtf8(path)), look, &destination, &refused);
      error != 0) {
    return fail(ReplaceStep::kCreate, error);
  }
  const std::wstring& target = destination.path;

  // 1. The old file, opened as an in-place save would open it. Creating
  // over a hidden or system file with plain attributes is refused too.
  const DWORD old_attributes = GetFileAttributesW(target.c_str());
  if (old_attributes != INVALID_FILE_ATTRIBUTES &&
      (old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
    return fail(ReplaceStep::kCreate, ERROR_ACCESS_DENIED);
  }
  // The name itself is opened, never what it might lead to by now; shared
  // with no one, it cannot be renamed or replaced until it is closed.
  OwnedHandle old_file(CreateFileW(target.c_str(), kSaveAccess, kShareWithNoOne, nullptr,
                                   OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!old_file.IsOpen()) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return fail(ReplaceStep::kCreate, error);
  } else if (GetFileType(old_file.Get()) != FILE_TYPE_DISK) {
    return fail(ReplaceStep::kCreate, ERROR_ACCESS_DENIED);  // a device such as CON
  } else {
    // Made a link since it was looked at: not followed.
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (GetFileInformationByHandleEx(old_file.Get(), FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsReparseTagNameSurrogate(tag.ReparseTag)) {
      return fail(ReplaceStep::kCreate, ERROR_ACCESS_DENIED);
    }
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

}  // namespace internal

int ReplaceFileContents(const std::string& path, std::string_view contents,
                        ReplaceStep* failed_step) {
  return internal::ReplaceFileContentsLooking(path, contents, failed_step,
                                              internal::SystemLookAtName);
}

bool RefusesToReplace(const std::string& path) {
  Destination destination;
  bool refused = false;
  Locate(FullPath(WideFromUtf8(path)), internal::SystemLookAtName, &destination, &refused);
  return refused;
}

}  // namespace kw::platform::win32
