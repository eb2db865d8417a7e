#include "app/win32/shell_found_file_actions.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "app/win32/com_apartment.h"
#include "platform/win32/wide_text.h"

namespace kw::win32 {

namespace {

using platform::win32::WideFromUtf8;

// FullPath is `path` made absolute from the current folder.
std::wstring FullPath(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::vector<wchar_t> buffer(size);
  const DWORD length = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
  if (length == 0 || length >= size) return wide;
  return std::wstring(buffer.data(), length);
}

std::wstring FolderOf(const std::wstring& full_path) {
  const std::size_t slash = full_path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? full_path : full_path.substr(0, slash + 1);
}

}  // namespace

void ShellFoundFileActions::ShowInFolder(const std::string& path) {
  const std::wstring full = FullPath(path);
  const ComApartment com;
  PIDLIST_ABSOLUTE item = nullptr;
  if (SUCCEEDED(SHParseDisplayName(full.c_str(), nullptr, &item, 0, nullptr)) && item != nullptr) {
    const HRESULT shown = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
    if (SUCCEEDED(shown)) return;
  }
  ShellExecuteW(owner_, L"open", FolderOf(full).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ShellFoundFileActions::Open(const std::string& path) {
  const std::wstring full = FullPath(path);
  const ComApartment com;
  ShellExecuteW(owner_, L"open", full.c_str(), nullptr, FolderOf(full).c_str(), SW_SHOWNORMAL);
}

void ShellFoundFileActions::CopyPath(const std::string& path) {
  const std::wstring text = WideFromUtf8(path);
  if (!OpenClipboard(owner_)) return;
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* target = GlobalLock(memory); target != nullptr) {
      std::memcpy(target, text.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory once it has taken it.
      if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

}  // namespace kw::win32
