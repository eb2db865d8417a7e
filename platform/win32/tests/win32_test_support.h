// win32_test_support.h: small Windows helpers for the tests of the Win32
// platform layer: an owned HANDLE, attributes, files the test opens itself
// in the way another program would, and whether the tests run under Wine,
// which lacks a few of the system's behaviours (see RunningUnderWine).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/win32/wide_text.h"

namespace kw::platform::win32::testing {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// OpenLikeAnotherProgram opens `path` the way another program might, so a
// test can hold a file open for writing or lock a part of it.
inline UniqueHandle OpenLikeAnotherProgram(const std::string& path, DWORD access, DWORD share) {
  HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// AddAttributes sets hidden, system or read-only bits on a file or folder.
inline bool AddAttributes(const std::string& path, DWORD attributes) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD current = GetFileAttributesW(wide.c_str());
  return current != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(wide.c_str(), (current & ~FILE_ATTRIBUTE_NORMAL) | attributes) != 0;
}

// WriteFileAt creates `path` with `content` through the system, which takes
// paths that std::filesystem would mangle.
inline bool WriteFileAt(const std::wstring& path, const std::string& content) {
  HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return false;
  UniqueHandle file(created);
  DWORD written = 0;
  return WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                   nullptr) != 0 &&
         written == content.size();
}

// WindowsPathOf is the path under which a test finds a file of the build
// folder: a cross-built test knows it by its path on the build machine,
// whose root folder Wine shows as drive Z:.
inline std::wstring WindowsPathOf(const std::string& build_path) {
  std::wstring path = WideFromUtf8(build_path);
  if (!path.empty() && path.front() == L'/') {
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    path.insert(0, L"Z:");
  }
  return path;
}

// RunningUnderWine is true when the program runs under Wine rather than on
// Windows. Wine does not enforce byte-range locks on reads, so a test of a
// lock violation that the system itself raises can only pass on Windows;
// such a test is skipped under Wine, and the same failure is injected
// through the platform interface elsewhere.
inline bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kw::platform::win32::testing
