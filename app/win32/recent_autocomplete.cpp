/*
 * Feeds a box's remembered inputs to the shell's completion list and adds keys of its own to the
 * box. SetValues publishes a new immutable list in the shared block; an enumerator picks it up on
 * Reset and walks it with Next and Skip, so a walk under way keeps the list it started with.
 * RecentAutoComplete owns one reference to that source, hands it to the shell, and asks for a
 * fresh read after each SetValues. Its subclass procedure sees the box's messages first and turns
 * Alt+Down into Open and Delete into RemoveSelected, passing on what it does not take.
 */
#include "app/win32/recent_autocomplete.h"

#include <commctrl.h>
#include <shlguid.h>

#include <cstring>
#include <utility>

#include "platform/win32/wide_text.h"

namespace kw::win32 {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

// The id of the box's subclass procedure.
constexpr UINT_PTR kRecentSubclass = 2;

// GetKeyState sets the high bit while the key is down, as of the message being handled rather than
// of this instant.
bool KeyIsDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// RecentValues -------------------------------------------------------------

RecentValues* RecentValues::Create() { return new RecentValues(std::make_shared<Shared>()); }

// The Reset here makes walked_ non-null from the start, which Next and Skip rely on when they
// dereference it.
RecentValues::RecentValues(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
  Reset();
}

void RecentValues::SetValues(const std::vector<std::string>& values) {
  auto list = std::make_shared<List>();
  list->reserve(values.size());
  for (const std::string& value : values) list->push_back(WideFromUtf8(value));
  // The conversion is done before the lock is taken, so readers wait only for the pointer swap.
  // Enumerators still walking the old list keep it alive through their own shared_ptr.
  const std::lock_guard lock(shared_->mutex);
  shared_->values = std::move(list);
}

std::vector<std::string> RecentValues::Values() const {
  std::shared_ptr<const List> list;
  {
    const std::lock_guard lock(shared_->mutex);
    list = shared_->values;
  }
  std::vector<std::string> values;
  values.reserve(list->size());
  for (const std::wstring& value : *list) values.push_back(Utf8FromWide(value));
  return values;
}

HRESULT RecentValues::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IEnumString)) {
    *object = static_cast<IEnumString*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG RecentValues::AddRef() { return ++references_; }

ULONG RecentValues::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// Returns S_OK only when the full count was delivered: with three values, next_ at 2 and count 5,
// one string is handed out, fetched becomes 1 and the result is S_FALSE. fetched may be null only
// for a count of at most 1.
HRESULT RecentValues::Next(ULONG count, LPOLESTR* strings, ULONG* fetched) {
  if (strings == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
  const std::lock_guard lock(position_mutex_);
  ULONG given = 0;
  while (given < count && next_ < walked_->size()) {
    const std::wstring& value = (*walked_)[next_];
    // The extra character is the terminating null: "ab" takes 3 * 2 = 6 bytes.
    const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) {
      // A failed call hands over no strings, so the copies already made are freed here.
      for (ULONG i = 0; i < given; ++i) CoTaskMemFree(strings[i]);
      if (fetched != nullptr) *fetched = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(copy, value.c_str(), bytes);
    strings[given++] = copy;
    ++next_;
  }
  if (fetched != nullptr) *fetched = given;
  return given == count ? S_OK : S_FALSE;
}

HRESULT RecentValues::Skip(ULONG count) {
  const std::lock_guard lock(position_mutex_);
  const std::size_t left = walked_->size() - next_;
  // Clamped so that next_ never passes the end: with five values and next_ at 3, Skip(4) moves to
  // 5 and returns S_FALSE.
  next_ += std::min<std::size_t>(count, left);
  return count <= left ? S_OK : S_FALSE;
}

HRESULT RecentValues::Reset() {
  std::shared_ptr<const List> list;
  {
    // The two mutexes are held one after the other, never together, so no lock order has to be
    // kept.
    const std::lock_guard lock(shared_->mutex);
    list = shared_->values;
  }
  const std::lock_guard lock(position_mutex_);
  walked_ = std::move(list);
  next_ = 0;
  return S_OK;
}

HRESULT RecentValues::Clone(IEnumString** clone) {
  if (clone == nullptr) return E_POINTER;
  auto* copy = new RecentValues(shared_);
  {
    const std::lock_guard lock(position_mutex_);
    // The constructor's Reset gave the copy the newest list; this replaces it with the list and
    // position of this enumerator, since a clone must continue from the same point.
    copy->walked_ = walked_;
    copy->next_ = next_;
  }
  *clone = copy;
  return S_OK;
}

// RecentAutoComplete -------------------------------------------------------

RecentAutoComplete::RecentAutoComplete(HWND edit, RemoveValue remove)
    : edit_(edit), remove_(std::move(remove)), source_(RecentValues::Create()) {
  if (FAILED(CoCreateInstance(CLSID_AutoComplete, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&auto_complete_)))) {
    auto_complete_ = nullptr;
    return;
  }
  auto_complete_->SetOptions(ACO_AUTOSUGGEST | ACO_UPDOWNKEYDROPSLIST);
  if (FAILED(auto_complete_->Init(edit_, static_cast<IEnumString*>(source_), nullptr,
                                  nullptr))) {
    auto_complete_->Release();
    auto_complete_ = nullptr;
    return;
  }
  // The drop-down interface is optional: without it Attached stays true, but IsOpen reports false
  // and Selected gives nothing, so Delete keeps its usual meaning.
  if (FAILED(auto_complete_->QueryInterface(IID_PPV_ARGS(&drop_down_)))) drop_down_ = nullptr;
  // Installed after the shell's own, so the box sees Delete and Alt+Down
  // before the shell does.
  subclassed_ = SetWindowSubclass(edit_, &RecentAutoComplete::EditProcedure, kRecentSubclass,
                                  reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

RecentAutoComplete::~RecentAutoComplete() {
  // WM_NCDESTROY clears subclassed_, so a box destroyed earlier is not touched here.
  if (subclassed_ && IsWindow(edit_)) {
    RemoveWindowSubclass(edit_, &RecentAutoComplete::EditProcedure, kRecentSubclass);
  }
  if (drop_down_ != nullptr) drop_down_->Release();
  if (auto_complete_ != nullptr) auto_complete_->Release();
  source_->Release();
}

void RecentAutoComplete::SetValues(const std::vector<std::string>& values) {
  // The source must hold the new values before ResetEnumerator, or the shell could read the old
  // ones again.
  source_->SetValues(values);
  // The shell keeps what it read until told to read again.
  if (drop_down_ != nullptr) drop_down_->ResetEnumerator();
}

bool RecentAutoComplete::IsOpen() const {
  DWORD flags = 0;
  return drop_down_ != nullptr && SUCCEEDED(drop_down_->GetDropDownStatus(&flags, nullptr)) &&
         (flags & ACDD_VISIBLE) != 0;
}

std::optional<std::string> RecentAutoComplete::Selected() const {
  if (drop_down_ == nullptr) return std::nullopt;
  DWORD flags = 0;
  LPWSTR text = nullptr;
  if (FAILED(drop_down_->GetDropDownStatus(&flags, &text))) return std::nullopt;
  std::optional<std::string> selected;
  // The text is copied before the shell's buffer is freed; CoTaskMemFree accepts null, so the case
  // without a selection needs no branch.
  if ((flags & ACDD_VISIBLE) != 0 && text != nullptr) selected = Utf8FromWide(text);
  CoTaskMemFree(text);
  return selected;
}

void RecentAutoComplete::Open() {
  if (!Attached() || IsOpen()) return;
  if ((GetWindowLongW(edit_, GWL_STYLE) & ES_READONLY) != 0) return;
  // The shell opens its list on Down (ACO_UPDOWNKEYDROPSLIST).
  SendMessageW(edit_, WM_KEYDOWN, VK_DOWN, 0);
}

bool RecentAutoComplete::RemoveSelected() {
  const std::optional<std::string> selected = Selected();
  if (!selected) return false;
  // selected is a copy of its own, so it stays valid while the callback replaces the list.
  remove_(*selected);
  return true;
}

LRESULT CALLBACK RecentAutoComplete::EditProcedure(HWND edit, UINT message, WPARAM w, LPARAM l,
                                                   UINT_PTR, DWORD_PTR self_data) {
  auto* self = reinterpret_cast<RecentAutoComplete*>(self_data);
  switch (message) {
    case WM_SYSKEYDOWN:
      if (w == VK_DOWN && !KeyIsDown(VK_CONTROL) && !KeyIsDown(VK_SHIFT)) {
        self->Open();
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // RemoveSelected stands last because it has an effect: it runs only for a plain Delete, and
      // when it returns false the key goes on to delete text.
      if (w == VK_DELETE && !KeyIsDown(VK_CONTROL) && !KeyIsDown(VK_SHIFT) &&
          self->RemoveSelected()) {
        return 0;
      }
      break;
    case WM_GETDLGCODE:
      // While the list is open, Enter (take the entry) and Escape (close
      // the list) are the box's, not the window's.
      if (self->IsOpen()) return DefSubclassProc(edit, message, w, l) | DLGC_WANTALLKEYS;
      break;
    // This is the last message the window gets, so the subclass is removed now; the message still
    // goes down the chain for the others' cleanup.
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, &RecentAutoComplete::EditProcedure, kRecentSubclass);
      self->subclassed_ = false;
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, w, l);
}

}  // namespace kw::win32
