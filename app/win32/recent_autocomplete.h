// recent_autocomplete.h: a box's recent inputs as the shell's completion
// list, in the Windows window.
//
// RecentValues is the list's source: an IEnumString over the values last
// handed to SetValues (UTF-8, converted to UTF-16), in their order, newest
// first. The shell may read it on a thread of its own, so each enumerator
// takes a copy of the list on Reset and SetValues may come at any time.
//
// RecentAutoComplete attaches the shell's autocompletion (IAutoComplete2,
// ACO_AUTOSUGGEST | ACO_UPDOWNKEYDROPSLIST) to one EDIT control over a
// RecentValues: typing opens the list of the values that begin with the
// box's text, and Up, Down or Alt+Down in the box open it too (with every
// value when the box is empty). The shell shows the values sorted by their
// text, whatever order the source gives. The shell's list has no key to
// forget an entry, so the box itself takes Delete while the list is open
// and one of its entries is selected: the entry is handed to `remove` (the
// owner drops it from its lists and calls SetValues again), and the list
// is read anew; elsewhere Delete deletes text as ever. While the list is
// open, Enter and Escape are the box's (the shell takes the entry, or
// closes the list) rather than the window's.
//
// Errors: where the shell offers no autocompletion (CoCreateInstance or
// Init fails), the box stays a plain box and Attached is false. COM must
// be initialised on the window's thread (com_apartment.h) for as
// long as the object lives.
//
//   kw::win32::RecentAutoComplete folders(edit1, [&](const std::string& v) { ... });
//   folders.SetValues(recent.Of(kw::InputKind::kFolder));
#pragma once

#include <windows.h>

#include <objidl.h>
#include <shldisp.h>
#include <shobjidl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kw::win32 {

class RecentValues final : public IEnumString {
 public:
  using List = std::vector<std::wstring>;
  // Create makes a source with no values; the caller owns one reference.
  static RecentValues* Create();

  // SetValues replaces the values that the next Reset (or a new
  // enumerator) gives; any thread.
  void SetValues(const std::vector<std::string>& values);
  // Values are the values as SetValues gave them, UTF-8.
  std::vector<std::string> Values() const;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IEnumString: Next hands out copies made with CoTaskMemAlloc, which
  // the caller frees.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* strings, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumString** clone) override;

 private:
  // The values live in one shared place, so that a clone follows the
  // SetValues of the source it came from.
  struct Shared {
    mutable std::mutex mutex;
    std::shared_ptr<const List> values = std::make_shared<const List>();
  };
  explicit RecentValues(std::shared_ptr<Shared> shared);
  ~RecentValues() = default;

  std::atomic<ULONG> references_{1};
  std::shared_ptr<Shared> shared_;
  // What this enumerator walks, taken on Reset, and where it stands.
  std::mutex position_mutex_;
  std::shared_ptr<const List> walked_;
  std::size_t next_ = 0;
};

class RecentAutoComplete {
 public:
  using RemoveValue = std::function<void(const std::string& value)>;
  // The edit control must outlive this object or be destroyed with its
  // window first.
  RecentAutoComplete(HWND edit, RemoveValue remove);
  ~RecentAutoComplete();
  RecentAutoComplete(const RecentAutoComplete&) = delete;
  RecentAutoComplete& operator=(const RecentAutoComplete&) = delete;

  // Attached is true when the shell's autocompletion serves the box.
  bool Attached() const { return auto_complete_ != nullptr; }
  void SetValues(const std::vector<std::string>& values);
  // Source is the list the shell reads.
  IEnumString& Source() { return *source_; }
  std::vector<std::string> Values() const { return source_->Values(); }

  // IsOpen is true while the shell shows the list.
  bool IsOpen() const;
  // Selected is the list's entry under the cursor, if the list is open and
  // one is.
  std::optional<std::string> Selected() const;
  // Open opens the list as Alt+Down does.
  void Open();
  // RemoveSelected forgets the selected entry, as Delete in the open list
  // does; false when none is selected.
  bool RemoveSelected();

 private:
  static LRESULT CALLBACK EditProcedure(HWND edit, UINT message, WPARAM w, LPARAM l,
                                        UINT_PTR id, DWORD_PTR self);

  HWND edit_;
  RemoveValue remove_;
  RecentValues* source_;
  IAutoComplete2* auto_complete_ = nullptr;
  IAutoCompleteDropDown* drop_down_ = nullptr;
  bool subclassed_ = false;
};

}  // namespace kw::win32
