// form1.h: the main window's behaviour, free of any window toolkit.
//
// TForm1 is the one main window as its three handlers see it: the folder,
// keyword and mask boxes (Edit1, Edit2, Edit3) and the results log (Memo1).
// It reaches them through FormControls, which each front end implements over
// its own controls, so the Qt window and a native Windows window share these
// handlers unchanged:
//
//   FormCreate    loads "zj.ini" into the three boxes, then greets the user
//                 with the welcome line in the log;
//   Button1Click  empties the log, writes the start line, searches Edit1's
//                 folder for Edit2's keyword (the mask is read from Edit3 at
//                 every folder), then writes the end line, or the stop line
//                 "搜索已停止...." when the search was stopped; with the
//                 option matching_lines on, each found path is followed by
//                 its matching lines (search/lines/matching_lines_log.h).
//                 The results reach the log in batches (log_feed.h): those
//                 found since the last ShowHeldResults (up to
//                 LogFeed::BatchLines), and the rest at the end (in batches
//                 of that size, with SetBetweenBatches' call between them),
//                 a failed search's too;
//                 a path that holds a line break shows as one line, its
//                 break marked, and Shown tells what it stands for;
//   FormClose     saves the three boxes to "zj.ini" through the log.
//
// Errors: no handler catches anything. What escapes (EFOpenError and
// EStringListError from FormCreate, EInOutError from a search, EFCreateError
// and EWriteError from FormClose) belongs to the front end's error report. A
// failed search leaves the start line and the paths found so far, without the
// end line.
//
// The window's options beyond the three boxes (SearchChoices: the encoding,
// documents, matching lines, the folders left out) are held here, once;
// each click builds its SearchRequest (search/search_request.h) from the
// boxes and them.
//
// Form1 points at the one TForm1 from the start of its construction to its
// destruction; the search reaches the mask box only through it.
//
//   MyControls controls;                     // implements kw::FormControls
//   kw::TForm1 form(controls, kw::platform::NativeFileSystem());
//   form.FormCreate();
//   form.Button1Click();                     // on each click of the button
//   kw::CloseAction action = kw::CloseAction::kFree;
//   form.FormClose(action);                  // when the user closes the window
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/window/log_feed.h"
#include "common/results_log.h"
#include "common/text_box.h"
#include "platform/file_system.h"
#include "search/search.h"
#include "search/search_request.h"
#include "search/walk/search_progress.h"
#include "settings/search_choices.h"

namespace kw {

// FormControls gives the handlers the window's controls that hold state.
class FormControls {
 public:
  virtual ~FormControls() = default;
  virtual TextBox& Edit1() = 0;      // folder
  virtual TextBox& Edit2() = 0;      // keyword
  virtual TextBox& Edit3() = 0;      // file-name mask
  virtual ResultsLog& Memo1() = 0;   // results log
};

// CloseAction is what closing the window does once FormClose has returned:
// kFree closes it (and, for the main window, ends the program); kNone keeps
// it open. FormClose never changes it.
enum class CloseAction { kNone, kFree };

class TForm1 {
 public:
  // The controls and the file system must outlive the form. The search runs
  // on `jobs` threads, with `hooks` (a front end's keep-alive).
  TForm1(FormControls& controls, platform::FileSystem& file_system, int jobs = 1,
         SearchHooks hooks = {});
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  TextBox& Edit1() { return controls_.Edit1(); }
  TextBox& Edit2() { return controls_.Edit2(); }
  TextBox& Edit3() { return controls_.Edit3(); }
  ResultsLog& Memo1() { return controls_.Memo1(); }

  void FormCreate();
  void Button1Click();
  // Button1Click with a search that ends early once `*stop` reads true
  // (any thread may set it) and keeps `progress` up to date; either may be
  // nullptr. Returns how the search ended.
  SearchEnd Button1Click(const std::atomic<bool>* stop, SearchProgress* progress);
  void FormClose(CloseAction& action);
  // ShowHeldResults puts the results the running search has found since
  // the last call into the log, in one insert of at most BatchLines
  // lines (the rest wait for the next call); nothing outside a search.
  void ShowHeldResults() {
    if (feed_ != nullptr) feed_->Flush(feed_->BatchLines());
  }
  // SetBetweenBatches sets what runs between two batches of the results
  // that are still held when the search ends: the window handles its
  // events there, so that it answers while the rest goes in.
  void SetBetweenBatches(std::function<void()> between) { between_batches_ = std::move(between); }
  // Shown tells what the lines of the last search's results stand for.
  const ShownLines& Shown() const { return shown_; }

  // Choices are the options the next searches run with: the option
  // column's, as "zj-options.ini" remembers them.
  SearchChoices& Choices() { return choices_; }
  const SearchChoices& Choices() const { return choices_; }
  // Searched is the last search, as it was asked for and compiled, or null
  // before the first.
  const PreparedSearch* Searched() const { return searched_.get(); }

 private:
  FormControls& controls_;
  platform::FileSystem& file_system_;
  int jobs_;
  SearchHooks hooks_;
  SearchChoices choices_;
  std::shared_ptr<const PreparedSearch> searched_;
  ShownLines shown_;
  LogFeed* feed_ = nullptr;  // the running search's
  std::function<void()> between_batches_;
};

// Form1 is the one main window, or nullptr while there is none.
inline TForm1* Form1 = nullptr;

}  // namespace kw
