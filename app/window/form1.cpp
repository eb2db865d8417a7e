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
  // The query is compiled once: the search and the reader of its lines
  // share it.
  searched_ = CompileQuery(QueryOf(keyword, options.content));
  std::unique_ptr<MatchingLinesLog> with_lines;
  LineSink* results = &Form1->Memo1();
  if (matching_lines_) {
    with_lines = std::make_unique<MatchingLinesLog>(
        *results, file_system_, MakeMatchingLineReader(searched_, options.content.documents, {}),
        stop);
    results = with_lines.get();
  }
  SearchEnd end =
      SearchFolder(file_system_, MaskBoxOfForm1(), *results, folder, searched_, options);
  // A stop inside the last file's lines leaves nothing for the search to
  // stop at, but the log is cut short all the same.
  if (with_lines && with_lines->Stopped()) end = SearchEnd::kStopped;
  Memo1().Append(end == SearchEnd::kStopped ? kStopLine : kEndLine);
  return end;
}

void TForm1::FormClose(CloseAction& /*action*/) {
  SaveSettings(file_system_, Memo1(), Edit1(), Edit2(), Edit3());
}

}  // namespace kw
