#include "app/window/form1.h"

#include <memory>
#include <string>
#include <utility>

#include "common/window_texts.h"
#include "search/mask_source.h"
#include "search/matching_lines_log.h"
#include "search/search.h"
#include "settings/settings_file.h"

namespace kw {

namespace {

// The search asks for the mask at the start of every folder; it gets what
// the mask box of Form1 holds at that moment.
class MaskBoxOfForm1 final : public MaskSource {
 public:
  std::string CurrentMask() const override { return Form1->Edit3().Text(); }
};

}  // namespace

TForm1::TForm1(FormControls& controls, platform::FileSystem& file_system,
               SearchOptions search_options)
    : controls_(controls), file_system_(file_system), search_options_(std::move(search_options)) {
  Form1 = this;
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  LoadSettings(file_system_, Memo1(), Edit1(), Edit2(), Edit3(), kWelcomeLine);
}

void TForm1::Button1Click() { Button1Click(nullptr, nullptr); }

SearchEnd TForm1::Button1Click(const std::atomic<bool>* stop, SearchProgress* progress) {
  Memo1().SetText("");
  Memo1().Append(kStartLine);
  const std::string keyword = Edit2().Text();
  const std::string folder = Edit1().Text();
  SearchOptions options = search_options_;
  options.stop = stop;
  options.progress = progress;
  // The results go to Form1's log through a feed that holds them until
  // the window shows them (ShowHeldResults) and, on every way out, the rest.
  LogFeed feed(Form1->Memo1(), shown_);
  feed.Begin();
  struct Running {
    LogFeed*& running;
    // On the way out of a failed search the results found before the
    // failure are shown; the failure is what gets reported, not a second
    // one on the way.
    ~Running() {
      try {
        running->Flush();
      } catch (...) {
      }
      running = nullptr;
    }
  } running{feed_ = &feed};
  std::unique_ptr<MatchingLinesLog> with_lines;
  LineSink* results = &feed;
  if (matching_lines_) {
    with_lines = std::make_unique<MatchingLinesLog>(
        *results, file_system_, MakeMatchingLineReader(keyword, options.content, {}), stop);
    results = with_lines.get();
  }
  SearchEnd end = SearchFolder(file_system_, MaskBoxOfForm1(), *results, folder, keyword, options);
  // A stop inside the last file's lines leaves nothing for the search to
  // stop at, but the log is cut short all the same.
  if (with_lines && with_lines->Stopped()) end = SearchEnd::kStopped;
  // What the log has not yet taken goes in as the running search's batches
  // do, the window answering between them: results that came faster than
  // the log takes them would otherwise hold it up in one long insert.
  while (feed.Holds()) {
    feed.Flush(kMostLinesPerBatch);
    if (feed.Holds() && between_batches_) between_batches_();
  }
  feed.Append(end == SearchEnd::kStopped ? kStopLine : kEndLine);
  feed.Flush();
  return end;
}

void TForm1::FormClose(CloseAction& /*action*/) {
  SaveSettings(file_system_, Memo1(), Edit1(), Edit2(), Edit3());
}

}  // namespace kw
