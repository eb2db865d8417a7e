// search_session.h: the window during a search, the same in every front end.
//
// SearchSession owns the window's logic (TForm1) and runs its handlers
// through the error report. A search runs on the window's thread, inside
// the click, and about every keep_alive_interval the session lets the front
// end handle its pending events, user input included; what the user does
// meanwhile acts on the running search instead of waiting for its end:
//
//   - a click on the button or Escape stops the search; a click is never
//     kept to start a second one;
//   - a request to close stops the search, and once the search has ended
//     the window is asked to close again (SearchView::CloseSoon), which then
//     saves as usual;
//   - the three boxes and the log are read-only, so nothing typed is kept
//     and replayed afterwards; the log can still be scrolled and copied.
//
// The session also keeps what the window remembers beside "zj.ini": the
// options (SearchChoices, "zj-options.ini", held once by the form, whose
// searches run with them; a search leaves out the folders of its `exclude`) and the recent inputs (RecentInputs, "zj-recent.ini";
// each search puts its three inputs first). Create loads both, a close that
// saved "zj.ini" saves both; neither ever shows an error. A file of the two
// that is not to be overwritten (somebody else's, or a link or folder of
// another user: settings/side_file.h) is left as it is, and the status
// text says so once (SideFileNote): when Create finds it, or else when the
// close skips it. The front ends
// offer the recent inputs of each box of kRecentInputBoxes as a completion
// list, and ForgetRecent drops the entry the user takes out of one.
//
// The results reach the log in batches: at a look at the events, when
// log_interval has passed since the last batch (ten a second by default),
// those found since go in as one insert, before the window repaints; the
// rest when the search ends, in batches with a look at the events between
// them. So a search of many results costs the log a few inserts, not one
// each, and the window answers while they go in; what the log shows
// trails the search by log_interval and one look, or, where results come
// faster than the log takes them, by what it has not yet taken.
//
// The button reads "停止" while a search runs and "查找" otherwise. The
// status text (at most one change per status_interval during a search)
// names what was checked and found so far; after the search, its outcome
// (search_status.h). A stopped search keeps the paths found before the stop
// and ends its log with "搜索已停止...."; a search that runs to its end
// writes exactly what it always did.
//
// The options beyond the three inputs (settings/search_choices.h) are read
// from "zj-options.ini" by Create and written back, when they changed, once
// the window may close; they never cause an error dialog. Showing matching
// lines (SetMatchingLines) takes effect from the next search.
//
// Errors: a failing search is reported through the ErrorReport once the
// window shows it is no longer searching (the dialog's message is the
// error's own), and the status text names the file at which it failed, as
// the error tells it (EInOutError::Path). FormCreate and FormClose errors are reported as
// before; a failing save keeps the window open.
//
// Threads: everything runs on the window's thread, except RequestStop,
// which any thread may call.
//
//   MyView view;                                    // implements SearchView
//   kw::SearchSession session(view, report, controls, file_system);
//   session.Create();                               // FormCreate
//   on click:   session.Button1Click();
//   on Escape:  session.Escape();
//   on close:   if (session.RequestClose()) DestroyTheWindow();
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/error_report.h"
#include "app/window/form1.h"
#include "app/window/responsive_file_system.h"
#include "platform/file_system.h"
#include "search/content/content_options.h"
#include "search/walk/search_progress.h"
#include "settings/recent_inputs.h"
#include "settings/search_choices.h"

namespace kw {

// SearchView is what a front end does for the session: draw its state and
// let the window's events run.
class SearchView {
 public:
  virtual ~SearchView() = default;
  // SetButtonCaption sets the search button's caption.
  virtual void SetButtonCaption(std::string_view caption) = 0;
  // SetInputsReadOnly makes the three boxes and the log read-only (shown
  // as such, taking no typed text) or editable again.
  virtual void SetInputsReadOnly(bool read_only) = 0;
  // SetStatusText sets the text of the status band.
  virtual void SetStatusText(std::string_view text) = 0;
  // ProcessEvents handles the window's pending events, user input
  // included, and returns; the session calls it during a search.
  virtual void ProcessEvents() = 0;
  // CloseSoon asks the window to close once the message loop has it again:
  // a close that came during a search takes its turn after it.
  virtual void CloseSoon() = 0;
  // RecentInputsChanged tells that the recent inputs changed (a search
  // began): a front end that offers them shows the new lists.
  virtual void RecentInputsChanged() {}
};

// RecentInputBox names a box that offers its recent inputs, and which.
struct RecentInputBox {
  std::string_view control;  // the form description's name
  InputKind kind;
};
inline constexpr std::array<RecentInputBox, 3> kRecentInputBoxes = {{
    {"Edit1", InputKind::kFolder}, {"Edit2", InputKind::kKeyword}, {"Edit3", InputKind::kMask}}};

// kTooManyArgumentsMessage begins the error of a command line with more
// than one word; the words follow, each in quotes.
inline constexpr char kTooManyArgumentsMessage[] =
    "kwsearch opens one folder, but the command line names more:";

// kKeepAliveInterval is how often a running search lets the window handle
// its events (repaint, show the results, take a stop).
inline constexpr std::chrono::milliseconds kKeepAliveInterval{50};
// kLogInterval is how often at most a running search's results go into the
// log: every other look at the events.
inline constexpr std::chrono::milliseconds kLogInterval = 2 * kKeepAliveInterval;

struct SearchSessionOptions {
  using Clock = std::chrono::steady_clock;
  // jobs is the number of files a search scans at once.
  int jobs = 1;
  // keep_alive_interval is how often a search lets the window handle its
  // events; status_interval how often at most the status text changes.
  Clock::duration keep_alive_interval = kKeepAliveInterval;
  Clock::duration status_interval = std::chrono::milliseconds(100);
  // log_interval is how often at most the results found go into the log.
  Clock::duration log_interval = kLogInterval;
  // now reads the clock; tests replace it.
  std::function<Clock::time_point()> now = &Clock::now;
};

class SearchSession {
 public:
  // The view, report, controls and file system must outlive the session.
  SearchSession(SearchView& view, ErrorReport& report, FormControls& controls,
                platform::FileSystem& file_system, SearchSessionOptions options = {});
  SearchSession(const SearchSession&) = delete;
  SearchSession& operator=(const SearchSession&) = delete;
  ~SearchSession();

