// com_apartment.h: COM, initialised on the window's thread for as long as
// something needs it.
//
// ComApartment initialises COM on the calling thread as a single-threaded
// apartment, as the shell's objects (dialogs, autocompletion, Explorer's
// selection) want it, and uninitialises it on destruction if it succeeded.
// Initialisations nest: each one is counted by the system.
//
//   const kw::win32::ComApartment com;
//   CoCreateInstance(CLSID_FileOpenDialog, ...);
#pragma once

#include <windows.h>

#include <objbase.h>

namespace kw::win32 {

class ComApartment {
 public:
  ComApartment()
      : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

}  // namespace kw::win32
