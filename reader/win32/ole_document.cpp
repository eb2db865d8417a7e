// The Windows reader opens the compound file with the system's structured
// storage (ole32's StgOpenStorageOnILockBytes), over a copy of the file in
// memory, instead of libgsf, which needs GLib. The streams it looks for
// and what it makes of them are those of reader/ole_document.cpp.
#include "reader/ole_document.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "reader/excel_binary.h"
#include "reader/office_decryption.h"
#include "reader/powerpoint_binary.h"
#include "reader/word_binary.h"

namespace kw::reader {

namespace {

// Owned releases a COM object on every way out.
template <typename T>
class Owned {
 public:
  Owned() = default;
  ~Owned() {
    if (object_ != nullptr) object_->Release();
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T** Out() { return &object_; }
  T* operator->() const { return object_; }
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

// Stream reads the stream named `name` whole; false where there is none or
// it cannot be read.
bool Stream(IStorage* storage, const wchar_t* name, std::size_t most, std::string* out) {
  Owned<IStream> stream;
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out())) ||
      stream.get() == nullptr) {
    return false;
  }
  STATSTG state{};
  if (FAILED(stream->Stat(&state, STATFLAG_NONAME)) || state.cbSize.QuadPart > most) return false;
  out->resize(static_cast<std::size_t>(state.cbSize.QuadPart));
  std::size_t done = 0;
  while (done < out->size()) {
    ULONG got = 0;
    const HRESULT read = stream->Read(out->data() + done, static_cast<ULONG>(out->size() - done), &got);
    if (FAILED(read) || got == 0) return false;
    done += got;
  }
  return true;
}

// Storage opens the compound file over a copy of `size` bytes at `data`.
class Storage {
 public:
  Storage(const char* data, std::size_t size) {
    if (size == 0) return;
    // The bytes go to a global memory block that the lock bytes own (and free).
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) return;
    void* copy = GlobalLock(memory);
    if (copy == nullptr) {
      GlobalFree(memory);
      return;
    }
    std::memcpy(copy, data, size);
    GlobalUnlock(memory);
    if (FAILED(CreateILockBytesOnHGlobal(memory, TRUE, bytes_.Out()))) {
      GlobalFree(memory);
      return;
    }
    // A failure leaves storage_ null.
    StgOpenStorageOnILockBytes(bytes_.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                               storage_.Out());
  }
  // get: null where the system refused the file.
  IStorage* get() const { return storage_.get(); }

 private:
  Owned<ILockBytes> bytes_;
  Owned<IStorage> storage_;
};

}  // namespace

OfficeOutcome ReadOleDocument(const char* data, std::size_t size, const OfficeLine& on_line) {
  const Storage storage(data, size);
  if (storage.get() == nullptr) return OfficeOutcome::kUnreadable;

  std::string main;
  if (Stream(storage.get(), L"WordDocument", size, &main)) {
    std::string table0;
    std::string table1;
    Stream(storage.get(), L"0Table", size, &table0);
    Stream(storage.get(), L"1Table", size, &table1);
    return ReadWordStreams(main, table0, table1, on_line);
  }
  if (Stream(storage.get(), L"Workbook", size, &main) || Stream(storage.get(), L"Book", size, &main)) {
    return ReadWorkbookStream(main, on_line);
  }
  if (Stream(storage.get(), L"PowerPoint Document", size, &main)) {
    return ReadPowerPointText(main, on_line);
  }
  return OfficeOutcome::kUnreadable;
}

bool ReadEncryptedPackage(const char* data, std::size_t size, std::string* package) {
  package->clear();
  const Storage storage(data, size);
  if (storage.get() == nullptr) return false;
  std::string info;
  std::string encrypted;
  // The package's stream: its size, the package, at most a segment's padding.
  return Stream(storage.get(), L"EncryptionInfo", std::min(size, kMostEncryptionInfoBytes), &info) &&
         Stream(storage.get(), L"EncryptedPackage",
                std::min<std::size_t>(size, kMostPackageBytes + 8 + 4096), &encrypted) &&
         DecryptPackage(info, encrypted, package);
}

}  // namespace kw::reader
