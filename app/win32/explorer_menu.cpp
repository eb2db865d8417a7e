/*
 * Writes and deletes the registry entries through a small owning wrapper around a key handle.
 * Adding goes through both menu locations in turn, opening each verb key and then its command
 * subkey. Registry calls return their error code directly, and the first one that counts as a
 * failure becomes an exception, so changes made before it stay in place.
 */
#include "app/win32/explorer_menu.h"

#include <windows.h>

#include "common/exceptions.h"
#include "platform/file_system.h"
#include "platform/win32/wide_text.h"

namespace kw::win32 {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

[[noreturn]] void ThrowRegistryError(const std::wstring& key, LSTATUS status) {
  throw Exception("Unable to change the registry key \"HKEY_CURRENT_USER\\" + Utf8FromWide(key) +
                  "\": " + platform::SystemErrorText(static_cast<int>(status)));
}

// Key owns an open registry key.
class Key {
 public:
  // Create opens `path` under HKEY_CURRENT_USER for writing, creating it
  // and the keys above it where they are missing.
  explicit Key(const std::wstring& path) : path_(path) {
    // KEY_SET_VALUE is enough because subkeys are opened by their full path, not through this
    // handle. If this throws, the destructor does not run, so only an opened key gets closed.
    const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                           KEY_SET_VALUE, nullptr, &key_, nullptr);
    if (status != ERROR_SUCCESS) ThrowRegistryError(path, status);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { RegCloseKey(key_); }

  // Set sets the string value `name` (nullptr: the key's default value).
  void Set(const wchar_t* name, const std::wstring& value) {
    // The size is in bytes and includes the terminating null: "ab" gives (2 + 1) * 2 = 6.
    const LSTATUS status =
        RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (status != ERROR_SUCCESS) ThrowRegistryError(path_, status);
  }

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};

}  // namespace

void AddExplorerMenu(const std::wstring& program) {
  for (const wchar_t* path : kExplorerMenuKeys) {
    Key verb(path);
    verb.Set(nullptr, WideFromUtf8(kExplorerVerbText));
    verb.Set(L"Icon", program);
    Key command(std::wstring(path) + L"\\command");
    // The quotes keep paths with spaces whole: C:\My Apps\k.exe is stored as "C:\My Apps\k.exe"
    // "%V".
    command.Set(nullptr, L"\"" + program + L"\" \"%V\"");
  }
}

void RemoveExplorerMenu() {
  for (const wchar_t* path : kExplorerMenuKeys) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, path);
    // An absent first key must not stop the loop, since the second may still exist.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ThrowRegistryError(path, status);
  }
}

}  // namespace kw::win32