  TForm1& Form() { return form_; }
  // Choices and Recent are what the window remembers beside "zj.ini"; the
  // front end shows them and writes the user's changes back here.
  SearchChoices& Choices() { return form_.Choices(); }
  RecentInputs& Recent() { return recent_; }
  // ForgetRecent takes `value` out of the recent inputs of `kind` and has
  // the view show the lists anew (SearchView::RecentInputsChanged).
  void ForgetRecent(InputKind kind, std::string_view value);
  bool IsSearching() const { return searching_; }
  const std::string& StatusText() const { return status_; }

  // Create runs FormCreate; an error is reported and creation goes on.
  void Create();
  // TakeArguments takes the words of the command line after the program's
  // name, once the window is created: `kwsearch FOLDER` puts FOLDER, byte
  // for byte, into the folder box (the other boxes keep what "zj.ini" gave
  // them, and the folder is saved on close like any input); no word
  // changes nothing; more than one is an error, reported with
  // kTooManyArgumentsMessage, and the boxes keep what "zj.ini" gave them.
  void TakeArguments(const std::vector<std::string>& arguments);
  // Button1Click starts a search, or stops the one that runs.
  void Button1Click();
  // Escape stops the search that runs; otherwise it does nothing.
  void Escape();
  // RequestStop asks the running search to stop; any thread may call it.
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  // RequestClose is the user's request to close the window. Returns true
  // when the window may go: FormClose has saved. Returns false when it
  // stays open: FormClose failed (and was reported), or a search runs, in
  // which case the search is stopped and CloseSoon follows its end.
  bool RequestClose();

  // The options the window shows, as Create read them and the user set them.
  const SearchChoices& Choices() const { return form_.Choices(); }
  void SetMatchingLines(bool on);
  // SetEncoding chooses how the next searches read the files' text, and
  // remembers the choice.
  void SetEncoding(TextEncoding encoding);

  // PickFolder is the folder picker's click: `pick` asks the user for a
  // folder, starting at the folder box's text, and the answer replaces the
  // box's text; an empty answer (cancelled) changes nothing. Nothing
  // happens during a search.
  void PickFolder(const std::function<std::string(const std::string& start)>& pick);
  // DropPath puts the folder that a path dropped on the window gives
  // (DroppedFolder, window_wiring.h) into the folder box. False, and the
  // box unchanged, during a search or where the path gives no folder.
  bool DropPath(const std::string& path);

 private:
  void RunSearch();
  void KeepAlive();
  void ShowRunningStatus();
  void SetStatus(std::string text);
  // NoteSkippedSaves shows in the status text the side files whose saves
  // are skipped, each reason once.
  void NoteSkippedSaves(SideFileSkip choices, SideFileSkip recent);

  SearchView& view_;
  ErrorReport& report_;
  platform::FileSystem& plain_file_system_;
  SearchSessionOptions options_;
  ResponsiveFileSystem responsive_;
  TForm1 form_;
  RecentInputs recent_;
  // What "zj-options.ini" holds, to save the options only when they changed.
  SearchChoices saved_choices_;
  // The reason already shown for skipping each side file's save.
  SideFileSkip choices_skip_shown_ = SideFileSkip::kNone;
  SideFileSkip recent_skip_shown_ = SideFileSkip::kNone;

  std::atomic<bool> stop_{false};
  std::unique_ptr<SearchProgress> progress_;
  bool searching_ = false;
  bool close_requested_ = false;
  SearchSessionOptions::Clock::time_point started_;
  SearchSessionOptions::Clock::time_point last_status_;
  SearchSessionOptions::Clock::time_point last_log_;
  std::string status_;
};

}  // namespace kw
