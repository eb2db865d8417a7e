// explorer_menu.h: "search here" in Explorer's menu of a folder.
//
// AddExplorerMenu writes the current user's keys that make Explorer offer
// kExplorerVerbText in the menu of every folder and of a folder window's
// background, each starting `program` with the folder ("%V"):
//
//   HKCU\Software\Classes\Directory\shell\kwsearch
//       (default) = "在此文件夹中查找", Icon = "<program>"
//   HKCU\Software\Classes\Directory\shell\kwsearch\command
//       (default) = "\"<program>\" \"%V\""
//   HKCU\Software\Classes\Directory\Background\shell\kwsearch   (the same)
//
// These are the user's own keys: no administrator is needed, and the menu
// is the user's alone. RemoveExplorerMenu deletes both keys with what they
// hold; keys that are not there are no error. Either raises Exception with
// the key's name and the system's text when the registry refuses.
//
// The window offers both in its system menu (kAddExplorerMenuAction,
// kRemoveExplorerMenuAction).
//
//   kw::win32::AddExplorerMenu(L"C:\\Tools\\kwsearch.exe");
#pragma once

#include <string>

namespace kw::win32 {

inline constexpr char kAddExplorerMenuAction[] = "添加到资源管理器右键菜单";
inline constexpr char kRemoveExplorerMenuAction[] = "从资源管理器右键菜单移除";
// kExplorerVerbText is the entry Explorer shows.
inline constexpr char kExplorerVerbText[] = "在此文件夹中查找";

// kExplorerMenuKeys are the two keys, under HKEY_CURRENT_USER.
inline constexpr const wchar_t* kExplorerMenuKeys[] = {
    L"Software\\Classes\\Directory\\shell\\kwsearch",
    L"Software\\Classes\\Directory\\Background\\shell\\kwsearch"};

void AddExplorerMenu(const std::wstring& program);
void RemoveExplorerMenu();

}  // namespace kw::win32
