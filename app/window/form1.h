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
//                 "搜索已停止...." when the search was stopped; with
//                 SetMatchingLines on, each found path is followed by its
//                 matching lines (search/matching_lines_log.h). The results
//                 reach the log in batches (log_feed.h): those found since
//                 the last ShowHeldResults (up to kMostLinesPerBatch), and
//                 the rest at the end (in batches of that size, with
//                 SetBetweenBatches' call between them), a failed search's
//                 too;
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

#include "common/results_log.h"
#include "common/text_box.h"
#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "app/window/log_feed.h"
#include "platform/file_system.h"
#include "search/search.h"
#include "search/search_progress.h"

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
  // with `search_options` (one job unless the front end asks for more).
  TForm1(FormControls& controls, platform::FileSystem& file_system,
         SearchOptions search_options = SearchOptions());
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
  // SetExcludedFolders sets the folders the next searches leave out (see
  // SearchOptions::excluded_folders).
  void SetExcludedFolders(std::string excluded_folders) {
    search_options_.excluded_folders = std::move(excluded_folders);
  }
  // SetDocuments sets whether the next searches read documents in their
  // text (see ContentOptions::documents).
  void SetDocuments(bool documents) { search_options_.content.documents = documents; }
  void FormClose(CloseAction& action);
  // ShowHeldResults puts the results the running search has found since
  // the last call into the log, in one insert of at most kMostLinesPerBatch
  // lines (the rest wait for the next call); nothing outside a search.
  void ShowHeldResults() {
    if (feed_ != nullptr) feed_->Flush(kMostLinesPerBatch);
  }
  // SetBetweenBatches sets what runs between two batches of the results
  // that are still held when the search ends: the window handles its
  // events there, so that it answers while the rest goes in.
  void SetBetweenBatches(std::function<void()> between) { between_batches_ = std::move(between); }
  // Shown tells what the lines of the last search's results stand for.
  const ShownLines& Shown() const { return shown_; }

  // SetMatchingLines chooses whether the next searches show each found
  // file's matching lines under its path (off at first).
  void SetMatchingLines(bool on) { matching_lines_ = on; }
  bool MatchingLines() const { return matching_lines_; }
  // SetContentOptions chooses how the next searches read the files (the
  // window's option column); Content is the choice.
  void SetContentOptions(const ContentOptions& content) { search_options_.content = content; }
  const ContentOptions& Content() const { return search_options_.content; }

 private:
  FormControls& controls_;
  platform::FileSystem& file_system_;
  SearchOptions search_options_;
  bool matching_lines_ = false;
  ShownLines shown_;
  LogFeed* feed_ = nullptr;  // the running search's
  std::function<void()> between_batches_;
};

// Form1 is the one main window, or nullptr while there is none.
inline TForm1* Form1 = nullptr;

}  // namespace kw
