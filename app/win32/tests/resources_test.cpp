// The executable kwsearch.exe as Windows sees it: a 64-bit GUI program
// that needs no DLL of its own, with the manifest and the icon group
// MAINICON as resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/tests/win32_test_support.h"

namespace kw::win32 {
namespace {

using platform::win32::testing::WindowsPathOf;

class ExecutableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(WindowsPathOf(KWSEARCH_EXE).c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot load " << KWSEARCH_EXE;
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  std::string Resource(const wchar_t* name, const wchar_t* type) const {
    const HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return std::string();
    const HGLOBAL loaded = LoadResource(module_, found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    return data != nullptr ? std::string(data, SizeofResource(module_, found)) : std::string();
  }

  HMODULE module_ = nullptr;
};

TEST_F(ExecutableTest, ManifestGivesEachFieldOfTheProgram) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_FALSE(manifest.empty());
  const char* fields[] = {
      // identity and description
      R"(<assemblyIdentity version="1.0.0.0" processorArchitecture="*" )"
      R"(name="CompanyName.ProductName.AppName" type="win32"/>)",
      "<description>Your application description.</description>",
      // Common Controls 6
      R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" )"
      R"(version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" )"
      R"(language="*"/>)",
      // as the invoking user, without UI access
      R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
      // Vista, 7, 8, 8.1 and 10
      R"(<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>)",
      R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)",
      R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)",
      R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)",
      R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
      // system DPI aware, not long-path aware
      R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">True</dpiAware>)",
      R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">false)"
      R"(</longPathAware>)",
  };
  for (const char* field : fields) {
    SCOPED_TRACE(field);
    EXPECT_NE(manifest.find(field), std::string::npos);
  }
  EXPECT_EQ(manifest.find("dpiAwareness"), std::string::npos) << "system DPI only";
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width;  // 0 for 256
  BYTE height;
  BYTE color_count;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ExecutableTest, MainIconHoldsEightImagesOf32BitsThe256OneAsPng) {
  const std::string group = Resource(L"MAINICON", MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 8);
  ASSERT_EQ(group.size(), 6 + count * sizeof(GroupIconEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    const int size = entry.width == 0 ? 256 : entry.width;
    SCOPED_TRACE(size);
    sizes.insert(size);
    EXPECT_EQ(entry.bit_count, 32);
    const std::string image = Resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_EQ(image.size(), entry.bytes);
    const bool is_png = image.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0;
    EXPECT_EQ(is_png, size == 256);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 20, 24, 32, 40, 48, 128, 256}));
}

TEST_F(ExecutableTest, IsA64BitGuiProgramThatNeedsOnlyTheSystemsDlls) {
  const auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(module_) & ~3ull);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  ASSERT_NE(imports.VirtualAddress, 0u);
  std::set<std::string> dlls;
  for (const auto* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    std::string name(reinterpret_cast<const char*>(base + descriptor->Name));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    dlls.insert(name);
  }
  const std::set<std::string> system_dlls = {"COMCTL32.DLL", "GDI32.DLL", "KERNEL32.DLL",
                                             "MSVCRT.DLL", "USER32.DLL", "ADVAPI32.DLL",
                                             "SHELL32.DLL", "OLE32.DLL", "SHLWAPI.DLL",
                                             "PSAPI.DLL"};
  for (const std::string& dll : dlls) {
    SCOPED_TRACE(dll);
    EXPECT_TRUE(system_dlls.count(dll)) << "not a DLL that Windows brings";
  }
}

}  // namespace
}  // namespace kw::win32
